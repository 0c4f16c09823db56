#ifndef ANIMATION_TEST_SUPPORT_H
#define ANIMATION_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "animation/animation.h"
#include "animation/animation_format_loader.h"
#include "fileio/animation_loader.h"
#include "os/file_test_support.h"

// Animations that tests hand to `import`: a path "test-anim:<name>" loads
// a copy of what was published under that name. The loader joins the
// registry once per process and answers no other path.
class TestAnimationLoader : public AnimationFormatLoader {
	struct Entry {
		std::string name;
		IRef<Animation> animation;
	};
	std::vector<Entry> entries;

public:
	IRef<Animation> load_animation(String p_path, FileAccess *p_file) override {
		for (const Entry &e : entries) {
			if (str(p_path) == "test-anim:" + e.name)
				return e.animation;
		}
		return IRef<Animation>();
	}
	void publish(const std::string &p_name, const IRef<Animation> &p_animation) { entries.push_back({ p_name, p_animation }); }
	void clear() { entries.clear(); }

	static TestAnimationLoader &get() {
		static TestAnimationLoader *loader = nullptr;
		if (!loader) {
			loader = new TestAnimationLoader;
			AnimationLoader::add_animation_format_loader(loader);
		}
		return *loader;
	}
};

inline std::vector<float> offsets_of(const Animation &p_anim, int p_track, const char *p_field, int p_stride) {
	Variant keys = p_anim.get(String("tracks/") + String::num(p_track) + "/" + p_field);
	std::vector<float> out;
	for (int i = 0; i + p_stride <= keys.size(); i += p_stride)
		out.push_back(float(keys.array_get_real(i)));
	return out;
}

#endif
