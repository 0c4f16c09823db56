/*
 * Gives each test a fixture with a recording renderer, and converts between plain vectors and
 * Variant arrays. Tests reach the renderer through r(), pass geometry in with reals and ints, read
 * it back with reals_of and ints_of, and compare references and colours with same and same_color.
 */
#ifndef RENDER_TEST_SUPPORT_H
#define RENDER_TEST_SUPPORT_H

#include <vector>

#include "types/dvector_lock.h"
#include "recording_renderer.h"
#include "types/iapi/iapi_test_support.h"

// A persistence manager (the owner of every reference) and a recording
// renderer for each test; the renderer goes before the manager.
class RenderTest : public PersistTest {
protected:
	// A pointer, so that SetUp can build the renderer after PersistTest::SetUp; a plain member
	// would exist before it. r() works only between SetUp and TearDown.
	RecordingRenderer::Install *renderer = nullptr;

	void SetUp() override {
		PersistTest::SetUp();
		renderer = new RecordingRenderer::Install;
	}
	void TearDown() override {
		delete renderer;
		PersistTest::TearDown();
	}
	Renderer *r() const { return renderer->get(); }
};

inline Variant reals(const std::vector<double> &p_values) {
	DVector<double> values;
	values.resize(p_values.size());
	for (size_t i = 0; i < p_values.size(); i++)
		values.set(i, p_values[i]);
	Variant v;
	v.set_real_array(values);
	return v;
}

inline Variant ints(const std::vector<int> &p_values) {
	DVector<int> values;
	values.resize(p_values.size());
	for (size_t i = 0; i < p_values.size(); i++)
		values.set(i, p_values[i]);
	Variant v;
	v.set_int_array(values);
	return v;
}

inline std::vector<double> reals_of(const Variant &p_array) {
	std::vector<double> out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(p_array.array_get_real(i));
	return out;
}

inline std::vector<int> ints_of(const Variant &p_array) {
	std::vector<int> out;
	for (int i = 0; i < p_array.size(); i++)
		out.push_back(p_array.array_get_int(i));
	return out;
}

// Whether two references designate the same object (or are both null).
inline bool same(const IRefBase &p_a, const IRefBase &p_b) {
	return p_a.get_shared() == p_b.get_shared();
}

// Exact on all four channels, so colours that differ only in alpha are unequal.
inline bool same_color(const Color &p_a, const Color &p_b) {
	return p_a.r == p_b.r && p_a.g == p_b.g && p_a.b == p_b.b && p_a.a == p_b.a;
}

#endif
