#include "engine_test.h"
#include "fileio/wav_test_support.h"
#include "main/script_run_checks.h"
#include "os/file_test_support.h"
#include "scene/main/scene_network_test_support.h"

#include <cmath>
#include <string>
#include <thread>
#include <vector>
#include "test_paths.h"

// Game scripts host and join networked scenes, place sounds and drive
// particle, room and spline nodes through the engine program. Each script prints one "ok" or "FAIL" line per check and "done"
// at its end; the reports the engine made are asserted here.

namespace {

const std::string SCRIPTS = test_data_path("/lua/scene/");

class SceneEffectsScript : public EngineTest {
protected:
	TempDir tmp;

	EngineRun run_script(const char *p_name, const std::vector<std::string> &p_args = {}) {
		std::vector<std::string> args = { SCRIPTS + p_name };
		args.insert(args.end(), p_args.begin(), p_args.end());
		return run_engine(args, tmp.get());
	}
};

TEST_F(SceneEffectsScript, TwoEnginesExchangeMessagesOverTheLoopback) {
	std::string port = std::to_string(scene_net_test::free_udp_port());
	TempDir client_dir;
	EngineRun client;
	std::thread client_thread([&] { client = run_engine({ SCRIPTS + "network_client.lua", port }, client_dir.get()); });
	EngineRun host = run_script("network_host.lua", { port });
	client_thread.join();
	expect_all_ok(host, 19);
	expect_all_ok(client, 8);
	expect_reported(host, { "Condition ' !p_node ' failed.", "Condition ' engine_owned_and_lent ' failed.",
								  "Condition ' !peer_table.has(p_peer) ' failed.", "Condition ' host ' failed. returned: ERR_ALREADY_IN_USE" });
}

// 0.1 s of a 440 Hz sine, 16-bit mono.
WavBytes blip_wav() {
	const int rate = 22050;
	WavBytes samples;
	for (int i = 0; i < rate / 10; i++)
		wav_put16(samples, uint16_t(int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / rate)))));
	return wav_file({ wav_fmt(1, 16, rate), wav_data(samples) });
}

TEST_F(SceneEffectsScript, SoundsFollowTheCameraAndRefuseNullSamples) {
	write_bytes(tmp / "blip.wav", blip_wav());
	EngineRun run = run_script("sound.lua", { tmp.get() });
	expect_all_ok(run, 26);
	expect_reported(run, { "Condition ' p_sample.is_null() ' failed.", "Invalid Type Assignment (safe cast failed)" });
}

TEST_F(SceneEffectsScript, ParticleHandlersRoomsAndKeptSplines) {
	EngineRun run = run_script("particles_rooms_splines.lua");
	expect_all_ok(run, 25);
	expect_reported(run, { "Condition ' !p_list ' failed.", "Index p_slot out of size (MAX_SYSTEMS)." });
}

} // namespace
