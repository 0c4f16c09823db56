/*
 * Gives the test classes' static counters their single definition, each starting at zero.
 */
#include "lua/lua_test_classes.h"

int LuaTestValue::alive = 0;
int LuaTestKept::alive = 0;
int LuaTestCounter::alive = 0;
int LuaTestObject::alive = 0;
int LuaTestObject::predeletes = 0;
int LuaTestProbe::alive = 0;
int LuaTestShape::alive = 0;
