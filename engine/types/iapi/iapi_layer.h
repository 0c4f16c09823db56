#ifndef IAPI_LAYER_H
#define IAPI_LAYER_H

#include "types/iapi/iapi.h"

// An IAPI whose property, hint and method operations are answered by the
// handlers connected to its signals: each class of a deep hierarchy connects
// its own handlers, and outside objects can add or intercept properties at
// run time. Handlers run in connection order on one shared result, so the
// last one to write it wins and list handlers append in order.
// The signals of the const queries are mutable: emitting updates a signal's
// own bookkeeping, not the object's state.
class IAPI_Layer : public IAPI {
public:
	Signal<Method2<const String &, const Variant &> > set_signal;
	mutable Signal<Method2<const String &, Variant &> > get_signal;
	mutable Signal<Method1<List<IAPI::PropertyInfo> *> > get_property_list_signal;
	mutable Signal<Method2<const String &, IAPI::PropertyHint &> > get_property_hint_signal;
	Signal<Method3<const String &, const List<Variant> &, Variant &> > call_signal;
	mutable Signal<Method1<List<IAPI::MethodInfo> *> > get_method_list_signal;
	Signal<Method> init_signal;
	Signal<Method> predelete_signal;

	IOBJ_TYPE(IAPI_Layer, IAPI)
	void init() override;
	void predelete() override;

	// Emits property_changed_signal afterwards, whether or not a handler
	// took the path.
	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;
};

#endif
