#ifndef ENGINE_DRIVES_H
#define ENGINE_DRIVES_H

// Work the engine drives on its own from inside one script call: the frame
// loop a script's run starts. Lua the engine calls from there answers to the
// engine, not to the script call that started the loop, so an error of a
// signal's slot emitted by the loop itself is printed, while one emitted by
// a call a script makes inside a frame still reaches that script. The
// script layer sets the hooks; the begin hook returns what the end hook
// restores, so drives nest (-1: nothing to restore).
typedef long (*EngineDriveBeginHook)();
typedef void (*EngineDriveEndHook)(long p_restore);
inline EngineDriveBeginHook engine_drive_begin_hook = nullptr;
inline EngineDriveEndHook engine_drive_end_hook = nullptr;

// Marks the guard's scope as driven by the engine.
class EngineDrives {
	long restore = -1;

public:
	EngineDrives() {
		if (engine_drive_begin_hook)
			restore = engine_drive_begin_hook();
	}
	~EngineDrives() {
		if (engine_drive_end_hook)
			engine_drive_end_hook(restore);
	}
	EngineDrives(const EngineDrives &) = delete;
	EngineDrives &operator=(const EngineDrives &) = delete;
};

#endif
