#ifndef LUA_BINDING_DEMO_H
#define LUA_BINDING_DEMO_H

// A class bound by its declaration in the test package alone: scripts
// override its virtual method, and engine code calling it reaches the
// override.
class LuaBindingDemo {
public:
	virtual int score(int p_points) { return p_points; }
	int doubled_score(int p_points) { return 2 * score(p_points); }
	virtual ~LuaBindingDemo() {}
};

// A value class whose objects Lua never owns (declared with
// tolua_no_collector).
struct LuaBindingDemoRecord {
	int value = 0;
};

#endif
