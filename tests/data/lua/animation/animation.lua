-- Keyframe animations from a script: tracks and keys, sampling into
-- records the script made, value tracks, the IAPI face and the argument
-- rules of the bindings.
dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")

local anim = Animation()
check("usertype", tolua.type(anim), "Animation")
check("first track", anim:add_track("a"), 0)
anim:add_location_key(0, 0, Vector3(0, 0, 0))
anim:add_location_key(0, 1, Vector3(2, 0, 0))
anim:set_length(1)

-- Sampling fills the script's record in place.
local ts = Animation.TrackState()
check("record usertype", tolua.type(ts), "Animation::TrackState")
check_vector("new record location", ts.location, 0, 0, 0)
check("new record rotation", ts.rotation.w, 1)
check("new record flag", ts.has_location, false)
check("sampled", anim:get_track_state(0, 0.5, ts), OK)
check_vector("halfway location", ts.location, 1, 0, 0)
check("has_location", ts.has_location, true)
check("no rotation keys", ts.has_rotation, false)
local location = ts.location
location.x = 5
check("a read location writes the record", ts.location.x, 5)
ts.location = Vector3(7, 8, 9)
check("assigning copies into the record", location.y, 8)
check_error("nil location", error_of(function() ts.location = nil end), "invalid type in variable assignment", "value")
check("negative time", anim:get_track_state(0, -1, ts), ERR_INVALID_PARAMETER)
check_error("state required", error_of(anim.get_track_state, anim, 0, 0.5, nil),
	"function 'get_track_state'", "#4", "Animation::TrackState")

-- The length keeps its value when refused.
anim:set_length(-1)
check("negative length refused", anim:get_length(), 1)
anim:set_length(0)
check("zero length taken", anim:get_length(), 0)
anim:set_length(1)

-- Value keys and the step queries.
check("value key", anim:add_value_key(0, 0, "k", 10), 0)
check("four arguments do not replace", anim:add_value_key(0, 0, "k", 11), 1)
check("nil does not replace", anim:add_value_key(0, 0, "k", 12, nil), 2)
check("true replaces", anim:add_value_key(0, 0, "k", 13, true), 0)
check("key count", anim:get_value_frames_count(0), 3)
check_error("replace takes a boolean", error_of(anim.add_value_key, anim, 0, 0, "k", 1, 1),
	"function 'add_value_key'", "#6", "boolean")
check_error("location required", error_of(anim.add_location_key, anim, 0, 0, nil),
	"function 'add_location_key'", "#4", "value")
local frame = anim:get_value_frame(0, 0)
check("frame name", frame.name, "k")
check("frame value", frame.value, 13)
frame.name = nil
check("nil name is empty", frame.name, "")
check("a copy", anim:get_value_frame(0, 0).name, "k")
local outside = anim:get_value_frame(0, 99)
check("outside name", outside.name, "")
check("outside value", outside.value, nil)
check("outside offset", anim:get_value_offset(0, 99), -1)
local vts = Animation.ValueTrackState()
check("new value state", tostring(vts.has_frames) .. vts.start_frame .. vts.end_frame .. vts.direction, "false000")
check("value state", anim:get_value_track_state(0, 0.5, 0.6, vts), OK)
check("keys passed", vts.has_frames, true)
check("forward", vts.direction, 1)
anim:remove_value_key(0, 2)
check("key removed", anim:get_value_frames_count(0), 2)

-- Track indices are truncated toward zero.
anim:add_track("b")
anim:add_track("c")
anim:remove_track_by_index(1.9)
check("1.9 removed track 1", anim:get_track_name(1), "c")
anim:remove_track_by_index(-0.5)
check("-0.5 removed track 0", anim:get_track_name(0), "c")
check("one track left", anim:get_track_count(), 1)
check("index by name", anim:get_track_index("c"), 0)
check("no such name", anim:get_track_index("a"), -1)
anim:set_on(0, false)
check("off", anim:is_on(0), false)
anim:set_loop(true)
check("loop", anim:has_loop(), true)

-- The IAPI face and its call chain.
check("set gives the value", anim:set("length", 2), 2)
check("get", anim:get("length"), 2)
local hint = anim:get_property_hint("length")
check("hint usertype", tolua.type(hint), "IAPI::PropertyHint")
local properties = List_IAPI__PropertyInfo_()
anim:get_property_list(properties)
check("properties listed", properties:size() > 2, true)
check_error("list required", error_of(anim.get_property_list, anim, nil), "function 'get_property_list'", "#2")
local params = List_Variant_()
params:push_back("called")
check("call with a list", anim:call("add_track", params), nil)
check("call added a track", anim:get_track_name(1), "called")
check("call clear", anim:call("clear"), nil)
check("cleared", anim:get_track_count(), 0)
check_error("plain value after the name", error_of(anim.call, anim, "clear", 1), "function 'call'", "#3", "[no object]")
check_error("nil list", error_of(anim.call, anim, "clear", nil, 2), "function 'call'", "#3", "[no object]")

-- The instance function gives the object and the type name.
local names = Table_String_Variant_()
local made, type_name = Animation:IAPI_DEFAULT_INSTANCE_FUNC("Animation", names)
check("instance usertype", tolua.type(made), "Animation")
check("instance type name", type_name, "Animation")
check_error("parameters required", error_of(Animation.IAPI_DEFAULT_INSTANCE_FUNC, Animation, "Animation", nil),
	"function 'IAPI_DEFAULT_INSTANCE_FUNC'", "#3", "value")
made:delete()
check_error("deleted", error_of(anim.delete, nil), "invalid 'self'")
anim:delete()
check_error("used after delete", error_of(anim.get_length, anim), "get_length")
print("done")
