// Keyframe playback against a hand-written loop: 100 skeletons of 60 bones,
// each played by its own animation node that keeps cross-fading between
// two looping walk cycles on channel 0 and blends a third animation over
// them on channel 1, against plain std::vector records doing the same key
// searches, interpolations, blends and pose matrices.
// Prints the time ratio per frame animation nodes/plain loop (target 1.3).

#include "bench_support.h"
#include "render/recording_renderer.h"
#include "scene/nodes/animation_node.h"
#include "scene/nodes/dummy_node.h"
#include "types/iapi/iapi_persist.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const int SKELETONS = 100;
const int BONES = 60;
const int KEYS = 16; // per key kind and track
const float BLEND_TIME = 0.5;
const float FRAME = 1.0 / 60;
const char *const CYCLES[] = { "walk", "run" };

// Key k of bone b in animation p_seed: a little movement and a turn.
Vector3 key_location(int p_seed, int p_bone, int p_key) {
	return Vector3(0.01 * p_key, 0.1 + 0.001 * p_bone, 0.002 * p_seed);
}

Quat key_rotation(int p_seed, int p_bone, int p_key) {
	return Quat(Vector3(0, 0, 1), 0.05 * (p_key + p_seed) + 0.01 * p_bone);
}

float key_time(float p_length, int p_key) {
	return p_length * p_key / (KEYS - 1);
}

IRef<Animation> make_animation(int p_seed, float p_length) {
	IRef<Animation> anim = memnew(Animation);
	for (int b = 0; b < BONES; b++) {
		int t = anim->add_track(String("Rig:b") + String::num(b));
		for (int k = 0; k < KEYS; k++) {
			anim->add_location_key(t, key_time(p_length, k), key_location(p_seed, b, k));
			anim->add_rotation_key(t, key_time(p_length, k), key_rotation(p_seed, b, k));
		}
	}
	anim->set_length(p_length);
	anim->set_loop(true);
	return anim;
}

const float LENGTHS[] = { 1.0, 0.8, 2.0 }; // walk, run, wave

struct Group {
	IRef<Node> parent;
	IRef<AnimationNode> player;
	int cycle = 0;
};

// Starts the cross-fade into the other cycle whenever the last one ended.
void keep_cross_fading(Group &p_group) {
	if (p_group.player->get_queue_size() > 1)
		return;
	p_group.cycle ^= 1;
	p_group.player->play(CYCLES[p_group.cycle]);
}

void animation_nodes(benchmark::State &p_state) {
	RecordingRenderer::Install renderer;
	IRef<AnimationSet> set = memnew(AnimationSet);
	set->add_animation("walk", make_animation(0, LENGTHS[0]));
	set->add_animation("run", make_animation(1, LENGTHS[1]));
	set->add_animation("wave", make_animation(2, LENGTHS[2]));
	set->add_blend_time("*", "*", BLEND_TIME);
	std::vector<Group> groups(SKELETONS);
	for (Group &g : groups) {
		g.parent = memnew(DummyNode);
		IRef<SkeletonNode> rig = memnew(SkeletonNode);
		rig->set_name("Rig");
		rig->set_bone_count(BONES);
		for (int b = 0; b < BONES; b++)
			rig->add_bone(b, String("b") + String::num(b), Matrix4(), b - 1);
		g.parent->add_child(rig);
		g.player = memnew(AnimationNode);
		g.player->set_animation_set(set);
		g.parent->add_child(g.player);
		g.player->play("walk");
		g.player->queue("wave", -1, 1);
	}
	for (auto _ : p_state) {
		for (Group &g : groups) {
			keep_cross_fading(g);
			g.player->process_apply(FRAME);
		}
	}
}

// The same playback in plain records.
template <class V>
struct PlainKey {
	float offset;
	V value;
};

struct PlainTrack {
	std::vector<PlainKey<Vector3> > loc;
	std::vector<PlainKey<Quat> > rot;
};

struct PlainAnimation {
	float length;
	std::vector<PlainTrack> tracks;
};

PlainAnimation make_plain(int p_seed, float p_length) {
	PlainAnimation anim{ p_length, std::vector<PlainTrack>(BONES) };
	for (int b = 0; b < BONES; b++) {
		for (int k = 0; k < KEYS; k++) {
			anim.tracks[b].loc.push_back({ key_time(p_length, k), key_location(p_seed, b, k) });
			anim.tracks[b].rot.push_back({ key_time(p_length, k), key_rotation(p_seed, b, k) });
		}
	}
	return anim;
}

// The last key at or before p_time, -1 before the first.
template <class K>
int plain_find(const std::vector<K> &p_keys, float p_time) {
	int lo = 0, hi = int(p_keys.size()) - 1, mid = 0;
	while (lo <= hi) {
		mid = (lo + hi) / 2;
		if (p_keys[mid].offset == p_time)
			return mid;
		if (p_time < p_keys[mid].offset)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	return p_time < p_keys[mid].offset ? mid - 1 : mid;
}

Vector3 plain_mix(const Vector3 &p_a, const Vector3 &p_b, float p_f) {
	return Vector3::lerp(p_a, p_b, p_f);
}

Quat plain_mix(const Quat &p_a, const Quat &p_b, float p_f) {
	return Quat().slerp(p_a, p_b, p_f);
}

template <class V>
V plain_sample(const std::vector<PlainKey<V> > &p_keys, float p_time) {
	int idx = plain_find(p_keys, p_time);
	if (idx < 0)
		return p_keys.front().value;
	if (idx >= int(p_keys.size()) - 1)
		return p_keys.back().value;
	const PlainKey<V> &a = p_keys[idx], &b = p_keys[idx + 1];
	return plain_mix(a.value, b.value, (p_time - a.offset) / (b.offset - a.offset));
}

struct PlainBone {
	Vector3 location;
	Quat rotation;
	Matrix4 pose;
};

struct PlainPlayer {
	std::vector<PlainBone> bones = std::vector<PlainBone>(BONES);
	int cycle = 0;
	float pos = 0, incoming_pos = 0, blend_left = -1, wave_pos = 0;
	bool fading = false;
};

// Samples every bone of p_anim at p_time, blends by p_weight and poses.
void plain_apply(PlainPlayer &p_player, const PlainAnimation &p_anim, float p_time, float p_weight) {
	for (int b = 0; b < BONES; b++) {
		PlainBone &bone = p_player.bones[b];
		Vector3 location = plain_sample(p_anim.tracks[b].loc, p_time);
		Quat rotation = plain_sample(p_anim.tracks[b].rot, p_time);
		if (p_weight >= 1) {
			bone.location = location;
			bone.rotation = rotation;
		} else {
			bone.location = Vector3::lerp(bone.location, location, p_weight);
			bone.rotation = Quat().slerp(bone.rotation, rotation, p_weight).normalize();
		}
		Matrix4 m;
		m.set_translation(bone.location);
		bone.pose = m * Matrix4(bone.rotation);
	}
}

float plain_wrap(float p_pos, float p_length) {
	return p_pos >= p_length ? 0 : p_pos;
}

void plain_frame(PlainPlayer &p, const std::vector<PlainAnimation> &p_anims) {
	if (!p.fading) { // start the cross-fade into the other cycle
		p.fading = true;
		p.blend_left = BLEND_TIME - FRAME;
		p.cycle ^= 1;
	}
	const PlainAnimation &current = p_anims[p.cycle ^ 1], &next = p_anims[p.cycle];
	plain_apply(p, current, p.pos, 1);
	plain_apply(p, next, BLEND_TIME - p.blend_left, 1 - p.blend_left / BLEND_TIME);
	p.blend_left -= FRAME;
	if (p.blend_left < 0) {
		p.fading = false;
		p.pos = BLEND_TIME;
	} else {
		p.pos = plain_wrap(p.pos + FRAME, current.length);
	}
	plain_apply(p, p_anims[2], p.wave_pos, 1);
	p.wave_pos = plain_wrap(p.wave_pos + FRAME, p_anims[2].length);
}

void plain_loop(benchmark::State &p_state) {
	std::vector<PlainAnimation> anims;
	for (int i = 0; i < 3; i++)
		anims.push_back(make_plain(i, LENGTHS[i]));
	std::vector<PlainPlayer> players(SKELETONS);
	for (auto _ : p_state) {
		for (PlainPlayer &p : players)
			plain_frame(p, anims);
		benchmark::DoNotOptimize(players.back().bones.back().pose.m[12]);
	}
}

const int REPETITIONS = 5;
BENCHMARK(animation_nodes)->Repetitions(REPETITIONS);
BENCHMARK(plain_loop)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the nodes' references, for the whole run
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("animation nodes/plain loop per frame (100 x 60 bones, target 1.3)", "animation_nodes", "plain_loop");
	return 0;
}
