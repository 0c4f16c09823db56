#ifndef LUA_TEST_CLASSES_H
#define LUA_TEST_CLASSES_H

#include "types/iapi/iapi.h"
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


#endif
