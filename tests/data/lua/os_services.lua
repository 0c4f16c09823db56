-- Key names, a key translator, a static block, a semaphore, profiler areas
-- and the thread id as a game script meets them, run by the engine program.
-- Each line printed is a finding; the test compares them all.

print(Keyboard:get_code_name(KEY_a + KEY_MASK_SHIFT + KEY_MASK_CTRL))

-- Platform codes of three keys; an unknown code maps to KEY_UNKNOWN.
local translator = KeycodeTranslator()
translator:add_code(38, KEY_a)
translator:add_code(23, KEY_TAB)
translator:add_code(65, KEY_SPACE)
print("codes: " .. translator:get_code(38) .. " " .. translator:get_code(23) .. " "
	.. translator:get_code(65) .. " " .. translator:get_code(99))

local block = Memory:alloc_static(64, "fixture")
local grown = Memory:realloc_static(block, 256)
Memory:free_static(grown)
print("static block: " .. type(block) .. ", grown: " .. type(grown))

local semaphore = Semaphore:create()
semaphore:post()
semaphore:post()
semaphore:post()
print("semaphore after three posts: " .. semaphore:get())
semaphore:wait()
semaphore:wait()
semaphore:wait()
print("try_wait on an empty one: " .. semaphore:try_wait())
semaphore:delete()

-- Areas opened and closed in three frames, listed in name order.
local P = PerformanceMetrics
for frame = 1, 3 do
	P:begin_section_frame(P.SECTION_DRAW)
	for _, area in ipairs({ "sky", "terrain", "hud" }) do
		P:begin_area(P.SECTION_DRAW, area)
		P:end_area(P.SECTION_DRAW, area)
	end
	P:end_section_frame(P.SECTION_DRAW)
end
local listed = List_String_()
P:get_area_list(P.SECTION_DRAW, listed)
local names = {}
local element = listed:begin()
while element do
	names[#names + 1] = element:get()
	element = element:next()
end
table.sort(names)
print("draw areas: " .. table.concat(names, ", "))
print("total at least the frame: " .. tostring(P:get_area_total_time(P.SECTION_DRAW, "hud") >= P:get_area_frame_time(P.SECTION_DRAW, "hud")))

local first, second = Thread:get_thread_ID(), Thread:get_thread_ID()
print("thread id twice: " .. tostring(first == second and first ~= 0))
