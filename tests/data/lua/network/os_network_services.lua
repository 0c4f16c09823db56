-- Network peers, host-name resolution, a script shell and IPC channels as a
-- game script meets them, run by the engine program. Argument: an IPC id no
-- other run uses. Each line printed is a finding; the test compares them.

local ipc_id = arg[1]

local function check(p_ok, p_what)
	if not p_ok then
		error(p_what, 2)
	end
end

local function sleep_msec(p_msec)
	local timer = Semaphore:create()
	timer:wait_with_timeout(p_msec)
	timer:delete()
end

-- Peers: 127.0.0.1 has the address bytes 127, 0, 0, 1, read little-endian.
local LOOPBACK = 127 + 2 ^ 24
local empty = NetworkPeer:new_local()
print("new peer == (0, -1): " .. tostring(empty == NetworkPeer(0, -1)))
print("hash of the empty peer: " .. NetworkPeer:hash(empty))
local web = NetworkPeer(LOOPBACK, 80)
local web_hash = NetworkPeer:hash(web)
print("hash of 127.0.0.1:80: " .. web_hash .. ", lowest byte " .. web_hash % 256)
local copy = NetworkPeer:new(web)
print("copy == original: " .. tostring(copy == web))
copy:delete()
web.host = -1
web.port = 8080.75
print("host -1 reads " .. web.host .. ", port " .. web.port)
print("valid before clear: " .. tostring(web[".const _userdata"](web) ~= nil))
web:clear()
print("after clear: " .. tostring(web[".const _userdata"](web)))

-- Resolution on the worker, polled as a frame loop would.
local resolver = Resolver:get_singleton()
local id = resolver:lookup_hostname("localhost")
local waited = 0
while resolver:poll(id) == Resolver.STATUS_WAITING and waited < 2000 do
	sleep_msec(20)
	waited = waited + 20
end
print("localhost: status " .. resolver:poll(id) .. ", lowest byte " .. resolver:retrieve(id) % 256)
local err, ip = resolver:lookup_blocking("localhost", 0)
print("blocking: " .. err .. " " .. ip % 256)
print("256 characters: " .. resolver:lookup_hostname(string.rep("a", 256)))
print("poll(32): " .. resolver:poll(32))
local busy = {}
for i = 1, Resolver.MAX_QUERIES do
	busy[i] = resolver:lookup_hostname("127.0.0." .. i)
end
print("33rd query: " .. resolver:lookup_hostname("127.0.0.99"))
-- A slot is free again once the worker has passed it and it is aborted.
for i = 1, Resolver.MAX_QUERIES do
	waited = 0
	while resolver:poll(busy[i]) == Resolver.STATUS_WAITING and waited < 2000 do
		sleep_msec(20)
		waited = waited + 20
	end
	resolver:abort(busy[i])
end

-- Resolvers deleted out of creation order leave a live singleton.
local first = Resolver:new()
local second = Resolver:new()
first:delete()
check(Resolver:get_singleton():poll(0) == Resolver.STATUS_NONE, "second resolver answers")
second:delete()
print("after deleting both: " .. tostring(Resolver:get_singleton():lookup_hostname("localhost") >= 0))

-- A shell written in Lua becomes the singleton the engine opens paths with.
class("ScriptShell", Lua__Shell)
local opened = {}
function ScriptShell:execute(p_path)
	table.insert(opened, p_path)
end
local shell = ScriptShell:new()
Shell:get_singleton():execute("/tmp/r\195\169sum\195\169.txt")
print("script execute got: " .. tostring(opened[1]))
print("Shell__clipget: [" .. shell:Shell__clipget() .. "]")
print("clipget without override: [" .. shell:clipget() .. "]")
tolua.takeownership(shell)

-- IPC in one process: the master cannot post, a client cannot read.
local master = IPC:create()
print("start_master(5): " .. master:start_master(5))
check(master:start_master(ipc_id) == OK, "start master")
local post_err, name, data = master:post_message("hello", 5)
print("post on the master: " .. post_err .. " " .. name .. " " .. data)
local client = IPC:create()
check(client:connect_to_master(ipc_id) == OK, "connect")
print("queue count on a client: " .. client:get_queue_count())
client:delete()
master:delete()
