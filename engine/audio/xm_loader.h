#ifndef XM_LOADER_H
#define XM_LOADER_H

#include "audio/xm_song.h"
#include "os/file_access.h"
#include "types/error_list.h"
#include "types/string/ustring.h"

// Reads XM module files into an XMSong. Files come from elsewhere: every
// size and count is checked against the bytes the file holds, so a hostile
// file fails with ERR_FILE_CORRUPT instead of reading or allocating past it.
class XMLoader {
	struct CellReader;

	static Error load_header(FileAccess *p_file, XMSong *r_song);
	static Error load_patterns(FileAccess *p_file, int p_count, XMSong *r_song);
	static Error load_instruments(FileAccess *p_file, int p_count, XMSong *r_song);
	static Error load_instrument(FileAccess *p_file, XMInstrument *r_instrument, int p_sample_count);
	static Error load_sample_data(FileAccess *p_file, const XMSample &p_sample);
	static void read_envelope_points(FileAccess *p_file, XMEnvelope &r_envelope);

public:
	// Loads p_path through p_file into p_song, which is emptied first. On
	// any failure the song is empty.
	static Error load_song(FileAccess *p_file, String p_path, XMSong *p_song);
	// Releases the first p_instruments instruments (and their samples) and
	// the first p_patterns patterns under the audio lock, then resets the
	// song to the empty song.
	static void free_song(XMSong *p_song, int p_patterns, int p_instruments);
	// Packs p_rows x p_channels XM cells read from p_file, within p_bytes
	// bytes (cells past them are empty), into r_buffer; with a null buffer
	// only counts. Returns the byte count.
	static int pack_pattern(FileAccess *p_file, int p_bytes, int p_rows, int p_channels, Uint8 *r_buffer);
	// Base rate in Hz of a sample with this relative note and finetune.
	static int base_rate(int p_relative_note, int p_finetune);
};

#endif
