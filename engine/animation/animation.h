#ifndef ANIMATION_H
#define ANIMATION_H

#include "types/iapi/iapi.h"

// Stand-in: the animation subsystem's tracks and keys.
// An animation resource, handed out by the animation loaders inside an
// IRef<Animation>. Its tracks and keys belong to the animation subsystem;
// until that lands an animation carries no properties.
class Animation : public IAPI {
public:
	IOBJ_TYPE(Animation, IAPI)

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
};

#endif
