#ifndef ANIMATION_SET_H
#define ANIMATION_SET_H

#include "animation/animation.h"

// The library an animation node plays from: animations by name and the
// cross-fade times between them. A blend key is "from:to", either name
// possibly the wildcard "*"; a specific target goes before a specific
// source when looking a time up. Animation names are never empty and hold
// no ".", "/" or ":" (the separators of blend keys and property paths).
class AnimationSet : public IAPI {
	Table<String, IRef<Animation> > animation_set; // holds a reference to each
	Table<String, float> blend_time; // seconds, never negative

public:
	IOBJ_TYPE(AnimationSet, IAPI)

	void add_animation(String p_name, IRef<Animation> p_animation);
	IRef<Animation> get_animation(String p_name) const;
	void remove_animation(String p_name);
	void delete_animation(String p_anim_name);
	void rename_animation(String p_anim_old, String p_anim_new);
	// Sorted by name.
	void get_animation_list(List<String> *p_list) const;

	void add_blend_time(String p_anim_from, String p_anim_to, float p_time);
	float get_blend_time(String p_anim_from, String p_anim_to) const;
	void clear_blend_time(String p_anim_from, String p_anim_to);
	void clear();

	void set(String p_path, const Variant &p_value) override;
	Variant get(String p_path) const override;
	void get_property_list(List<PropertyInfo> *p_list) const override;
	PropertyHint get_property_hint(String p_path) const override;
	Variant call(String p_method, const List<Variant> &p_params) override;
	void get_method_list(List<MethodInfo> *p_list) const override;

	~AnimationSet() override;
};

#endif
