#ifndef LUA_TEST_CLASSES_H
#define LUA_TEST_CLASSES_H

#include <typeinfo>

#include "types/iapi/iapi.h"
#include "types/script_detach.h"
#include "types/variant.h"

// The classes of the test binding package (lua_test_package.pkg): an engine
// object, and a value class with one of each kind of bound member. Both
// count their live instances so tests can tell who freed what.

class LuaTestObject : public IAPI {
public:
	static int alive;
	static int predeletes;

	int value = 0;

	String get_type() const override { return "LuaTestObject"; }
	void predelete() override { predeletes++; }
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}

	int get_value() const { return value; }
	void set_value(int p_value) { value = p_value; }

	LuaTestObject() { alive++; }
	~LuaTestObject() { alive--; }
};

// A second value class: the type of a variable of LuaTestValue.
struct LuaTestPair {
	int first = 0;
	int second = 0;
};

class LuaTestValue {
public:
	static int alive;

	float x = 0;
	LuaTestPair pair;
	int slots[3] = { 0, 0, 0 };
	int a = 0;
	int b = 0;
	String text;
	bool flag = false;

	int sum() { return a + b; }
	int get_a() const { return a; }
	void set(int p_a) { a = p_a; }
	void set(String p_text, bool p_flag) {
		text = p_text;
		flag = p_flag;
	}
	LuaTestValue operator+(const LuaTestValue &p_other) const { return LuaTestValue(a + p_other.a, b + p_other.b); }
	static int twice(int p_value) { return 2 * p_value; }
	void copy_from(LuaTestValue p_other) { a = p_other.a; }
	bool is_null(LuaTestValue *p_other) const { return !p_other; }
	bool negate(bool p_value) const { return !p_value; }
	String describe(String p_prefix) const { return p_prefix + text; }
	Uint8 to_uint8(Uint8 p_value) const { return p_value; }
	Uint32 to_uint32(Uint32 p_value) const { return p_value; }
	int with_default(int p_value = -1) const { return p_value; }
	Variant echo(Variant p_value) const { return p_value; }
	IRef<LuaTestObject> keep(IRef<LuaTestObject> p_object) { return p_object; }

	LuaTestValue() { alive++; }
	LuaTestValue(int p_a, int p_b) :
			a(p_a), b(p_b) { alive++; }
	LuaTestValue(const LuaTestValue &p_from) :
			x(p_from.x), a(p_from.a), b(p_from.b), text(p_from.text), flag(p_from.flag) { alive++; }
	~LuaTestValue() { alive--; }
};

// A bound subclass of a value class: it reaches its base's operators
// through the base's metatable.
class LuaTestValueChild : public LuaTestValue {
public:
	LuaTestValueChild(int p_a, int p_b) :
			LuaTestValue(p_a, p_b) {}
};

// A class whose objects engine code destroys while scripts may hold them.
class LuaTestHeld {
public:
	int get_id() const { return 5; }
	~LuaTestHeld() { script_detach(this); }
};

// What a keeper takes over (below); destroyed only by its owner.
class LuaTestKept {
public:
	static int alive;

	LuaTestKept() { alive++; }
	~LuaTestKept() {
		alive--;
		script_detach(this);
	}
};

// Takes over the object a script hands it (an owning parameter): it keeps
// at most one and refuses another while it holds one; `release` lets go of
// it without destroying it, as a container's `clear` lets go of a child.
class LuaTestKeeper {
public:
	LuaTestKept *kept = nullptr; // owned

	void keep(LuaTestKept *p_kept) {
		if (!kept)
			kept = p_kept;
	}
	void release() {
		LuaTestKept *released = kept;
		kept = nullptr;
		if (released)
			script_return(released);
	}
	void destroy_kept() {
		if (kept)
			memdelete(kept);
		kept = nullptr;
	}
	~LuaTestKeeper() { destroy_kept(); }
};

// The keeper's answer to whether it kept what a script handed it.
inline bool lua_ownership_taken(const LuaTestKeeper *p_keeper, const LuaTestKept *p_kept) {
	return p_keeper->kept == p_kept;
}

// A class without bound variables and one derived from it, whose objects
// without a peer carry their class's fast metatable
// (lua/lua_fast_metatable.h). Counters compare equal by count.
class LuaTestCounter {
public:
	static int alive;

	int count = 0; // not bound

	int add(int p_step) { return count += p_step; }
	bool operator==(const LuaTestCounter &p_other) const { return count == p_other.count; }

	LuaTestCounter() { alive++; }
	virtual ~LuaTestCounter() {
		alive--;
		script_detach(this);
	}
};

class LuaTestCounterChild : public LuaTestCounter {
public:
	int doubled() const { return 2 * count; }
};

// Trivially destructible values, a base and a derived class, with bound
// variables, methods, an operator and results by value of both: the copies
// a binding returns carry their class's quiet metatable.
struct LuaTestSpotChild;
struct LuaTestSpot {
	int x = 0;
	int y = 0;

	int sum() const { return x + y; }
	int dot(const LuaTestSpot &p_other) const { return x * p_other.x + y * p_other.y; }
	LuaTestSpot operator+(const LuaTestSpot &p_other) const { return LuaTestSpot(x + p_other.x, y + p_other.y); }
	bool operator==(const LuaTestSpot &p_other) const { return x == p_other.x && y == p_other.y; }
	LuaTestSpotChild child(int p_z) const;

	LuaTestSpot() = default;
	LuaTestSpot(int p_x, int p_y) :
			x(p_x), y(p_y) {}
};

struct LuaTestSpotChild : public LuaTestSpot {
	int z = 0;

	int scaled(int p_factor) const { return (x + y + z) * p_factor; }

	LuaTestSpotChild() = default;
	LuaTestSpotChild(int p_x, int p_y, int p_z) :
			LuaTestSpot(p_x, p_y), z(p_z) {}
};

inline LuaTestSpotChild LuaTestSpot::child(int p_z) const {
	return LuaTestSpotChild(x, y, p_z);
}

// Classes scripts derive from (their Lua__ wrappers are generated): a plain
// class with one virtual method per kind of argument and result, a pure one
// and one the wrapper leaves alone; a class derived from it; and an engine
// object. Every method returns what it was given or a fixed value, so tests
// can tell the engine's implementation from a Lua override.
class LuaTestProbe {
public:
	static int alive;

	virtual bool check(bool p_flag) { return !p_flag; }
	virtual int count(int p_value) { return p_value + 1; }
	virtual Uint32 mask(Uint32 p_bits) { return p_bits | 1; }
	virtual float scale(float p_value) { return p_value * 2; }
	virtual void range(float &r_min, float &r_max) {
		r_min = -1;
		r_max = 1;
	}
	virtual String describe(String p_text) const { return "engine " + p_text; }
	virtual String label(const char *p_text) const { return p_text ? p_text : "null"; }
	virtual IRef<LuaTestObject> pick(IRef<LuaTestObject> p_object) { return p_object; }
	virtual Variant echo(const Variant &p_value) { return p_value; }
	virtual void *address(void *p_pointer) { return p_pointer; }
	virtual LuaTestPair *pair_pointer(LuaTestPair *p_pair) { return p_pair; }
	virtual void pair_reference(LuaTestPair &p_pair) { p_pair.first = 1; }
	virtual int pair_sum(const LuaTestPair &p_pair) const { return p_pair.first + p_pair.second; }
	virtual LuaTestPair pair_copy(LuaTestPair p_pair) { return p_pair; }
	virtual const LuaTestPair &pair_held(int p_first) {
		held.first = p_first;
		return held;
	}
	virtual const LuaTestPair &pair_pure() const = 0;
	virtual int area() const = 0;
	virtual int hidden() { return 7; }

	LuaTestPair held;
	int level = 0;

	LuaTestProbe() { alive++; }
	virtual ~LuaTestProbe() { alive--; }
};

class LuaTestProbeChild : public LuaTestProbe {
public:
	int area() const override { return 12; }
	const LuaTestPair &pair_pure() const override { return held; }
	virtual int sides() const { return 4; }
	// Unbound, as the promises a solver asks of a body: true only for this
	// class itself, whose methods are known.
	virtual bool keeps_own_methods() const { return typeid(*this) == typeid(LuaTestProbeChild); }
};

class LuaTestShape : public IAPI {
public:
	static int alive;

	String get_type() const override { return "LuaTestShape"; }
	void set(String p_path, const Variant &p_value) override {}
	Variant get(String p_path) const override { return Variant(); }
	void get_property_list(List<PropertyInfo> *p_list) const override {}
	virtual int corners() const { return 3; }

	LuaTestShape() { alive++; }
	~LuaTestShape() { alive--; }
};

#endif
