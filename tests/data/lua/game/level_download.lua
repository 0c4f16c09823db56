-- Level 42 downloaded from the level server (on 127.0.0.1, port
-- LEVEL_SERVER_PORT, set before this script) by a Lua main loop that polls
-- once a frame, kept in the local store as "Cave", listed, and loaded back
-- from disk. Runs after level_pack.lua as a game folder's main.lua whose
-- object store holds the level's pack; prints its findings, one per line.

local Z = Zennavold
local S = Z.MapServer
local server = S("127.0.0.1", LEVEL_SERVER_PORT)
local data = Z.MapData:new()

class("Downloader", Lua__MainLoop)

-- A loaded machine is slow; the loop gives up after a minute.
local deadline = os.time() + 60
local frames, stored = 0, nil

function Downloader:init()
	print("request " .. server:request_map(42))
end

function Downloader:event(p_event)
end

function Downloader:request_quit()
end

function Downloader:iteration(p_time)
	frames = frames + 1
	server:poll()
	if server:get_status() == S.STATUS_READY then
		local entry = Table_String_Variant_()
		entry:set("id", 42)
		entry:set("name", "Cave")
		stored = server:store_local_map_response(entry)
		return true
	end
	return server:get_status() ~= S.STATUS_IN_PROGRESS or os.time() > deadline
end

function Downloader:draw()
end

function Downloader:finish()
end

local main = Main:create()
local loop = Downloader:new()
main:set_main_loop(loop)
main:run()
print("ready " .. tostring(server:get_status() == S.STATUS_READY) .. " after " .. frames .. " frames")
print("stored " .. tostring(stored))

-- The listing is Lua source text: run, it gives one table per level.
local listing = loadstring(server:get_local_listing())()
for _, entry in ipairs(listing) do
	print("listed " .. entry.id .. " " .. entry.name)
end

local level = Z.Map:new(2, 2, 1, 1, 1)
print("reloaded " .. server:load_local_map(42, level))
print("level " .. level:get("name") .. " cells " .. text_digest(level_text(level)))

level:delete()
main:delete()
loop:delete()
data:delete()
print("done")
