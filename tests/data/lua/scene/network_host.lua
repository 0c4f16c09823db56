-- Hosts a networked game on 127.0.0.1 for network_client.lua. Argument: the
-- port. Waits for the client, answers its "ping" with "pong" (carrying the
-- client's peer id) and ends hosting once the client says "done".

dofile(string.match(arg[0], "^(.*/)") .. "checks.lua")
local port = tonumber(arg[1])
local loop = SceneMainLoop:new()
local net = loop:get_network()

check("no host", net:get_status(), SceneNetwork.STATUS_NONE)
local node = Node:new()
check("sync before peers returns the property", net:sync_property(node, "x"), "x")
check("sync of nil returns the property", net:sync_property(nil, "x"), "x")
check("soft sync of nil returns the property", net:soft_sync_property(nil, "y", 3), "y")
check_raises("hosting needs its third number", function() net:start_hosting(port, 4) end, "argument #4", "'number' expected")
check("start hosting", net:start_hosting(port, 4, 0), OK)
check("hosting", net:get_status(), SceneNetwork.STATUS_HOSTING)
check("second start", net:start_hosting(port, 4, 0), ERR_ALREADY_IN_USE)
check("first host kept", net:get_status(), SceneNetwork.STATUS_HOSTING)
net:delete()
check("the loop's network outlives delete", net:get_status(), SceneNetwork.STATUS_HOSTING)
local name, value = net:send_message("lost", 7, 99)
check("send to a stranger returns its arguments", name .. value, "lost7")

local events = {}
local client_id = nil
local listener = {}
net.client_connect_signal:connect(listener, function(p_self, p_id)
	client_id = p_id
end)
net.message_signal:connect(listener, function(p_self, p_name, p_value)
	table.insert(events, p_name .. " " .. tostring(p_value))
	if p_name == "ping" then
		net:send_message("pong", client_id, client_id)
	end
end)
check("client connected", step_until(loop, function() return client_id ~= nil end), true)
check("peer id is a key", type(client_id) == "number" and client_id > 0, true)
check("client said done", step_until(loop, function() return events[2] ~= nil end), true)
check("messages in order", table.concat(events, ","), "ping 42,done true")

net:end_hosting()
check("hosting ended", net:get_status(), SceneNetwork.STATUS_NONE)

-- A network the script makes is its own to delete; its signals go with it.
local own = SceneNetwork:new()
local signal = own.message_signal
check("own network idle", own:get_status(), SceneNetwork.STATUS_NONE)
own:delete()
check_raises("signal of a deleted network", function() signal:connect(listener, print) end, "invalid 'self'")
check_raises("deleted network", function() own:get_status() end, "invalid 'self'")

node:delete()
loop:delete()
print("done")
