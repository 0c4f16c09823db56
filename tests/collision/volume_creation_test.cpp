/*
 * Checks that the static create functions of four volume types accept or refuse a parameter table,
 * and that accepted values reach the finished object. One test runs a table of cases: each names a
 * create function, the parameters to pass and the error it must report, with an empty condition
 * marking success. The other test makes one volume of each type and reads the values back through
 * its getters. In the table test, reports are checked straight after each creation, so one case's
 * report cannot be counted for the next.
 */
#include "collision/physics_test_fixture.h"

#include "collision/ellipsoid_volume.h"
#include "collision/pill_volume.h"
#include "collision/plane_volume.h"
#include "collision/sphere_volume.h"
#include "types/iapi/iapi_persist.h"

#include <limits>

namespace {

class VolumeCreationTest : public PhysicsTest {};

typedef Table<String, Variant> Params;

// The value type follows the C++ literal: 2.0 becomes a real Variant, 2 an integer and a string
// literal a string. The mistyped cases depend on this, so dropping the ".0" turns a good case into
// a refused one.
Params params(std::initializer_list<std::pair<const char *, Variant> > p_entries) {
	Params p;
	for (const auto &e : p_entries)
		p.set(e.first, e.second);
	return p;
}

// Tail that the error text carries when a failed check makes create return a null reference.
const char *const NULL_REF = " returned: IRef<IAPI>()";

// One creation attempt with its expected outcome. File and condition are compared as text with the
// report, so rewording a check in a create function means changing the matching rows.
struct CreationCase {
	IAPI_InstanceFunc create;
	Params params;
	std::string file;
	std::string condition; // empty: the object is made
};


TEST_F(VolumeCreationTest, MissingMistypedAndOutOfRangeParametersGiveNull) {
	// Infinity is needed beside zero and negative values because it passes a "<= 0" test; only the
	// separate finiteness check stops it.
	const double inf = std::numeric_limits<double>::infinity();
	const std::vector<CreationCase> cases = {
		{ SphereVolume::create, params({ { "radius", 2.0 } }), "", "" },
		{ SphereVolume::create, params({}), "collision/sphere_volume.cpp", "!p_params.has(\"radius\")" },
		{ SphereVolume::create, params({ { "radius", 2 } }), "collision/sphere_volume.cpp", "p_params[\"radius\"].get_type()!=Variant::REAL" },
		{ SphereVolume::create, params({ { "radius", 0.0 } }), "collision/sphere_volume.cpp", "p_params.get(\"radius\").get_real()<=0.0" },
		{ SphereVolume::create, params({ { "radius", inf } }), "collision/sphere_volume.cpp", "!std::isfinite(p_params.get(\"radius\").get_real())" },
		{ PillVolume::create, params({ { "radius", 0.5 }, { "height", 2.0 } }), "", "" },
		{ PillVolume::create, params({ { "radius", 0.5 }, { "height", 0.0 } }), "", "" },
		{ PillVolume::create, params({ { "height", 2.0 } }), "collision/pill_volume.cpp", "!p_params.has(\"radius\")" },
		{ PillVolume::create, params({ { "radius", 0.5 } }), "collision/pill_volume.cpp", "!p_params.has(\"height\")" },
		{ PillVolume::create, params({ { "radius", "0.5" }, { "height", 2.0 } }), "collision/pill_volume.cpp", "p_params[\"radius\"].get_type()!=Variant::REAL" },
		{ PillVolume::create, params({ { "radius", 0.5 }, { "height", 2 } }), "collision/pill_volume.cpp", "p_params[\"height\"].get_type()!=Variant::REAL" },
		{ PillVolume::create, params({ { "radius", -0.5 }, { "height", 2.0 } }), "collision/pill_volume.cpp", "!is_positive_finite(p_params.get(\"radius\").get_real())" },
		{ PillVolume::create, params({ { "radius", NAN }, { "height", 2.0 } }), "collision/pill_volume.cpp", "!is_positive_finite(p_params.get(\"radius\").get_real())" },
		{ PillVolume::create, params({ { "radius", 0.5 }, { "height", -1.0 } }), "collision/pill_volume.cpp", "p_params.get(\"height\").get_real()<0.0" },
		{ PillVolume::create, params({ { "radius", 0.5 }, { "height", inf } }), "collision/pill_volume.cpp", "!std::isfinite(p_params.get(\"height\").get_real())" },
		{ EllipsoidVolume::create, params({ { "radius", Vector3(1, 2, 3) } }), "", "" },
		{ EllipsoidVolume::create, params({}), "collision/ellipsoid_volume.cpp", "!p_params.has(\"radius\")" },
		{ EllipsoidVolume::create, params({ { "radius", 1.0 } }), "collision/ellipsoid_volume.cpp", "p_params[\"radius\"].get_type()!=Variant::VECTOR3" },
		{ EllipsoidVolume::create, params({ { "radius", Vector3(1, 0, 3) } }), "collision/ellipsoid_volume.cpp", "!is_positive_finite(r.x) || !is_positive_finite(r.y) || !is_positive_finite(r.z)" },
		{ EllipsoidVolume::create, params({ { "radius", Vector3(1, 2, -inf) } }), "collision/ellipsoid_volume.cpp", "!is_positive_finite(r.x) || !is_positive_finite(r.y) || !is_positive_finite(r.z)" },
		{ PlaneVolume::create, params({ { "plane", Plane(Vector3(0, 0, 1), 3) } }), "", "" },
		{ PlaneVolume::create, params({}), "collision/plane_volume.cpp", "!p_params.has(\"plane\")" },
		{ PlaneVolume::create, params({ { "plane", Vector3(0, 0, 1) } }), "collision/plane_volume.cpp", "p_params[\"plane\"].get_type()!=Variant::PLANE" },
	};
	for (size_t i = 0; i < cases.size(); i++) {
		const CreationCase &c = cases[i];
		IAPIRef made = c.create("", c.params);
		if (c.condition.empty()) {
			EXPECT_FALSE(made.is_null()) << "case " << i;
			expect_no_reports();
			continue;
		}
		EXPECT_TRUE(made.is_null()) << "case " << i;
		// Rebuilds the whole message around the condition. For the sphere without a radius it
		// reads: Condition ' !p_params.has("radius") ' failed. returned: IRef<IAPI>().
		expect_single_report(c.file, "Condition ' " + c.condition + " ' failed." + NULL_REF);
	}
}

TEST_F(VolumeCreationTest, MadeVolumesCarryTheirParameters) {
	IRef<SphereVolume> sphere = SphereVolume::create("", params({ { "radius", 2.5 } }));
	ASSERT_FALSE(sphere.is_null());
	EXPECT_FLOAT_EQ(sphere->get_radius(), 2.5f);

	IRef<PillVolume> pill = PillVolume::create("", params({ { "radius", 0.5 }, { "height", 2.0 } }));
	ASSERT_FALSE(pill.is_null());
	EXPECT_FLOAT_EQ(pill->get_radius(), 0.5f);
	EXPECT_FLOAT_EQ(pill->get_height(), 2.0f);

	IRef<EllipsoidVolume> ellipsoid = EllipsoidVolume::create("", params({ { "radius", Vector3(1, 2, 3) } }));
	ASSERT_FALSE(ellipsoid.is_null());
	// Tolerance 0 demands the exact values, which 1, 2 and 3 allow because floats hold them
	// without rounding.
	EXPECT_VEC_NEAR(ellipsoid->get_radius(), 1, 2, 3, 0);

	IRef<PlaneVolume> plane = PlaneVolume::create("", params({ { "plane", Plane(Vector3(0, 0, 1), 3) } }));
	ASSERT_FALSE(plane.is_null());
	EXPECT_VEC_NEAR(plane->get_plane().normal, 0, 0, 1, 0);
	EXPECT_FLOAT_EQ(plane->get_plane().d, 3);
	expect_no_reports();
}

} // namespace
