/* Renders an XM module with libxmp (linear interpolation, full stereo
 * separation) to raw 16-bit stereo at 44.1 kHz, for the tests that compare
 * the engine's player with it. libxmp stays out of the engine and its tests.
 *
 * Usage: xm_reference_renderer IN.xm OUT.raw SECONDS */
#include <stdio.h>
#include <stdlib.h>
#include <xmp.h>

int main(int argc, char **argv) {
	if (argc < 4)
		return 2;
	xmp_context context = xmp_create_context();
	if (xmp_load_module(context, argv[1]) != 0 || xmp_start_player(context, 44100, 0) != 0)
		return 1;
	xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
	xmp_set_player(context, XMP_PLAYER_MIX, 100);
	FILE *out = fopen(argv[2], "wb");
	if (!out)
		return 1;
	long frames = (long)(atof(argv[3]) * 44100);
	short buffer[2048];
	for (long done = 0; done < frames; done += 1024) {
		xmp_play_buffer(context, buffer, sizeof(buffer), 0);
		fwrite(buffer, 1, sizeof(buffer), out);
	}
	fclose(out);
	xmp_end_player(context);
	xmp_release_module(context);
	xmp_free_context(context);
	return 0;
}
