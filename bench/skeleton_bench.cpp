// Composing skeletons against a plain matrix-product loop: 50 skeleton
// nodes of 64 bones, each a chain, posed anew every frame and composed by
// process() into their renderer skeletons (the recording renderer's, kept in
// memory like the GL driver's), against the same products written into a
// plain array of matrices.
// Prints the time ratio skeleton nodes/plain loop (target 1.3).

#include "bench_support.h"
#include "render/recording_renderer.h"
#include "scene/nodes/skeleton_node.h"
#include "types/iapi/iapi_persist.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const int SKELETONS = 50;
const int BONES = 64;

Matrix4 bone_rest(int p_bone) {
	Matrix4 rest;
	rest.load_translate(0, 0.1, 0);
	rest.rotate(Vector3(1, 0, 0), 0.01 * p_bone);
	return rest;
}

Matrix4 frame_pose(int p_frame, int p_bone) {
	Matrix4 pose;
	pose.load_rotate(Vector3(0, 0, 1), 0.001 * (p_frame + p_bone));
	return pose;
}

void skeleton_nodes(benchmark::State &p_state) {
	RecordingRenderer::Install renderer;
	std::vector<IRef<SkeletonNode> > skeletons;
	for (int s = 0; s < SKELETONS; s++) {
		IRef<SkeletonNode> skeleton = memnew(SkeletonNode);
		skeleton->set_bone_count(BONES);
		for (int b = 0; b < BONES; b++)
			skeleton->add_bone(b, String("bone") + String::num(b), bone_rest(b), b - 1);
		skeletons.push_back(skeleton);
	}
	int frame = 0;
	for (auto _ : p_state) {
		frame++;
		for (const IRef<SkeletonNode> &skeleton : skeletons) {
			for (int b = 0; b < BONES; b++)
				skeleton->set_bone_pose(b, frame_pose(frame, b));
			skeleton->process();
		}
		benchmark::DoNotOptimize(skeletons.front()->get_skeleton_bone_matrix(BONES - 1).m[12]);
	}
}

// The same bones as plain records and one array of skinning matrices per skeleton.
struct PlainBone {
	int parent;
	Matrix4 rest, pose, global, rest_global_inverse;
};

void plain_loop(benchmark::State &p_state) {
	std::vector<std::vector<PlainBone> > skeletons(SKELETONS, std::vector<PlainBone>(BONES));
	std::vector<std::vector<Matrix4> > skinning(SKELETONS, std::vector<Matrix4>(BONES));
	for (std::vector<PlainBone> &bones : skeletons) {
		for (int b = 0; b < BONES; b++) {
			bones[b].parent = b - 1;
			bones[b].rest = bone_rest(b);
			Matrix4 rest_global = b > 0 ? bones[b - 1].rest_global_inverse.inverse() * bones[b].rest : bones[b].rest;
			bones[b].rest_global_inverse = rest_global.inverse();
		}
	}
	int frame = 0;
	for (auto _ : p_state) {
		frame++;
		for (int s = 0; s < SKELETONS; s++) {
			std::vector<PlainBone> &bones = skeletons[s];
			for (int b = 0; b < BONES; b++)
				bones[b].pose = frame_pose(frame, b);
			for (int b = 0; b < BONES; b++) {
				PlainBone &bone = bones[b];
				Matrix4 local = bone.rest * bone.pose;
				bone.global = bone.parent >= 0 ? bones[bone.parent].global * local : local;
				skinning[s][b] = bone.global * bone.rest_global_inverse;
			}
		}
		benchmark::DoNotOptimize(skinning.front().back().m[12]);
	}
}

const int REPETITIONS = 5;
BENCHMARK(skeleton_nodes)->Repetitions(REPETITIONS);
BENCHMARK(plain_loop)->Repetitions(REPETITIONS);

} // namespace

int main(int argc, char **argv) {
	bench_install_pools();
	memnew(IAPI_Persist); // the owner of the nodes' references, for the whole run
	RatioReporter reporter(RatioReporter::BEST, RatioReporter::CPU_TIME);
	bench_run(argc, argv, reporter, true);
	reporter.print_ratio("skeleton nodes/plain matrix loop (50 x 64 bones, target 1.3)", "skeleton_nodes", "plain_loop");
	return 0;
}
