/*
 * Holds a 2D GL texture and the record of where its contents came from, so it can be edited, saved
 * and created again. Each way of filling it, from an Image, a path or encoded file bytes, ends in
 * create_storage, which maps the format, stores size and flags and then allocates in GL. Alongside
 * the GL object it keeps the source path and, for built-in textures, the encoded file bytes;
 * storage_mode decides which of the two a save relies on. The property and method functions at the
 * end expose this by name, and create_from picks the source from saved parameters.
 */
#include "drivers/opengl/texture_gl.h"

#include "drivers/opengl/gl_calls.h"

#include "types/dvector_lock.h"
#include "fileio/iapi_db.h"
#include "fileio/image_loader.h"
#include "os/dir_access.h"
#include "os/file_access.h"

namespace {

// Indexed by the image format number in both directions: get reads a name by format and
// format_from_name returns the position found. The order must therefore follow the Image format
// values.
const char *const FORMAT_NAMES[] = { "grayscale", "grayscale_alpha", "rgb", "rgba", "indexed", "indexed_alpha" };
enum {
	FORMAT_NAME_COUNT = 6,
	PLACEHOLDER_SIZE = 8 // a failed load still leaves a texture that binds
};

// The GL layout of an image format's pixel bytes; 0 for the indexed ones.
GLenum pixel_format_of(int p_format) {
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE: return GL_LUMINANCE;
		case Image::FORMAT_GRAYSCALE_ALPHA: return GL_LUMINANCE_ALPHA;
		case Image::FORMAT_RGB: return GL_RGB;
		case Image::FORMAT_RGBA: return GL_RGBA;
	}
	// paste_area takes this 0 as the sign to refuse the image.
	return 0;
}

// An unknown name falls back to RGBA. The indexed names are recognised here, but map_format then
// refuses them.
int format_from_name(const String &p_name) {
	for (int i = 0; i < FORMAT_NAME_COUNT; i++)
		if (p_name == FORMAT_NAMES[i])
			return i;
	return Image::FORMAT_RGBA;
}

// The name after the last "/", backslashes read as "/".
String file_name_of(String p_path) {
	p_path.replace("\\", "/");
	return p_path.right(p_path.find_last("/") + 1);
}

// What the data property returns when there are no file bytes to give, so that its array is not
// empty.
DVector<Uint8> one_byte() {
	DVector<Uint8> data;
	data.resize(1);
	data.set(0, 0);
	return data;
}

} // namespace

// Derives the GL formats and the alpha flag from an image format. Indexed formats end in the
// default case with an error, which stops create_storage before it allocates.
Error Texture_GL::map_format(int p_format, Uint32 p_flags) {
	pixel_format = pixel_format_of(p_format);
	switch (p_format) {
		case Image::FORMAT_GRAYSCALE: {
			bool intensity = p_flags & FLAG_USE_GRAYSCALE_AS_INTENSITY;
			alpha = intensity;
			// GL_INTENSITY feeds the single channel to alpha as well as to colour, which is why
			// alpha follows the flag. The plain 1, like 2, 3 and 4 below, is the component count
			// that GL 1.x accepts as an internal format.
			internal_format = intensity ? GL_INTENSITY : 1;
		} break;
		case Image::FORMAT_GRAYSCALE_ALPHA:
			alpha = true;
			internal_format = 2;
			break;
		case Image::FORMAT_RGB:
			alpha = false;
			internal_format = 3;
			break;
		case Image::FORMAT_RGBA:
			alpha = true;
			internal_format = 4;
			break;
		default:
			ERR_FAIL_V(ERR_INVALID_PARAMETER);
	}
	return OK;
}

// Reads flags, size and formats from the members, so create_storage must set them first. The
// pixels come from p_contents when there is one.
void Texture_GL::allocate_storage(const Image *p_contents) {
	DVector<Uint8> texels = p_contents ? p_contents->get_data() : DVector<Uint8>();
	DVectorReadLock<Uint8> r(texels);
	// A texture that is already active keeps its GL name, so loading again replaces the contents
	// under the same name.
	if (!active)
		gl.GenTextures(1, &gl_name);
	gl.BindTexture(GL_TEXTURE_2D, gl_name);
	// Must come before TexImage2D: GL builds the mip levels at the moment level 0 is specified.
	if (flags & FLAG_MIPMAPS)
		gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	gl.TexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, pixel_format, GL_UNSIGNED_BYTE, r.ptr()); // null: left undefined
	// GL's default minification filter expects mip levels. A texture without them would count as
	// incomplete and not be sampled, so the mipmap filter below is chosen only together with
	// FLAG_MIPMAPS.
	gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	if (flags & FLAG_FILTER) {
		gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		if (flags & FLAG_MIPMAPS)
			gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
	}
	GLfloat wrap = (flags & FLAG_REPEAT) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
	gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
	gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// Does no checks of its own; paste_area has verified the rectangle and the layout. The layout is
// that of p_image, which may differ from the texture's, and GL converts.
void Texture_GL::upload_area(int p_x, int p_y, const Image &p_image, Uint32 p_pixel_format) {
	DVector<Uint8> data = p_image.get_data();
	DVectorReadLock<Uint8> r(data);
	gl.BindTexture(GL_TEXTURE_2D, gl_name);
	gl.TexSubImage2D(GL_TEXTURE_2D, 0, p_x, p_y, p_image.get_width(), p_image.get_height(), p_pixel_format, GL_UNSIGNED_BYTE, r.ptr());
}

void Texture_GL::read_back(Uint8 *p_dst, bool p_alpha) {
	gl.BindTexture(GL_TEXTURE_2D, gl_name);
	gl.GetTexImage(GL_TEXTURE_2D, 0, p_alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, p_dst);
}

Error Texture_GL::create(int p_width, int p_height, int p_format, Uint32 p_flags) {
	return create_storage(p_width, p_height, p_format, p_flags, nullptr);
}

// The format is checked before flags, size and format are stored. active is set last because
// allocate_storage reads it to decide whether a GL name must still be generated. Without
// p_contents the texels stay undefined.
Error Texture_GL::create_storage(int p_width, int p_height, int p_format, Uint32 p_flags, const Image *p_contents) {
	ERR_FAIL_COND_V(p_width < 0 || p_height < 0, ERR_INVALID_PARAMETER);
	Error err = map_format(p_format, p_flags);
	if (err != OK)
		return err;
	flags = p_flags;
	width = p_width;
	height = p_height;
	format = p_format;
	allocate_storage(p_contents);
	active = true;
	return OK;
}

Error Texture_GL::paste_area(int p_x, int p_y, const Image &p_image) {
	ERR_FAIL_COND_V(!active, ERR_UNCONFIGURED);
	GLenum image_layout = pixel_format_of(p_image.get_format());
	ERR_FAIL_COND_V(image_layout == 0, ERR_INVALID_PARAMETER);
	// The image must fit completely, as nothing is clipped. In a texture 64 wide, a 16 wide image
	// may start at x 48 (48 + 16 = 64) but not at 49.
	ERR_FAIL_COND_V(p_x < 0 || p_y < 0 || p_x + p_image.get_width() > width || p_y + p_image.get_height() > height, ERR_INVALID_PARAMETER);
	upload_area(p_x, p_y, p_image, image_layout);
	return OK;
}

Error Texture_GL::copy_area(int p_x, int p_y, int p_width, int p_height, Image &r_image, bool p_alpha) {
	ERR_FAIL_COND_V(!active, ERR_UNCONFIGURED);
	int size = p_alpha ? 4 : 3;
	ERR_FAIL_COND_V(size_overflows(size_t(width) * height, size), ERR_OUT_OF_MEMORY);
	DVector<Uint8> imgdata;
	imgdata.resize(width * height * size);
	ERR_FAIL_COND_V(imgdata.size() != (width*height*size), ERR_OUT_OF_MEMORY);
	{
		// The lock ends with this block, before imgdata is handed to the Image.
		DVectorWriteLock<Uint8> w(imgdata);
		if (w.ptr())
			read_back(w.ptr(), p_alpha);
	}
	r_image = Image(width, height, p_alpha ? Image::FORMAT_RGBA : Image::FORMAT_RGB, imgdata);
	return OK;
}

// Changes neither file nor built_in_data; callers that have a source to remember record it
// themselves.
Error Texture_GL::load(const Image &p_image, Uint32 p_flags) {
	Error err = create_storage(p_image.get_width(), p_image.get_height(), p_image.get_format(), p_flags, &p_image);
	ERR_FAIL_COND_V(err, err);
	return OK;
}

// When the image can't be loaded, the texture becomes a small RGB one with undefined texels and
// file still takes the path, yet the error is returned.
Error Texture_GL::load(String p_path, Uint32 p_flags) {
	Image image;
	Error err = ImageLoader::load_image(p_path, &image);
	if (err != OK) {
		create(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, Image::FORMAT_RGB, p_flags);
		file = p_path;
	}
	ERR_FAIL_COND_V(err != OK, err);
	err = load(image, p_flags);
	ERR_FAIL_COND_V(err != OK, err);
	file = p_path;
	return OK;
}

// Takes the bytes of an encoded image file, not raw pixels, and decodes them through a memory
// file. They are kept in built_in_data only after a successful load; file is left alone.
Error Texture_GL::load(const DVector<Uint8> &p_data, Uint32 p_flags) {
	FileAccessMemory memory_file;
	Error err = memory_file.open(p_data, FileAccess::READ);
	if (err != OK)
		return err;
	Image image;
	err = ImageLoader::load_image("", &image, &memory_file);
	if (err != OK)
		create(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, Image::FORMAT_RGB, p_flags);
	ERR_FAIL_COND_V(err != OK, err);
	err = load(image, p_flags);
	ERR_FAIL_COND_V(err != OK, err);
	built_in_data = p_data;
	return OK;
}

// Returns encoded file bytes. A readable, non-empty file on disk wins over the bytes already kept;
// built_in_data is the fallback when the file can't be opened or is empty.
DVector<Uint8> Texture_GL::get_file_data() const {
	DVector<Uint8> data;
	FileAccess *f = FileAccess::create();
	if (!f)
		return built_in_data;
	if (f->open(file, FileAccess::READ) == OK) {
		data.resize(f->get_len());
		{
			DVectorWriteLock<Uint8> w(data);
			if (w.ptr())
				f->get_buffer(w.ptr(), data.size());
		}
		f->close();
	}
	memdelete(f);
	return data.size() ? data : built_in_data;
}

void Texture_GL::keep_file_data() {
	DVector<Uint8> data = get_file_data();
	if (data.size())
		built_in_data = data;
}

// Leaving file storage captures the file's bytes first, so the texture no longer depends on the
// path. Going back to it reloads from file, and the mode changes only if that succeeds;
// make_local_files tests the mode to detect a failure.
void Texture_GL::set_storage_mode(int p_mode) {
	if (p_mode == storage_mode)
		return;
	if (p_mode != STORAGE_FILE) {
		keep_file_data();
		storage_mode = p_mode;
		return;
	}
	Error err = load(file, flags);
	ERR_FAIL_COND(err != OK);
	storage_mode = STORAGE_FILE;
}

// Returns an empty Variant in each case, so the callers can pass it on as their method result.
Variant Texture_GL::save_in_db(String p_path) {
	IAPI_DB *db = IAPI_DB::get_singleton();
	ERR_FAIL_COND_V(!db, Variant());
	db->save(IAPIRef(this), p_path);
	return Variant();
}

Variant Texture_GL::make_built_in() {
	if (storage_mode == STORAGE_BUILT_IN)
		return Variant();
	// Checked before anything changes, so without a database the texture keeps its mode.
	ERR_FAIL_COND_V(!IAPI_DB::get_singleton(), Variant());
	keep_file_data();
	storage_mode = STORAGE_BUILT_IN;
	return save_in_db(String("textures/") + file_name_of(file));
}

Variant Texture_GL::make_local_files() {
	set_storage_mode(STORAGE_FILE);
	if (storage_mode != STORAGE_FILE)
		return Variant();
	if (file.find("://") == 3) {
		if (file.find("tex://") == 0)
			return save_in_db(String("textures/") + file_name_of(file));
		return save_in_db("");
	}
	String name = file_name_of(file);
	DirAccess *dir = DirAccess::create();
	if (dir) {
		dir->copy(file, String("tex://") + name);
		memdelete(dir);
	}
	file = String("tex://") + name;
	return save_in_db(String("textures/") + name);
}

void Texture_GL::set(String p_path, const Variant &p_value) {
	if (p_path == "file") {
		String new_file = p_value.get_string();
		if (new_file == file)
			return;
		// Only file storage loads the new path at once. In the other mode the path is just
		// recorded and the contents stay.
		if (storage_mode == STORAGE_FILE)
			load(new_file, flags);
		else
			file = new_file;
	} else if (p_path == "storage_mode")
		set_storage_mode(p_value.get_int());
	else if (p_path == "image" || p_path == "data")
		return; // creation parameters, applied by the creator
	else
		ERR_FAIL();
}

Variant Texture_GL::get(String p_path) const {
	if (p_path == "file")
		return file;
	if (p_path == "flags")
		return flags;
	if (p_path == "width")
		return width;
	if (p_path == "height")
		return height;
	if (p_path == "storage_mode")
		return storage_mode;
	if (p_path == "format")
		return FORMAT_NAMES[format];
	if (p_path == "image")
		return Image();
	if (p_path == "data") {
		// The file is read only for built-in textures; with file storage the path is enough to
		// load it again.
		DVector<Uint8> data = storage_mode == STORAGE_BUILT_IN ? get_file_data() : DVector<Uint8>();
		Variant v;
		v.set_byte_array(data.size() ? data : one_byte());
		return v;
	}
	ERR_FAIL_V(Variant());
}

// Lists nothing until the texture has storage. Size is a creation parameter only for built-in
// textures, where format is listed too; with file storage the image determines both.
void Texture_GL::get_property_list(List<PropertyInfo> *p_list) const {
	if (!active)
		return;
	const int creation = PropertyInfo::USAGE_EDITING | PropertyInfo::USAGE_CREATION_PARAM;
	const int size_usage = storage_mode == STORAGE_BUILT_IN ? creation : int(PropertyInfo::USAGE_EDITING);
	p_list->push_back(PropertyInfo(Variant::STRING, "file", creation));
	p_list->push_back(PropertyInfo(Variant::INT, "width", size_usage));
	p_list->push_back(PropertyInfo(Variant::INT, "height", size_usage));
	if (storage_mode == STORAGE_BUILT_IN)
		p_list->push_back(PropertyInfo(Variant::STRING, "format", creation));
	p_list->push_back(PropertyInfo(Variant::INT, "flags", PropertyInfo::USAGE_CREATION_PARAM));
	p_list->push_back(PropertyInfo(Variant::BYTE_ARRAY, "data", PropertyInfo::USAGE_DATABASE | creation));
	p_list->push_back(PropertyInfo(Variant::INT, "storage_mode", PropertyInfo::USAGE_DATABASE | creation));
}

IAPI::PropertyHint Texture_GL::get_property_hint(String p_path) const {
	if (p_path == "width" || p_path == "height")
		return PropertyHint(PropertyHint::HINT_RANGE, "0,2048");
	if (p_path == "flags")
		return PropertyHint(PropertyHint::HINT_FLAGS, "Reserved (not in use),Mipmaps,Repeat,Compress,Filters,Intensity,Normalmap", FLAGS_DEFAULT);
	if (p_path == "storage_mode")
		return PropertyHint(PropertyHint::HINT_ENUM, "FILE,BUILT_IN", STORAGE_FILE);
	return PropertyHint();
}

// call reads the import parameters by position, so path must stay first and flags second.
void Texture_GL::get_method_list(List<MethodInfo> *p_list) const {
	MethodInfo import("import");
	import.parameters.push_back(MethodInfo::ParamInfo(Variant::STRING, "path", PropertyHint(PropertyHint::HINT_FILE, "*.png;*.tga")));
	import.parameters.push_back(MethodInfo::ParamInfo(Variant::INT, "flags", PropertyHint(PropertyHint::HINT_FLAGS, "Scissor Alpha,Use Mipmaps,Repeat,Compress,Filter,Use as Intensity,Use as Normalmap", FLAGS_DEFAULT)));
	p_list->push_back(import);
	p_list->push_back(MethodInfo("make_local_files"));
	p_list->push_back(MethodInfo("make_built_in"));
}

// import returns the Error of load as an integer. A method name it doesn't know gives an empty
// Variant without an error.
Variant Texture_GL::call(String p_method, const List<Variant> &p_params) {
	if (p_method == "needs_presave")
		return true;
	if (p_method == "import") {
		ERR_FAIL_COND_V(p_params.size()<2, Variant());
		return int(load(p_params[0].get_string(), p_params[1].get_int()));
	}
	if (p_method == "make_local_files")
		return make_local_files();
	if (p_method == "make_built_in")
		return make_built_in();
	return Variant();
}

// Tries the sources in a fixed order: built-in image, built-in data, path, then an empty texture
// from size and format. A built-in texture with both data and a path decodes the data and only
// records the path. If none applies, the texture stays without storage.
void Texture_GL::create_from(const Table<String, Variant> &p_params) {
	auto param = [&](const char *p_name) { const Variant *v = p_params.getptr(p_name); return v ? *v : Variant(); };
	int mode = param("storage_mode").get_int();
	int load_flags = param("flags").get_int();
	Image image = p_params.has("image") ? param("image").get_image() : Image();
	DVector<Uint8> data = p_params.has("data") ? param("data").get_byte_array() : DVector<Uint8>();
	String path = param("file").get_string();
	if (mode == STORAGE_BUILT_IN && !image.empty()) {
		// Set here because loading from an Image or from bytes does not record a path.
		file = path;
		load(image, load_flags);
	} else if (mode == STORAGE_BUILT_IN && data.size()) {
		file = path;
		load(data, load_flags);
	} else if (path != "")
		load(path, load_flags);
	else if (p_params.has("format"))
		create(param("width").get_int(), param("height").get_int(), format_from_name(param("format").get_string()), load_flags);
}

IAPIRef Texture_GL::create_from_params(const String &p_type, const Table<String, Variant> &p_params) {
	Texture_GL *texture = memnew(Texture_GL);
	ERR_FAIL_COND_V(!texture, IAPIRef());
	// The reference takes hold before create_from runs and is returned even if loading failed, so
	// the caller must not take a result as proof of loaded contents.
	IAPIRef ref(texture);
	texture->create_from(p_params);
	return ref;
}

Texture_GL::~Texture_GL() {
	if (active && gl_name)
		gl.DeleteTextures(1, &gl_name);
}
