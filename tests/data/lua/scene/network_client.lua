-- Joins network_host.lua's game on 127.0.0.1. Argument: the port. Sends
-- "ping", waits for the host's "pong" and says "done" before leaving.

dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")
local port = tonumber(arg[1])
local loop = SceneMainLoop:new()
local net = loop:get_network()
local LOOPBACK = 127 + 2 ^ 24

check("connect", net:connect(NetworkPeer(LOOPBACK, port)), OK)
check("client", net:get_status(), SceneNetwork.STATUS_CLIENT)
check("second connect", net:connect(NetworkPeer(LOOPBACK, port)), ERR_ALREADY_IN_USE)
check("given a peer id", step_until(loop, function() return net:get_peer_ID() ~= 0 end), true)

local pong = nil
receiver = {} -- held: a slot holds its object weakly
net.message_signal:connect(receiver, function(p_self, p_name, p_value)
	if p_name == "pong" then
		pong = p_value
	end
end)
local name, value = net:send_message("ping", 42)
check("send returns its arguments", name .. " " .. value, "ping 42")
check("pong arrived", step_until(loop, function() return pong ~= nil end), true)
check("pong carries our id", pong, net:get_peer_ID())
net:send_message("done", true)
for _ = 1, 10 do
	loop:iteration(0.016) -- flushes "done"
end

net:disconnect()
check("left", net:get_status(), SceneNetwork.STATUS_NONE)
loop:delete()
print("done")
