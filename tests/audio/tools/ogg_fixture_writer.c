/* Writes the Ogg fixtures of the audio tests with the reference encoder.
 * Kept in its own executable: libvorbis and the engine's Tremor export the
 * same symbol names and cannot share a process.
 *
 *   ogg_fixture_writer OUT CHANNELS RATE FRAMES HZ   sine of HZ x (channel + 1)
 *   ogg_fixture_writer OUT notvorbis                 an Ogg stream of junk */
#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void write_pages(ogg_stream_state *os, FILE *out, int flush) {
	ogg_page page;
	while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
		fwrite(page.header, 1, page.header_len, out);
		fwrite(page.body, 1, page.body_len, out);
	}
}

static int write_junk(FILE *out) {
	ogg_stream_state os;
	ogg_stream_init(&os, 1);
	unsigned char junk[64];
	memset(junk, 'x', sizeof(junk));
	ogg_packet packet = { junk, sizeof(junk), 1, 0, 0, 0 };
	ogg_stream_packetin(&os, &packet);
	write_pages(&os, out, 1);
	ogg_stream_clear(&os);
	return 0;
}

static int write_sine(FILE *out, int channels, long rate, long frames, double hz) {
	vorbis_info vi;
	vorbis_info_init(&vi);
	if (vorbis_encode_init_vbr(&vi, channels, rate, 0.5f) != 0)
		return 1;
	vorbis_comment vc;
	vorbis_comment_init(&vc);
	vorbis_dsp_state vd;
	vorbis_block vb;
	vorbis_analysis_init(&vd, &vi);
	vorbis_block_init(&vd, &vb);
	ogg_stream_state os;
	ogg_stream_init(&os, 7);
	ogg_packet header, comment, codes;
	vorbis_analysis_headerout(&vd, &vc, &header, &comment, &codes);
	ogg_stream_packetin(&os, &header);
	ogg_stream_packetin(&os, &comment);
	ogg_stream_packetin(&os, &codes);
	write_pages(&os, out, 1);

	long done = 0;
	int eos = 0;
	while (!eos) {
		long n = frames - done < 1024 ? frames - done : 1024;
		if (n > 0) {
			float **buffer = vorbis_analysis_buffer(&vd, (int)n);
			for (long i = 0; i < n; i++)
				for (int c = 0; c < channels; c++)
					buffer[c][i] = (float)(0.5 * sin(2 * M_PI * hz * (c + 1) * (done + i) / rate));
			done += n;
		}
		vorbis_analysis_wrote(&vd, (int)n);
		while (vorbis_analysis_blockout(&vd, &vb) == 1) {
			vorbis_analysis(&vb, NULL);
			vorbis_bitrate_addblock(&vb);
			ogg_packet packet;
			while (vorbis_bitrate_flushpacket(&vd, &packet)) {
				ogg_stream_packetin(&os, &packet);
				write_pages(&os, out, 0);
				eos = packet.e_o_s;
			}
		}
	}
	write_pages(&os, out, 1);
	ogg_stream_clear(&os);
	vorbis_block_clear(&vb);
	vorbis_dsp_clear(&vd);
	vorbis_comment_clear(&vc);
	vorbis_info_clear(&vi);
	return 0;
}

int main(int argc, char **argv) {
	if (argc < 3)
		return 2;
	FILE *out = fopen(argv[1], "wb");
	if (!out)
		return 1;
	int result = strcmp(argv[2], "notvorbis") == 0 || argc < 6
			? write_junk(out)
			: write_sine(out, atoi(argv[2]), atol(argv[3]), atol(argv[4]), atof(argv[5]));
	fclose(out);
	return result;
}
