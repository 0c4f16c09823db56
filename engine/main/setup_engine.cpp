#include "main/setup_engine.h"

#include <SDL/SDL.h>

#include "drivers/libc/memory_pool_dynamic_malloc.h"
#include "drivers/libc/memory_pool_static_malloc.h"
#include "drivers/opengl/renderer_gl14.h"
#include "drivers/posix/dir_access_posix.h"
#include "drivers/posix/file_access_posix.h"
#include "drivers/posix/ipc_posix.h"
#include "drivers/posix/shell_posix.h"
#include "drivers/posix/tcp_client_posix.h"
#include "drivers/posix/time_posix.h"
#include "drivers/sdl/audio_server_sdl.h"
#include "drivers/sdl/main_sdl.h"
#include "drivers/sdl/mutex_sdl.h"
#include "drivers/sdl/semaphore_sdl.h"
#include "drivers/sdl/thread_sdl.h"
#include "fileio/animation_loader.h"
#include "fileio/audio_format_loader_wav.h"
#include "fileio/audio_loader.h"
#include "fileio/image_loader.h"
#include "fileio/image_loader_png.h"
#include "fileio/object_db_types.h"
#include "gui/base/file_system_dir_access.h"
#include "main/print_hooks.h"
#include "os/dir_access.h"
#include "os/file_access.h"
#include "os/memory.h"
#include "os/resolver.h"
#include "physics/broad_phase_basic.h"
#include "tools/animation_format_loader_collada.h"
#include "types/iapi/global_vars.h"
#include "types/iapi/iapi_persist.h"
#include "types/print_string.h"
#include "types/mem_owner.h"

namespace {

// The process-wide handle that keeps the settings alive.
IRef<GlobalVars> global_vars;

// The built-in loaders live as long as the process, as every service made
// here does; the registries only borrow them (and let go as the process
// exits, so these are what still holds them then).
ImageFormatLoader *builtin_image_loader = nullptr;
AudioFormatLoader *builtin_audio_loader = nullptr;

void install_memory_pools() {
	new MemoryPoolStaticMalloc;
	Memory::add_dynamic_pool(new MemoryPoolDynamicMalloc);
}

void install_hooks() {
	error_func = print_text;
	print_func = print_line_hook;
}

void register_create_functions() {
	BroadPhaseBasic::make_default();
	Thread_SDL::make_default();
	Mutex_SDL::make_default();
	Semaphore_SDL::make_default();
	Renderer_GL14::make_default();
	Main_SDL::make_default();
	FileAccessPosix::set_as_default();
	DirAccessPosix::set_as_default();
	TcpClientPosix::set_as_default();
}

// Both files are optional: a missing one leaves the settings as they are
// without a report, while one that is there but cannot be read or parsed is
// reported by the reader.
void read_optional_configuration(const String &p_path) {
	FileAccess *file = FileAccess::create();
	bool present = file && file->file_exists(p_path);
	if (file)
		memdelete(file);
	if (present)
		global_vars->load_from_file(p_path);
}

void read_configuration(const String &p_dir) {
	read_optional_configuration(p_dir + "/game.cfg");
	read_optional_configuration(p_dir + "/game_override.cfg");
}

// The directory object starts in the process's working directory and stays
// there when the configured one does not exist.
void make_resource_path_absolute(const String &p_dir) {
	MemOwner<DirAccess> dir(DirAccess::create());
	if (!dir)
		return;
	dir->change_dir(p_dir + "/" + global_vars->get("path/resources").get_string());
	global_vars->set("path/resources", dir->get_current_dir());
}

} // namespace

void setup_engine(int p_argc, char **p_argv) {
	SDL_Init(SDL_INIT_NOPARACHUTE);
	install_memory_pools();
	install_hooks();

	builtin_image_loader = memnew(ImageLoader_PNG);
	ImageLoader::add_image_format_loader(builtin_image_loader);
	AnimationLoader::add_animation_format_loader(memnew(AnimationFormatLoaderCollada));
	register_create_functions();
	memnew(TimePosix);
	memnew(ShellPosix);
	IPCPosix::set_as_default();
	memnew(Resolver);
	FileSystem_DirAccess::make_default();

	memnew(IAPI_Persist);
	register_object_db_types();
	global_vars = memnew(GlobalVars);
	String config_dir = p_argc > 1 ? String::from_utf8(p_argv[1]) : String(".");
	read_configuration(config_dir);
	make_resource_path_absolute(config_dir);
	IAPI_Persist::get_singleton()->load_db();

	memnew(AudioServer_SDL(global_vars->get("audio/sample_ram").get_int()));
	builtin_audio_loader = memnew(AudioFormatLoaderWAV);
	AudioLoader::add_audio_format_loader(builtin_audio_loader);
}
