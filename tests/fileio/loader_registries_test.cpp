#include "types/iapi/iapi_test_support.h"

#include "fileio/animation_loader.h"
#include "fileio/audio_loader.h"
#include "scoped_create_func.h"
#include "fileio/image_loader.h"
#include "os/memory.h"

#include <string>
#include <vector>

// The three registries are process-wide and never shrink, so each one is
// filled by exactly one test below, which checks lookup and the limit.

namespace {

std::string text(const String &p_text) {
	return p_text.utf8().get_data();
}

// What the loaders were asked, in order.
struct Question {
	int loader;
	std::string path;
	FileAccess *file;
};
std::vector<Question> questions;

// Loader p_id takes exactly the path named by its number.
bool ask(int p_id, const String &p_path, FileAccess *p_file) {
	questions.push_back({ p_id, text(p_path), p_file });
	return text(p_path) == std::to_string(p_id);
}

// The file objects the registries create, counted.
class CountedFile : public FileAccessMemory {
public:
	static inline int made = 0;
	static inline int alive = 0;

	static FileAccess *make() {
		made++;
		return memnew(CountedFile);
	}
	CountedFile() { alive++; }
	~CountedFile() override { alive--; }
};

// Each registry seen through the same four calls; a loader's answer, once
// it takes a path, is told by answer().
struct ImageRegistry {
	class Loader : public ImageFormatLoader {
	public:
		int id = 0;
		// A real error ends the search just as a success does.
		Error load_image(String p_path, Image *p_image, FileAccess *p_file) override {
			return ask(id, p_path, p_file) ? (Error)answer(id) : ERR_FILE_UNRECOGNIZED;
		}
	};
	static int answer(int p_id) { return p_id % 2 ? ERR_FILE_CORRUPT : OK; }
	static int none() { return ERR_FILE_UNRECOGNIZED; }
	static void add(Loader *p_loader) { ImageLoader::add_image_format_loader(p_loader); }
	static int load(String p_path, FileAccess *p_file) {
		Image image;
		return ImageLoader::load_image(p_path, &image, p_file);
	}
	static const char *source() { return "fileio/image_loader.cpp"; }
	static const char *full() { return "Condition ' loader_count >=MAX_LOADERS ' failed."; }
};

struct AudioRegistry {
	class Loader : public AudioFormatLoader {
	public:
		int id = 0;
		AudioSampleID load_sample(String p_path, FileAccess *p_file) override {
			return ask(id, p_path, p_file) ? answer(id) : AUDIO_SAMPLE_INVALID_ID;
		}
	};
	static int answer(int p_id) { return 100 + p_id; }
	static int none() { return AUDIO_SAMPLE_INVALID_ID; }
	static void add(Loader *p_loader) { AudioLoader::add_audio_format_loader(p_loader); }
	static int load(String p_path, FileAccess *p_file) { return AudioLoader::load_sample(p_path, p_file); }
	static const char *source() { return "fileio/audio_loader.cpp"; }
	static const char *full() { return "Condition ' loader_count==MAX_LOADERS ' failed."; }
};

struct AnimationRegistry {
	// Knows which loader made it.
	class TaggedAnimation : public Animation {
	public:
		int tag;
		explicit TaggedAnimation(int p_tag) :
				tag(p_tag) {}
	};
	class Loader : public AnimationFormatLoader {
	public:
		int id = 0;
		IRef<Animation> load_animation(String p_path, FileAccess *p_file) override {
			if (!ask(id, p_path, p_file))
				return IRef<Animation>();
			return IRef<Animation>(memnew(TaggedAnimation(id)));
		}
	};
	static int answer(int p_id) { return p_id; }
	static int none() { return -1; }
	static void add(Loader *p_loader) { AnimationLoader::add_animation_format_loader(p_loader); }
	static int load(String p_path, FileAccess *p_file) {
		IRef<Animation> animation = AnimationLoader::load_animation(p_path, p_file);
		return animation.is_null() ? none() : static_cast<TaggedAnimation *>(animation.operator->())->tag;
	}
	static const char *source() { return "fileio/animation_loader.cpp"; }
	static const char *full() { return "Condition ' loader_count==MAX_LOADERS ' failed."; }
};

// Animations are objects: the fixture provides the owner of their records.
template <class R>
class LoaderRegistryTest : public PersistTest {
protected:
	ScopedCreateFunc<FileAccess> counted_files{ CountedFile::make };

	void SetUp() override {
		PersistTest::SetUp();
		questions.clear();
	}

	static std::vector<int> asked_loaders() {
		std::vector<int> out;
		for (const Question &q : questions)
			out.push_back(q.loader);
		return out;
	}
};

typedef ::testing::Types<ImageRegistry, AudioRegistry, AnimationRegistry> Registries;
TYPED_TEST_SUITE(LoaderRegistryTest, Registries);

TYPED_TEST(LoaderRegistryTest, AsksLoadersInOrderAndHoldsEightAtMost) {
	typedef TypeParam R;
	static typename R::Loader loaders[9]; // registered for good
	for (int i = 0; i < 9; i++)
		loaders[i].id = i;

	// Nothing registered: nobody takes anything.
	EXPECT_EQ(R::load("0", nullptr), R::none());

	for (int i = 0; i < 8; i++)
		R::add(&loaders[i]);
	this->expect_no_reports();

	// Without a file the registry makes one for the lookup, shares it
	// among the loaders and frees it after.
	CountedFile::made = 0;
	EXPECT_EQ(R::load("3", nullptr), R::answer(3));
	EXPECT_EQ(this->asked_loaders(), std::vector<int>({ 0, 1, 2, 3 }));
	EXPECT_EQ(CountedFile::made, 1);
	EXPECT_EQ(CountedFile::alive, 0);
	for (const Question &q : questions) {
		EXPECT_NE(q.file, nullptr);
		EXPECT_EQ(q.file, questions[0].file);
		EXPECT_EQ(q.path, "3");
	}

	// A file given is handed on as it is and kept; nobody taking the path
	// gives the registry's empty answer.
	questions.clear();
	CountedFile given;
	EXPECT_EQ(R::load("none", &given), R::none());
	EXPECT_EQ(this->asked_loaders(), std::vector<int>({ 0, 1, 2, 3, 4, 5, 6, 7 }));
	for (const Question &q : questions)
		EXPECT_EQ(q.file, &given);
	EXPECT_EQ(CountedFile::made, 1);

	// A ninth loader is refused; the eight keep working.
	R::add(&loaders[8]);
	this->expect_single_report(R::source(), R::full());
	questions.clear();
	EXPECT_EQ(R::load("8", nullptr), R::none());
	EXPECT_EQ(this->asked_loaders(), std::vector<int>({ 0, 1, 2, 3, 4, 5, 6, 7 }));
	EXPECT_EQ(R::load("6", nullptr), R::answer(6));

	// Without a platform file class the loaders are asked with none.
	ScopedCreateFunc<FileAccess> no_files(nullptr);
	questions.clear();
	EXPECT_EQ(R::load("1", nullptr), R::answer(1));
	this->expect_single_report("os/file_access.cpp", "Condition ' !create_func ' failed. returned: 0");
	ASSERT_EQ(questions.size(), 2u);
	EXPECT_EQ(questions[1].file, nullptr);
}

class ImageLoaderTest : public EngineTest {};

TEST_F(ImageLoaderTest, ScanLineReadingIsNotOffered) {
	FileAccessMemory file;
	EXPECT_EQ(ImageLoader::open_image("picture.png", &file), nullptr);
	ImageRegistry::Loader loader;
	EXPECT_EQ(loader.open_image("picture.png", &file), nullptr);
	expect_no_reports();
}

} // namespace
