// Matrix4 multiply and inverse and Vector3 transform against the same math
// written on plain float arrays, measured in one run and printed as ratios
// (engine time / plain time). The math types never allocate, so no pools
// are needed.

#include "bench_support.h"
#include "types/math/matrix4.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const int COUNT = 256; // inputs per iteration, so the loop cannot be folded

/* The peer: column-major float[16], column vectors, same operation order. */

void plain_mul(const float *a, const float *b, float *out) {
	// The product is built in a local array, so out may be the same array as a or b without
	// spoiling terms still to be read.
	float r[16];
	for (int c = 0; c < 4; c++) {
		for (int i = 0; i < 4; i++)
			r[4 * c + i] = a[i] * b[4 * c] + a[4 + i] * b[4 * c + 1] + a[8 + i] * b[4 * c + 2] + a[12 + i] * b[4 * c + 3];
	}
	for (int i = 0; i < 16; i++)
		out[i] = r[i];
}

// Gauss-Jordan with full pivoting in place, as the engine does it.
bool plain_inverse(float *m) {
	// Each a[i] is really a column of m. The inverse of a transpose is the transpose of the
	// inverse, so the result lands in the right layout anyway.
	float(*a)[4] = reinterpret_cast<float(*)[4]>(m);
	int pi[4], pj[4];
	float det = 1;
	for (int k = 0; k < 4; k++) {
		// Searches the block not yet reduced for its largest magnitude. If it is all zeros, pivot
		// stays 0 and the determinant test returns before any division.
		float pivot = 0;
		pi[k] = pj[k] = k;
		for (int i = k; i < 4; i++) {
			for (int j = k; j < 4; j++) {
				if (fabsf(a[i][j]) > fabsf(pivot)) {
					pivot = a[i][j];
					pi[k] = i;
					pj[k] = j;
				}
			}
		}
		det *= pivot;
		// The product of pivots is the determinant so far. A uniform scale of 0.001 gives 1, 1e-3,
		// 1e-6, then 1e-9, and is refused. On false, m is left partly reduced.
		if (fabsf(det) < 1e-07)
			return false;
		if (pi[k] != k) {
			for (int j = 0; j < 4; j++) {
				// Negating one of the two swapped rows keeps the determinant's sign, so det needs
				// no swap count.
				float t = -a[k][j];
				a[k][j] = a[pi[k]][j];
				a[pi[k]][j] = t;
			}
		}
		if (pj[k] != k) {
			for (int i = 0; i < 4; i++) {
				float t = -a[i][k];
				a[i][k] = a[i][pj[k]];
				a[i][pj[k]] = t;
			}
		}
		for (int i = 0; i < 4; i++) {
			if (i != k)
				a[i][k] /= -pivot;
		}
		// Needs column k already divided by -pivot and row k still undivided, or the pivot would
		// be applied wrongly. For rows (4, 2) and (2, 3) with k = 0, the multiplier is 2 / -4 =
		// -0.5 and 3 becomes 3 - 0.5 * 2 = 2.
		for (int i = 0; i < 4; i++) {
			for (int j = 0; j < 4; j++) {
				if (i != k && j != k)
					a[i][j] += a[i][k] * a[k][j];
			}
		}
		for (int j = 0; j < 4; j++) {
			if (j != k)
				a[k][j] /= pivot;
		}
		a[k][k] = 1 / pivot;
	}
	// Undoes the swaps in reverse, with column swaps now undone on rows and row swaps on columns.
	// It starts at 2 because the last pass has a single candidate and never swaps.
	for (int k = 2; k >= 0; k--) {
		if (pj[k] != k) {
			for (int j = 0; j < 4; j++) {
				float t = a[k][j];
				a[k][j] = -a[pj[k]][j];
				a[pj[k]][j] = t;
			}
		}
		if (pi[k] != k) {
			for (int i = 0; i < 4; i++) {
				float t = a[i][k];
				a[i][k] = -a[i][pi[k]];
				a[i][pi[k]] = t;
			}
		}
	}
	return true;
}

void plain_transform(const float *m, float *v) {
	// Copied first because v is overwritten while later rows still need the old values.
	float x = v[0], y = v[1], z = v[2];
	v[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
	v[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
	v[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

/* Inputs shared by both sides. */

struct Inputs {
	Matrix4 matrices[COUNT];
	Vector3 vectors[COUNT];

	Inputs() {
		for (int i = 0; i < COUNT; i++) {
			// The scale factors multiply to 1 + i * 0.01, from 1 to 3.55, so no matrix is close to
			// singular.
			matrices[i].translate(i * 0.1f, 1, -2).rotate_x(i * 0.05f).rotate_y(1 - i * 0.02f).scale(1 + i * 0.01f, 2, 0.5f);
			vectors[i] = Vector3(i * 0.3f, -i * 0.1f, 1);
		}
	}
};

// Built on the first call, which each benchmark makes before its timed loop.
const Inputs &inputs() {
	static Inputs in;
	return in;
}

void BM_Matrix4Multiply(benchmark::State &state) {
	const Inputs &in = inputs();
	Matrix4 out[COUNT];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++)
			out[i].mul(in.matrices[i], in.matrices[(i + 1) % COUNT]);
		benchmark::DoNotOptimize(out);
		benchmark::ClobberMemory();
	}
}

void BM_PlainMultiply(benchmark::State &state) {
	const Inputs &in = inputs();
	float out[COUNT][16];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++)
			plain_mul(in.matrices[i].m, in.matrices[(i + 1) % COUNT].m, out[i]);
		benchmark::DoNotOptimize(out);
		benchmark::ClobberMemory();
	}
}

void BM_Matrix4Inverse(benchmark::State &state) {
	const Inputs &in = inputs();
	Matrix4 work[COUNT];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			// Inversion overwrites its matrix, so each pass starts from a fresh copy; the plain
			// side pays for a copy too.
			work[i] = in.matrices[i];
			benchmark::DoNotOptimize(work[i].set_as_inverse());
		}
		benchmark::ClobberMemory();
	}
}

void BM_PlainInverse(benchmark::State &state) {
	const Inputs &in = inputs();
	float work[COUNT][16];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			for (int k = 0; k < 16; k++)
				work[i][k] = in.matrices[i].m[k];
			benchmark::DoNotOptimize(plain_inverse(work[i]));
		}
		benchmark::ClobberMemory();
	}
}

void BM_Vector3Transform(benchmark::State &state) {
	const Inputs &in = inputs();
	Vector3 v[COUNT];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			// Reloaded each pass, or the transforms would pile up on the same vector.
			v[i] = in.vectors[i];
			in.matrices[i].transform(v[i]);
		}
		benchmark::DoNotOptimize(v);
		benchmark::ClobberMemory();
	}
}

void BM_PlainTransform(benchmark::State &state) {
	const Inputs &in = inputs();
	float v[COUNT][3];
	for (auto _ : state) {
		for (int i = 0; i < COUNT; i++) {
			v[i][0] = in.vectors[i].x;
			v[i][1] = in.vectors[i].y;
			v[i][2] = in.vectors[i].z;
			plain_transform(in.matrices[i].m, v[i]);
		}
		benchmark::DoNotOptimize(v);
		benchmark::ClobberMemory();
	}
}

BENCHMARK(BM_Matrix4Multiply);
BENCHMARK(BM_PlainMultiply);
BENCHMARK(BM_Matrix4Inverse);
BENCHMARK(BM_PlainInverse);
BENCHMARK(BM_Vector3Transform);
BENCHMARK(BM_PlainTransform);

} // namespace

int main(int argc, char **argv) {
	RatioReporter reporter;
	// Must come before the ratios, which look up measured times by the registered names.
	bench_run(argc, argv, reporter);
	reporter.print_ratio("multiply engine/plain", "BM_Matrix4Multiply", "BM_PlainMultiply");
	reporter.print_ratio("inverse engine/plain", "BM_Matrix4Inverse", "BM_PlainInverse");
	reporter.print_ratio("transform engine/plain", "BM_Vector3Transform", "BM_PlainTransform");
	return 0;
}
