#ifndef LUA_OVERRIDE_STEPPER_H
#define LUA_OVERRIDE_STEPPER_H

// The class of the Lua override benchmark: scripts override step through
// its generated wrapper Lua__BenchStepper (lua_override_bench.pkg).
class BenchStepper {
public:
	virtual double step(double p_value) { return p_value; }
	virtual ~BenchStepper() {}
};

#endif
