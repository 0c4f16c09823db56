/* Peer of the audio mixer benchmark: SDL_mixer 1.2 plays one looping 16-bit
 * stereo sound on 64 channels into SDL's disk driver (to the null device, no
 * delay), and prints the voice-frames it mixed per CPU second of the
 * process; or plays a music file once (Mix_LoadMUS) and prints how many times
 * real time it played it per CPU second. Kept in its own executable:
 * SDL_mixer brings libvorbis, whose symbols clash with the engine's Tremor.
 * Usage: sdl_mixer_voices SECONDS | sdl_mixer_voices music FILE */
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { VOICES = 64, RATE = 44100, SOUND_FRAMES = 44100 };

static volatile long long mixed_bytes = 0; /* written by the audio thread only */

static void count_mixed(void *udata, Uint8 *stream, int len) {
	mixed_bytes += len;
}

static double cpu_seconds(void) {
	struct timespec t;
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

static int play_music(const char *path) {
	Mix_Music *music = Mix_LoadMUS(path);
	if (!music)
		return 1;
	Mix_SetPostMix(count_mixed, NULL);
	SDL_LockAudio();
	long long start_bytes = mixed_bytes;
	double start = cpu_seconds();
	Mix_PlayMusic(music, 1);
	SDL_UnlockAudio();
	while (Mix_PlayingMusic())
		SDL_Delay(5);
	SDL_LockAudio();
	double cpu = cpu_seconds() - start;
	double played = (mixed_bytes - start_bytes) / 4.0 / RATE;
	SDL_UnlockAudio();
	printf("%.3f\n", cpu > 0 ? played / cpu : 0.0);
	Mix_FreeMusic(music);
	return 0;
}

int main(int argc, char **argv) {
	double seconds = argc > 1 ? atof(argv[1]) : 2.0;
	setenv("SDL_AUDIODRIVER", "disk", 1);
	setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
	setenv("SDL_DISKAUDIODELAY", "0", 1);
	if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_NOPARACHUTE) != 0)
		return 1;
	if (Mix_OpenAudio(RATE, AUDIO_S16SYS, 2, 1024) != 0)
		return 1;
	if (argc > 2 && strcmp(argv[1], "music") == 0) {
		int result = play_music(argv[2]);
		Mix_CloseAudio();
		SDL_Quit();
		return result;
	}
	Mix_AllocateChannels(VOICES);
	Sint16 *data = malloc(sizeof(Sint16) * 2 * SOUND_FRAMES);
	for (int i = 0; i < SOUND_FRAMES; i++) {
		data[2 * i] = (Sint16)((i % 200) * 300 - 30000);
		data[2 * i + 1] = (Sint16)(30000 - (i % 150) * 400);
	}
	Mix_Chunk *chunk = Mix_QuickLoad_RAW((Uint8 *)data, sizeof(Sint16) * 2 * SOUND_FRAMES);
	Mix_SetPostMix(count_mixed, NULL);

	SDL_LockAudio();
	for (int c = 0; c < VOICES; c++)
		Mix_PlayChannel(c, chunk, -1);
	long long start_bytes = mixed_bytes;
	double start = cpu_seconds();
	SDL_UnlockAudio();
	SDL_Delay((Uint32)(seconds * 1000));
	SDL_LockAudio();
	double cpu = cpu_seconds() - start;
	long long frames = (mixed_bytes - start_bytes) / 4;
	SDL_UnlockAudio();

	printf("%.0f\n", cpu > 0 ? frames * (double)VOICES / cpu : 0.0);
	Mix_CloseAudio();
	SDL_Quit();
	free(data);
	return 0;
}
