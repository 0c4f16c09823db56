#include "audio/audio_test_support.h"
#include "audio/xm_test_support.h"
#include "os/file_test_support.h"
#include "types/iapi/iapi_test_support.h"

#include "audio/audio_stream_xm.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include "test_paths.h"

namespace {

const int RATE = 44100;
const int ROWS = 12;
const int ROW_FRAMES = 5292; // 6 ticks of 20 ms
const double SECONDS = 2.0;

// A 16-frame square: its fundamental is the voice rate / 16.
XMFileSample short_square() {
	XMFileSample sample;
	int previous = 0;
	for (int i = 0; i < 16; i++) {
		int value = i < 8 ? 100 : -100;
		sample.data.push_back(uint8_t(value - previous));
		previous = value;
	}
	sample.type = 1;
	sample.loop_length = 16;
	return sample;
}

// Four channels take turns: each row starts a note on one channel, at a
// lower volume each time, and releases the channel that played before.
XMFile turn_taking_song() {
	XMFile xm;
	std::vector<XMFileCell> cells;
	for (int r = 0; r < ROWS; r++) {
		cells.push_back({ r, r % 4, { uint8_t(49 + 2 * r), 1, uint8_t(0x10 + 64 - 4 * r), 0, 0 } });
		if (r > 0)
			cells.push_back({ r, (r - 1) % 4, { 0x81, 97 } });
	}
	xm.patterns.push_back(xm_pattern(ROWS + 4, 4, cells));
	XMFileInstrument instrument;
	instrument.samples = { short_square() };
	xm.instruments = { instrument };
	return xm;
}

// Left + right of each frame.
typedef std::vector<double> Mono;

Mono mono_of(const Sint16 *p_values, size_t p_frames) {
	Mono mono(p_frames);
	for (size_t i = 0; i < p_frames; i++)
		mono[i] = double(p_values[2 * i]) + p_values[2 * i + 1];
	return mono;
}

// Fundamental in Hz from the rising zero crossings in [p_from, p_to),
// placed between frames by linear interpolation.
double pitch(const Mono &p_mono, size_t p_from, size_t p_to) {
	double first = -1, last = -1;
	int count = 0;
	for (size_t i = p_from + 1; i < p_to; i++) {
		if (p_mono[i - 1] < 0 && p_mono[i] >= 0) {
			double at = double(i - 1) + -p_mono[i - 1] / (p_mono[i] - p_mono[i - 1]);
			if (first < 0)
				first = at;
			last = at;
			count++;
		}
	}
	return count > 1 ? (count - 1) * RATE / (last - first) : 0;
}

double rms(const Mono &p_mono, size_t p_from, size_t p_to) {
	double sum = 0;
	for (size_t i = p_from; i < p_to; i++)
		sum += p_mono[i] * p_mono[i];
	return std::sqrt(sum / double(p_to - p_from));
}

struct RowMeasures {
	std::vector<double> pitch, rms; // rms divided by its largest value
};

// Measures the middle half of each row, rows counted from the first sound.
RowMeasures measure(const Mono &p_mono) {
	size_t start = 0;
	while (start < p_mono.size() && p_mono[start] == 0)
		start++;
	RowMeasures m;
	for (int r = 0; r < ROWS; r++) {
		size_t from = start + size_t(r) * ROW_FRAMES + ROW_FRAMES / 4;
		size_t to = from + ROW_FRAMES / 2;
		if (to > p_mono.size())
			break;
		m.pitch.push_back(pitch(p_mono, from, to));
		m.rms.push_back(rms(p_mono, from, to));
	}
	double largest = 0;
	for (double v : m.rms)
		largest = std::max(largest, v);
	for (double &v : m.rms)
		v = largest > 0 ? v / largest : 0;
	return m;
}

class XMReferenceTest : public PersistTest {
protected:
	TempDir tmp;
};

// The same generated song rendered by libxmp and by the engine's player.
TEST_F(XMReferenceTest, PitchAndLoudnessOfEachRowMatchTheReference) {
	std::string song = tmp / "turns.xm";
	std::string reference = tmp / "turns.raw";
	write_bytes(song, turn_taking_song().bytes());
	std::string command = xm_reference_renderer_path() + " " + song + " " + reference + " " + std::to_string(SECONDS);
	ASSERT_EQ(system(command.c_str()), 0);
	std::vector<Uint8> raw = read_bytes(reference);
	RowMeasures theirs = measure(mono_of(reinterpret_cast<const Sint16 *>(raw.data()), raw.size() / 4));

	FileAccessPosix::set_as_default();
	TestAudioServer *server = memnew(TestAudioServer);
	RowMeasures ours;
	{
		IRef<AudioStreamXM> stream = memnew(AudioStreamXM);
		stream->set("file", String::from_utf8(song.c_str()));
		stream->set_status(AudioStream::PLAY);
		std::vector<Sint32> mixed;
		while (mixed.size() < size_t(SECONDS * RATE) * 2) {
			std::vector<Sint32> block = server->mix_locked(RATE, 1024);
			mixed.insert(mixed.end(), block.begin(), block.end());
		}
		std::vector<Sint16> values(mixed.size());
		for (size_t i = 0; i < mixed.size(); i++)
			values[i] = Sint16(mixed[i] >> 8); // 24-bit mix to 16 bits
		ours = measure(mono_of(values.data(), values.size() / 2));
	}
	memdelete(server);

	ASSERT_EQ(theirs.pitch.size(), size_t(ROWS));
	ASSERT_EQ(ours.pitch.size(), size_t(ROWS));
	for (int r = 0; r < ROWS; r++) {
		SCOPED_TRACE(r);
		EXPECT_GT(theirs.pitch[r], 0);
		EXPECT_NEAR(ours.pitch[r], theirs.pitch[r], theirs.pitch[r] * 0.01);
		EXPECT_NEAR(ours.rms[r], theirs.rms[r], 0.05);
	}
	expect_no_reports();
}

} // namespace
