/*
 * Runs Vector through resizing, removal, insertion, out-of-range access and refused allocations,
 * checking contents and error reports after the calls. Tracked elements carry a shared live count,
 * which the fixture zeroes before a test and expects to be zero again afterwards. Tests build
 * arrays with fill and read them back as plain ints with values_of. Reports accumulate until a
 * test takes them, so an expected failure has to be consumed before the next check for silence.
 */
#include "engine_test.h"
#include "os/memory_test_support.h"

#include "os/memory.h"
#include "types/vector.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Reports are matched by file and exact text, so rewording a condition in the vector header means
// changing these strings too.
const char *VECTOR = "types/vector.h";
const char *BAD_ACCESS = "Condition ' p_index<0 || p_index>=element_count ' failed. returned: aux";
const char *PUSH_FAILED = "Condition ' resize(element_count+1) ' failed. returned: true";

// An element owning a block of the static pool, so a lost, doubled or
// skipped construction or destruction shows up as a leak, a double free or a
// wrong live count.
struct Tracked {
	static int live;
	int *value;

	// All three constructors come through here, so the count rises once per object, copies
	// included.
	static int *make(int p_value) {
		live++;
		return memnew(int(p_value));
	}
	Tracked() :
			value(make(0)) {}
	Tracked(int p_value) :
			value(make(p_value)) {}
	Tracked(const Tracked &p_other) :
			value(make(*p_other.value)) {}
	// Reuses the block already owned, so assignment leaves the live count alone and
	// self-assignment is harmless.
	Tracked &operator=(const Tracked &p_other) {
		*value = *p_other.value;
		return *this;
	}
	~Tracked() {
		memdelete(value);
		live--;
	}
};
int Tracked::live = 0;

template <class T>
std::vector<int> values_of(const Vector<T> &p_vector) {
	std::vector<int> out;
	for (int i = 0; i < p_vector.size(); i++)
		out.push_back(int(p_vector[i]));
	return out;
}

// Tracked has no conversion to int, so the template above would not compile for it; overload
// resolution prefers this non-template version.
std::vector<int> values_of(const Vector<Tracked> &p_vector) {
	std::vector<int> out;
	for (int i = 0; i < p_vector.size(); i++)
		out.push_back(*p_vector[i].value);
	return out;
}

template <class T>
void fill(Vector<T> &p_vector, const std::vector<int> &p_values) {
	for (int v : p_values)
		p_vector.push_back(T(v));
}

class VectorTest : public EngineTest {
protected:
	void SetUp() override {
		EngineTest::SetUp();
		Tracked::live = 0;
	}
	// Vectors local to the test body are already destroyed here, so any count other than zero
	// means a missed or repeated destruction.
	void TearDown() override {
		EXPECT_EQ(Tracked::live, 0) << "elements left alive";
		EngineTest::TearDown();
	}
};

TEST_F(VectorTest, ResizeBuildsAndDestroysExactlyTheChangedElements) {
	Vector<Tracked> v;
	EXPECT_EQ(v.size(), 0);
	EXPECT_EQ(v.resize(3), OK);
	EXPECT_EQ(v.size(), 3);
	EXPECT_EQ(Tracked::live, 3);
	EXPECT_EQ(values_of(v), (std::vector<int>{ 0, 0, 0 }));
	*v[2].value = 5;

	// The 5 written above marks the last element: a same-size resize and a refused negative one
	// must both leave it in place.
	EXPECT_EQ(v.resize(3), OK);
	EXPECT_EQ(v.resize(-1), ERR_INVALID_PARAMETER);
	expect_single_report(VECTOR, "Condition ' p_size<0 ' failed. returned: ERR_INVALID_PARAMETER");
	EXPECT_EQ(values_of(v), (std::vector<int>{ 0, 0, 5 }));

	EXPECT_EQ(v.resize(1), OK);
	EXPECT_EQ(Tracked::live, 1);
	EXPECT_EQ(v.resize(0), OK);
	EXPECT_EQ(v.size(), 0);
	EXPECT_EQ(Tracked::live, 0);

	// Usable again after being emptied.
	EXPECT_FALSE(v.push_back(Tracked(8)));
	EXPECT_EQ(values_of(v), (std::vector<int>{ 8 }));
	v.clear();
	EXPECT_EQ(v.size(), 0);
	expect_no_reports();
}

TEST_F(VectorTest, RemoveMovesTheLaterElementsDown) {
	// Each case starts from 1, 2, 3. Removing index 1 drops the 2 and moves the 3 down, while
	// index 3 equals the size and is refused.
	struct Case {
		int index;
		std::vector<int> expected;
		bool refused;
	};
	const Case cases[] = {
		{ 0, { 2, 3 }, false },
		{ 1, { 1, 3 }, false },
		{ 2, { 1, 2 }, false },
		{ 3, { 1, 2, 3 }, true },
		{ -1, { 1, 2, 3 }, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.index);
		Vector<Tracked> v;
		fill(v, { 1, 2, 3 });
		v.remove(c.index);
		EXPECT_EQ(values_of(v), c.expected);
		if (c.refused)
			expect_single_report(VECTOR, "Index p_index out of size (element_count).");
		expect_no_reports();
	}
}

TEST_F(VectorTest, InsertPlacesBeforeThePositionOrAppends) {
	// Unlike removal, a position equal to the size is valid: with two elements, 2 appends and 3 is
	// the first one refused.
	struct Case {
		int pos;
		std::vector<int> expected;
		Error result;
	};
	const Case cases[] = {
		{ 0, { 9, 1, 2 }, OK },
		{ 1, { 1, 9, 2 }, OK },
		{ 2, { 1, 2, 9 }, OK },
		{ 3, { 1, 2 }, ERR_INVALID_PARAMETER },
		{ -1, { 1, 2 }, ERR_INVALID_PARAMETER },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.pos);
		Vector<Tracked> v;
		fill(v, { 1, 2 });
		EXPECT_EQ(v.insert(c.pos, Tracked(9)), c.result);
		EXPECT_EQ(values_of(v), c.expected);
		if (c.result != OK)
			expect_single_report(VECTOR, "Index p_pos out of size (size()+1).");
		expect_no_reports();
	}
}

TEST_F(VectorTest, OwnElementsCanBeAppendedAndInsertedWhileTheBlockMoves) {
	Vector<Tracked> v;
	fill(v, { 4 });
	// The argument refers into the array's own block, which growth may move, so the value must
	// survive the reallocation.
	for (int i = 0; i < 32; i++)
		v.push_back(v[0]);
	v.insert(0, v[v.size() - 1]);
	v.insert(v.size(), v[1]);
	// One filled element, 32 appends and two inserts make 35, all equal to 4.
	EXPECT_EQ(values_of(v), std::vector<int>(35, 4));
	expect_no_reports();
}

TEST_F(VectorTest, OutOfRangeAccessHandsBackADefaultElementOutsideTheArray) {
	Vector<int> v;
	fill(v, { 10, 20, 30 });
	const Vector<int> &cv = v;
	struct Case {
		const char *form;
		std::function<const int &(int)> access;
	};
	// The explicit reference return types matter: without them the lambdas would return copies,
	// and the address check below would not see the real element.
	const Case cases[] = {
		{ "operator[]", [&](int i) -> const int & { return v[i]; } },
		{ "get", [&](int i) -> const int & { return cv.get(i); } },
		{ "const operator[]", [&](int i) -> const int & { return cv[i]; } },
	};
	for (const Case &c : cases) {
		for (int index : { -1, 3, INT_MAX, INT_MIN }) {
			SCOPED_TRACE(std::string(c.form) + " " + std::to_string(index));
			const int &element = c.access(index);
			expect_single_report(VECTOR, BAD_ACCESS);
			EXPECT_EQ(element, 0);
			EXPECT_TRUE(&element < &v[0] || &element > &v[2]);
		}
	}

	// Writing through the handed-back element reaches neither the array nor
	// the next bad access.
	v[7] = 99;
	EXPECT_EQ(v[-7], 0);
	EXPECT_EQ(values_of(v), (std::vector<int>{ 10, 20, 30 }));
	// The accesses at 7 and -7 each leave a report, drained here without checking the text.
	take_reports();

	Vector<int> empty;
	EXPECT_EQ(empty[0], 0);
	expect_single_report(VECTOR, BAD_ACCESS);
}

TEST_F(VectorTest, GrowthPastIntMaxBytesIsRefused) {
	struct Kilo {
		char bytes[1024];
	};
	const char *overflow = "Condition ' size_overflows(p_size, sizeof(T)) ' failed. returned: ERR_OUT_OF_MEMORY";
	Vector<Kilo> v;
	// INT_MAX / 1024 is 2097151, so one more element needs 2147483648 bytes, just one past
	// INT_MAX.
	EXPECT_EQ(v.resize(INT_MAX / 1024 + 1), ERR_OUT_OF_MEMORY);
	expect_single_report(VECTOR, overflow);
	EXPECT_EQ(v.size(), 0);

	EXPECT_EQ(v.resize(1), OK);
	EXPECT_EQ(v.resize(INT_MAX), ERR_OUT_OF_MEMORY);
	expect_single_report(VECTOR, overflow);
	EXPECT_EQ(v.size(), 1);
}

TEST_F(VectorTest, RefusedGrowthLeavesTheArrayAsItWas) {
	Vector<int> empty;
	Vector<Tracked> full;
	fill(full, { 1, 2, 3 });
	{
		// Both vectors are declared outside this block, so they are destroyed after the refusing
		// pool has gone.
		RefusingStaticPool refusing;
		refusing.refuse_alloc = true;
		EXPECT_EQ(empty.resize(2), ERR_OUT_OF_MEMORY);
		expect_single_report(VECTOR, "Condition ' !ptr ' failed. returned: ERR_OUT_OF_MEMORY");
		EXPECT_TRUE(empty.push_back(5));
		EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
														 { VECTOR, "Condition ' !ptr ' failed. returned: ERR_OUT_OF_MEMORY" },
														 { VECTOR, PUSH_FAILED },
												 }));
		EXPECT_EQ(empty.size(), 0);

		// Plain allocation must work again first, because Tracked(4) below allocates its own
		// block; only the array's growth is then refused.
		refusing.refuse_alloc = false;
		refusing.refuse_realloc = true;
		EXPECT_TRUE(full.push_back(Tracked(4)));
		EXPECT_EQ(file_messages(take_reports()), (std::vector<FileMessage>{
														 { VECTOR, "Condition ' !ptrnew ' failed. returned: ERR_OUT_OF_MEMORY" },
														 { VECTOR, PUSH_FAILED },
												 }));
		EXPECT_EQ(values_of(full), (std::vector<int>{ 1, 2, 3 }));
		// The temporary holding 4 died at the end of its statement, leaving just the three
		// original elements.
		EXPECT_EQ(Tracked::live, 3);
	}
	expect_no_reports();
}

TEST_F(VectorTest, RefusedShrinkStillDropsTheElementsOnce) {
	Vector<Tracked> v;
	fill(v, { 1, 2, 3 });
	{
		RefusingStaticPool refusing;
		refusing.refuse_realloc = true;
		// The call returns an error, yet the size still drops to 1, since the two trailing
		// elements are already destroyed when the reallocation is refused.
		EXPECT_EQ(v.resize(1), ERR_OUT_OF_MEMORY);
		expect_single_report(VECTOR, "Condition ' !ptrnew ' failed. returned: ERR_OUT_OF_MEMORY");
	}
	// The dropped elements were destroyed and are not destroyed again when
	// the array goes (the fixture checks the live count, the sanitizer run
	// the double free).
	EXPECT_EQ(v.size(), 1);
	EXPECT_EQ(values_of(v), (std::vector<int>{ 1 }));
	EXPECT_EQ(Tracked::live, 1);
}

} // namespace
