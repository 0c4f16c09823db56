// String against std::u16string doing the same work: building text one
// character at a time, concatenating, searching and reading an integer.
// Prints the time ratio String/std::u16string for each.

#include "bench_support.h"
#include "types/string/ustring.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The few operations whose spelling differs between the two types.
std::u16string widened(const char *p_text) {
	std::u16string out;
	// Going through signed char widens each byte alike whether plain char is signed or not: byte
	// 0xE9 becomes unit 0xFFE9. The ASCII texts used here keep their values.
	for (; *p_text; p_text++)
		out += CharType((signed char)*p_text);
	return out;
}

// Only the two specializations below have a body; a benchmark instantiated for another text type
// would not link.
template <class S>
S make(const char *p_text);

template <>
String make<String>(const char *p_text) {
	return String(p_text);
}

template <>
std::u16string make<std::u16string>(const char *p_text) {
	return widened(p_text);
}

int find(const String &p_text, const String &p_key) {
	return p_text.find(p_key);
}

int find(const std::u16string &p_text, const std::u16string &p_key) {
	// npos becomes -1, so a miss reads as an int, not as a huge unsigned position.
	size_t at = p_text.find(p_key);
	return at == std::u16string::npos ? -1 : int(at);
}

int to_int(const String &p_text) {
	return p_text.to_int();
}

// The same reading as String::to_int, over the standard string's units.
int to_int(const std::u16string &p_text) {
	// Capped at 2^31, one above the largest int, so value * 10 cannot overflow on long input and
	// "-2147483648" still comes out whole. Other characters are skipped: "1a2" reads as 12.
	long long value = 0;
	int sign = 1;
	for (size_t i = 0; i < p_text.size() && p_text[i] != '.'; i++) {
		CharType c = p_text[i];
		if (c >= '0' && c <= '9')
			value = std::min(value * 10 + (c - '0'), 1LL << 31);
		else if (c == '-' && value == 0)
			sign = -sign;
	}
	return int(std::max(std::min(value * sign, 2147483647LL), -2147483648LL));
}

template <class S>
void build(benchmark::State &p_state) {
	for (auto _ : p_state) {
		// A new text each iteration, so growing from empty and freeing are timed along with the
		// 256 appends.
		S text;
		for (int i = 0; i < 256; i++)
			text += CharType('a' + i % 26);
		benchmark::DoNotOptimize(text);
	}
}

template <class S>
void concatenate(benchmark::State &p_state) {
	// The parts are made outside the loop: only the joins and the release of their results are
	// timed.
	S dir = make<S>("textures/"), name = make<S>("character_model_diffuse"), ext = make<S>(".png");
	for (auto _ : p_state) {
		S path = dir + name + ext;
		benchmark::DoNotOptimize(path);
	}
}

template <class S>
void find_text(benchmark::State &p_state) {
	std::string plain;
	// The filler cycles from 'a' to 'w', so 'n' turns up 43 times but is followed by 'o': those
	// starts fail at the second character, and the match is at 1000.
	for (int i = 0; i < 1000; i++)
		plain += char('a' + i % 23);
	plain += "needle";
	S text = make<S>(plain.c_str()), key = make<S>("needle");
	for (auto _ : p_state)
		benchmark::DoNotOptimize(find(text, key));
}

template <class S>
void read_int(benchmark::State &p_state) {
	S text = make<S>("-1234567");
	for (auto _ : p_state)
		benchmark::DoNotOptimize(to_int(text));
}

// The registered name is the macro's text, as in "build<String>"; main rebuilds these names to
// find the results.
BENCHMARK_TEMPLATE(build, String);
BENCHMARK_TEMPLATE(build, std::u16string);
BENCHMARK_TEMPLATE(concatenate, String);
BENCHMARK_TEMPLATE(concatenate, std::u16string);
BENCHMARK_TEMPLATE(find_text, String);
BENCHMARK_TEMPLATE(find_text, std::u16string);
BENCHMARK_TEMPLATE(read_int, String);
BENCHMARK_TEMPLATE(read_int, std::u16string);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	RatioReporter reporter;
	bench_run(argc, argv, reporter);

	// A new benchmark needs both registrations above and its name here, after bench_run has filled
	// the reporter.
	for (const char *name : { "build", "concatenate", "find_text", "read_int" })
		reporter.print_ratio(std::string("String/std::u16string (") + name + ")",
				std::string(name) + "<String>", std::string(name) + "<std::u16string>");
	return 0;
}
