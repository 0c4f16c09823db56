-- Script-override wrappers and class records, for tolua_hooks.lua (which
-- loads this file and passes it to_cpp, its spelling of script type names in
-- C++). The directives are documented in README.md beside this file.
--
-- A class's virtual methods are declared with `virtual` (pure ones with
-- `= 0`); the generator forgets both, so this file records them. A wrapper
-- declared with a body,
--     class Lua__X : public X {
--         Lua__X(...);              // one per constructor scripts get
--         ~Lua__X();                // optional: the `delete` entry
--         tolua_not_wrapped a, b;   // optional: virtuals left to X
--     };
-- becomes the C++ class Lua__X : public X, public ToluaBase (in X's
-- namespace) whose overrides of every virtual method of X and of its bound
-- bases ask the object's Lua instance first, with the base-call members
-- X__m. Its class table gets tolua__set_instance, the read-only
-- _signal_handler, one entry per base-call member, then what the body
-- declares. A wrapper with an empty body stays a name-only registration.
--
-- Bases declared in earlier packages are known through class records: the
-- generation of each package writes one (the file named by the environment
-- variable TOLUA_CLASS_RECORD) and reads those of the packages before it
-- (TOLUA_CLASS_RECORDS, separated by spaces). A record also lists the type
-- names the package uses, from which register_usertypes is generated.

local to_cpp = ...


local function trim(text)
	return (string.gsub(text, '^%s*(.-)%s*$', '%1'))
end

-- `virtual <declaration>;`: parsed here as the stock parser parses a
-- function (a pure one also takes the class's constructor away), and the
-- function is marked. Operators keep the stock parse and are not wrapped.
local function parse_virtual(s)
	local b, e, decl, args, const, pure = string.find(s,
		'^%s*virtual%s+([^%(\n]+)%s*(%b())%s*(c?o?n?s?t?)%s*(=?%s*0?)%s*;%s*')
	if not b or string.find(decl, '%f[%w_]operator%f[^%w_]') then
		return nil
	end
	_curr_code = string.sub(s, b, e)
	local is_pure = string.find(pure, '0') ~= nil
	if is_pure and classContainer.curr.flags then
		classContainer.curr.flags.pure_virtual = true
	end
	local f = Function(decl, args, const)
	if f then
		f.engine_virtual = { pure = is_pure, decl = trim(decl), args = args, const = const }
	end
	return string.sub(s, e + 1)
end

-- The wrapper whose body is being parsed: { name, base, not_wrapped }.
local parsing_wrapper = nil

local function read_not_wrapped(body)
	local names = {}
	for list in string.gmatch(body, 'tolua_not_wrapped%s+([^;]*);') do
		for name in string.gmatch(list, '[%w_]+') do
			names[name] = true
		end
	end
	return names
end

-- A wrapper directive is read with the body (Class below); when the parser
-- meets it, it is only checked to stand in a wrapper's body and skipped.
local function skip_wrapper_directive(s, directive, pattern)
	local b, e = string.find(s, '^%s*' .. directive .. pattern)
	if not b then
		return nil
	end
	-- Inside a namespace the parser names the class with its namespace.
	local class_name = string.match(classContainer.curr.name, '([%w_]+)$')
	if not parsing_wrapper or class_name ~= parsing_wrapper.name then
		error('#' .. directive .. ' outside the body of a Lua__ wrapper class')
	end
	return string.sub(s, e + 1)
end

-- `tolua_not_wrapped a, b;`
local function parse_not_wrapped(s)
	return skip_wrapper_directive(s, 'tolua_not_wrapped', '%s+[^;]*;')
end

-- `tolua_override m = function;` in a wrapper's body: once the instance's
-- Lua method m and the instance are on the stack, the override returns
-- function(lua_state, m's arguments...), which pushes the arguments, calls,
-- reads the results and leaves the stack as it was before the lookup (for
-- an override whose arguments or results the generated one cannot carry).
local function read_overrides(body)
	local functions = {}
	for name, cfunction in string.gmatch(body, 'tolua_override%s+([%w_]+)%s*=%s*([%w_:]+)%s*;') do
		functions[name] = cfunction
	end
	return functions
end

local function parse_override(s)
	return skip_wrapper_directive(s, 'tolua_override', '%s+[%w_]+%s*=%s*[%w_:]+%s*;')
end

-- `tolua_plain_answer m = value;` in a wrapper's body: m is a C++ virtual
-- method of X taking no arguments, const, not bound, whose answer depends
-- on the object's exact class (a promise that none of X's methods is
-- changed). While the Lua instance overrides no wrapped method, the wrapper
-- is X as it stands and answers value, what X itself answers; otherwise
-- X::m.
local function read_plain_answers(body)
	local answers = {}
	for name, value in string.gmatch(body, 'tolua_plain_answer%s+([%w_]+)%s*=%s*([%w_:]+)%s*;') do
		table.insert(answers, { name = name, value = value })
	end
	return answers
end

local function parse_plain_answer(s)
	return skip_wrapper_directive(s, 'tolua_plain_answer', '%s+[%w_]+%s*=%s*[%w_:]+%s*;')
end

-- Class records: type -> { base = type, methods = { method, ... } }, the
-- methods being the class's own virtual ones in declaration order. A method:
-- name, pure, owner (the declaring class), decl/args/const (its declaration
-- as written, for the base-call entries), key (name and parameter types),
-- ret (C++ result type), read (how the result is read from Lua, nil for
-- void), params ({ cpp, name, push }), and unsupported (why it cannot be
-- wrapped) when it cannot.
local class_records = {}

local function merge_record(type, record)
	local known = class_records[type]
	if known and (record.base == nil or record.base == '') then
		record.base = known.base
	end
	if known and table.getn(record.methods) == 0 then
		record.methods = known.methods
	end
	class_records[type] = record
end

local function read_records()
	for path in string.gmatch(os.getenv('TOLUA_CLASS_RECORDS') or '', '[^%s]+') do
		local chunk, message = loadfile(path)
		if not chunk then
			error('#cannot read class record ' .. path .. ': ' .. message)
		end
		for type, record in pairs(chunk()) do
			merge_record(type, record)
		end
	end
end
read_records()

-- Whether the type has a class table or a type name of its own: a class
-- of this package or of an earlier one, or a type this package names.
local function is_bound(type)
	return _usertype[type] or _global_classes[type] or class_records[type]
end

-- The C++ spelling of a declaration's type (a parameter or a result).
local function cpp_type(d)
	local mod = trim(string.gsub(d.mod or '', '%f[%w_]tolua_[%w_]*', ''))
	local text = d.type
	if mod ~= '' then
		text = mod .. ' ' .. text
	end
	return to_cpp(text) .. (d.ptr or '') .. (d.ret or '')
end

local function iref_class(type)
	return string.match(type, '^%s*c?o?n?s?t?%s*IRef%s*<%s*(.-)%s*>%s*$')
end

local function push_light(name)
	return 'if (' .. name .. ') lua_pushlightuserdata(tolua_S,(void*)' .. name .. '); else lua_pushnil(tolua_S);'
end

-- How an argument reaches the Lua override; nil and the reason when it
-- cannot.
local function push_code(a)
	local name, ptr, ref = a.name, a.ptr or '', a.ret or ''
	local kind = isbasic(a.type)
	local class = iref_class(a.type)
	if kind and (ref == '*' or ptr == '*') or kind == 'userdata' then
		return push_light(name)
	elseif class then
		return 'lua_push_iref(tolua_S,' .. name .. ',"' .. class .. '");'
	elseif kind == 'number' then
		return 'lua_pushnumber(tolua_S,(lua_Number)' .. name .. ');'
	elseif kind == 'boolean' then
		return 'lua_pushboolean(tolua_S,' .. name .. ');'
	elseif kind == 'String' then
		return 'lua_push_text(tolua_S,' .. name .. ');'
	elseif kind == 'Variant' then
		return 'lua_push_variant(tolua_S,' .. name .. ');'
	elseif kind == 'string' then
		return 'if (' .. name .. ') lua_pushstring(tolua_S,' .. name .. '); else lua_pushnil(tolua_S);'
	elseif kind then
		return nil, 'a parameter of type ' .. a.type
	end
	local plain = string.gsub(a.type, '^const%s+', '')
	local push = 'lua_push_usertype<' .. to_cpp(plain) .. ' >(tolua_S,'
	-- An object passed by address is lent for the call only.
	local lend = 'LuaLentArgument<' .. to_cpp(plain) .. ' > lent_' .. name .. '(tolua_S,(void*)'
	if ptr == '*' and ref == '' then
		if not is_bound(plain) then
			return push_light(name)
		end
		return lend .. name .. ',"' .. a.type .. '");'
	elseif not is_bound(plain) or ref ~= '' then
		return nil, 'a parameter of type ' .. cpp_type(a)
	elseif ptr == '&' then
		return lend .. '&' .. name .. ',"' .. a.type .. '");'
	end
	return push .. '(void*)memnew(' .. to_cpp(plain) .. '(' .. name .. ')),"' .. plain
		.. '"); lua_register_gc_top(tolua_S);'
end

-- An object result by value or by const reference of a bound class: the
-- class's name, else nil.
local function object_result_class(f)
	local ptr, ref = f.ptr or '', f.ret or ''
	local plain = string.gsub(f.type, '^const%s+', '')
	if isbasic(f.type) or iref_class(f.type) or not is_bound(plain) or ref ~= '' then
		return nil
	end
	local is_const = string.find((f.mod or '') .. ' ' .. f.type, '%f[%w_]const%f[^%w_]') ~= nil
	if ptr == '' or (ptr == '&' and is_const) then
		return plain
	end
	return nil
end

-- How the result is read from Lua (at tolua_top); nil for void, or nil and
-- the reason when it cannot be. An object result is read by the rule of
-- object_result_code instead.
local function read_code(f)
	local ptr, ref = f.ptr or '', f.ret or ''
	if (f.type == '' or f.type == 'void') and ptr == '' then
		return nil
	end
	local kind = isbasic(f.type)
	if object_result_class(f) then
		return 'object'
	elseif ref ~= '' or ptr == '&' then
		return nil, 'a reference result'
	elseif iref_class(f.type) then
		return 'lua_to_iref(tolua_S,tolua_top,0)'
	elseif kind == 'number' then
		return 'lua_tonumber_typed(tolua_S,tolua_top,0)'
	elseif kind == 'boolean' then
		return 'lua_toboolean(tolua_S,tolua_top)!=0'
	elseif kind == 'String' then
		return 'lua_to_text(tolua_S,tolua_top)'
	elseif kind == 'Variant' then
		return 'lua_to_variant(tolua_S,tolua_top)'
	elseif kind == 'userdata' then
		return 'tolua_touserdata(tolua_S,tolua_top,0)'
	elseif kind then
		return nil, 'a result of type ' .. f.type
	end
	local plain = string.gsub(f.type, '^const%s+', '')
	if not is_bound(plain) then
		return nil, 'a result of type ' .. cpp_type(f)
	end
	return '(' .. cpp_type(f) .. ')tolua_override_usertype(tolua_S,tolua_top,"' .. f.type .. '")'
end

local function method_record(f, owner)
	local v = f.engine_virtual
	local m = {
		name = f.name, pure = v.pure, owner = owner,
		decl = v.decl, args = v.args, const = v.const,
		ret = cpp_type(f), params = {},
	}
	local types = {}
	if f.args[1] and f.args[1].type ~= 'void' then
		for i = 1, f.args.n do
			local a = f.args[i]
			local push, reason = push_code(a)
			m.unsupported = m.unsupported or reason
			m.params[i] = { cpp = cpp_type(a) .. ' ' .. a.name, name = a.name, push = push }
			types[i] = cpp_type(a)
		end
	end
	local read, reason = read_code(f)
	m.read = read
	m.object_class = object_result_class(f)
	m.held = m.object_class and (f.ptr or '') == '&'
	m.unsupported = m.unsupported or reason
	m.key = f.name .. '(' .. table.concat(types, ',') .. ')' .. v.const
	return m
end

-- The classes of this package, recorded once their types are resolved.
local function record_package_classes(container)
	for i = 1, container.n do
		local c = container[i]
		if c.classtype == 'class' then
			local record = { base = c.btype, methods = {} }
			for j = 1, c.n do
				if c[j].engine_virtual then
					table.insert(record.methods, method_record(c[j], c.type))
				end
			end
			merge_record(c.type, record)
			record_package_classes(c)
		elseif c.classtype == 'module' or c.classtype == 'namespace' then
			record_package_classes(c)
		end
	end
end

local function serialize(value, indent)
	if type(value) == 'string' then
		return string.format('%q', value)
	elseif type(value) ~= 'table' then
		return tostring(value)
	end
	local keys = {}
	for k in pairs(value) do
		table.insert(keys, k)
	end
	table.sort(keys, function(a, b)
		if type(a) == type(b) then return a < b end
		return type(a) == 'number'
	end)
	local lines = {}
	for _, k in ipairs(keys) do
		local key = type(k) == 'number' and '' or '[' .. string.format('%q', k) .. '] = '
		table.insert(lines, indent .. '\t' .. key .. serialize(value[k], indent .. '\t') .. ',')
	end
	return '{\n' .. table.concat(lines, '\n') .. '\n' .. indent .. '}'
end

local function write_record(package)
	local path = os.getenv('TOLUA_CLASS_RECORD')
	if not path or path == '' then
		return
	end
	local own = {}
	local function collect(container)
		for i = 1, container.n do
			local c = container[i]
			if c.classtype == 'class' then
				own[c.type] = class_records[c.type]
				collect(c)
			elseif c.classtype == 'module' or c.classtype == 'namespace' then
				collect(c)
			end
		end
	end
	collect(package)
	local file = io.open(path, 'w')
	if not file then
		error('#cannot write class record ' .. path)
	end
	file:write('-- Class record of the binding package ' .. package.name .. '\nreturn ' .. serialize(own, '') .. '\n')
	file:close()
end

-- The methods X__m that call X's own implementation: X's own non-pure
-- virtual methods that the wrapper wraps.
local function base_call_methods(methods, not_wrapped)
	local result = {}
	for _, m in ipairs(methods) do
		if not m.pure and not not_wrapped[m.name] and m.name ~= 'new' and m.name ~= 'delete' then
			table.insert(result, m)
		end
	end
	return result
end

local function short_name(type)
	return string.match(type, '([%w_]+)$')
end

-- X's own virtual methods as the parser has them so far (their
-- declarations as written), from this package or from a record.
local function parsed_own_methods(base)
	local type = findtype(base) or base
	local class = _global_classes[type]
	local methods = {}
	if class then
		for i = 1, class.n do
			local f = class[i]
			if f.engine_virtual then
				local v = f.engine_virtual
				table.insert(methods, { name = f.name, pure = v.pure, decl = v.decl, args = v.args, const = v.const })
			end
		end
	end
	if table.getn(methods) == 0 and class_records[type] then
		methods = class_records[type].methods
	end
	return methods, type
end

-- The members every wrapper class table starts with.
local function wrapper_declarations(wrapper)
	local lines = {
		'void tolua__set_instance(_lstate L, lua_Object p_instance);',
		'tolua_readonly LuaSignalHandler* _signal_handler;',
	}
	local methods, type = parsed_own_methods(wrapper.base)
	local prefix = short_name(type) .. '__'
	for _, m in ipairs(base_call_methods(methods, wrapper.not_wrapped)) do
		local decl = string.gsub(m.decl, '([%w_]+)$', prefix .. '%1')
		table.insert(lines, decl .. m.args .. ' ' .. m.const .. ';')
	end
	return table.concat(lines, '\n') .. '\n'
end

local stock_Class = Class
function Class(n, p, b)
	local base = p and p[1]
	if not string.find(n, '^Lua__') or not base or not string.find(b, '[^%s{}]') then
		return stock_Class(n, p, b)
	end
	local wrapper = { name = n, base = base, not_wrapped = read_not_wrapped(b), overrides = read_overrides(b),
		plain_answers = read_plain_answers(b) }
	local previous = parsing_wrapper
	parsing_wrapper = wrapper
	stock_Class(n, p, '{\n' .. wrapper_declarations(wrapper) .. string.sub(b, 2))
	parsing_wrapper = previous
	_global_classes[getnamespace(classContainer.curr) .. n].wrapper = wrapper
end

-- Every virtual method of the class type and of its bound bases, the most
-- derived declaration of each.
local function wrapped_methods(type, not_wrapped, wrapper_type)
	local methods, seen, known = {}, {}, {}
	local visited = {}
	while type and type ~= '' and class_records[type] and not visited[type] do
		visited[type] = true
		for _, m in ipairs(class_records[type].methods) do
			known[m.name] = true
			if m.name ~= 'new' and m.name ~= 'delete' and not seen[m.key] then
				seen[m.key] = true
				if not not_wrapped[m.name] then
					table.insert(methods, m)
				end
			end
		end
		type = class_records[type].base
	end
	for name in pairs(not_wrapped) do
		if not known[name] then
			error('#' .. wrapper_type .. ': tolua_not_wrapped names ' .. name .. ', which is no virtual method of its class')
		end
	end
	return methods
end

local function parameter_list(params, field)
	local list = {}
	for i, p in ipairs(params) do
		list[i] = p[field]
	end
	return table.concat(list, ', ')
end

-- The member of the wrapper that holds an override's object result given
-- by const reference (its copy of the script's value, or the default): the
-- reference stays valid after Lua lets the value go. Const methods write it
-- too.
local function held_result_name(m, index)
	return 'tolua_held_' .. m.name .. '_' .. index
end

-- Where the wrapper remembers, per object, where the method's override is.
local function slot_name(index)
	return 'tolua_override_slots[' .. (index - 1) .. ']'
end

-- The fall-back of an override when the instance has no Lua method.
local function fallback_code(m, base_cpp, index)
	if m.pure and m.held then
		local held = held_result_name(m, index)
		return { '\t\ttolua_pure_virtual(*this, "' .. to_cpp(m.owner) .. '::' .. m.name .. '");',
			'\t\t' .. held .. ' = tolua_zero_value<' .. to_cpp(m.object_class) .. ' >();', '\t\treturn ' .. held .. ';' }
	elseif m.pure then
		return { '\t\ttolua_pure_virtual(*this, "' .. to_cpp(m.owner) .. '::' .. m.name .. '");',
			'\t\treturn tolua_zero_value<' .. m.ret .. ' >();' }
	end
	return { '\t\treturn ' .. base_cpp .. '::' .. m.name .. '(' .. parameter_list(m.params, 'name') .. ');' }
end

-- An object result: a copy of a value of the class that the script returned;
-- nil or a value of another class gets the class's own operation instead (the
-- fall-back that follows), or for a pure method a default value. Never a
-- reference to nothing.
local function object_result_code(m, nargs, index)
	local class = to_cpp(m.object_class)
	local out = { '\t\t\tlua_override_call(tolua_S,' .. nargs .. ',1);',
		'\t\t\tint tolua_top = lua_gettop(tolua_S);',
		'\t\t\tconst ' .. class .. ' *tolua_given = (const ' .. class .. ' *)tolua_override_usertype(tolua_S,tolua_top,"const '
			.. m.object_class .. '");' }
	local result = 'tolua_ret'
	if m.held then
		result = held_result_name(m, index)
		table.insert(out, '\t\t\t' .. result .. ' = tolua_given ? ' .. class .. '(*tolua_given) : tolua_zero_value<' .. class .. ' >();')
	else
		table.insert(out, '\t\t\t' .. class .. ' tolua_ret = tolua_given ? ' .. class .. '(*tolua_given) : tolua_zero_value<' .. class .. ' >();')
	end
	table.insert(out, '\t\t\tlua_pop(tolua_S,1);')
	if m.pure then
		table.insert(out, '\t\t\treturn ' .. result .. ';')
	else
		table.insert(out, '\t\t\tif (tolua_given)')
		table.insert(out, '\t\t\t\treturn ' .. result .. ';')
	end
	return out
end

-- Where the override of a method that has a class method to fall back on
-- does its work once the object may override something: a member of its
-- own, out of line (see fast_path_code).
local function lua_part_name(m)
	return 'tolua_lua_' .. m.name
end

-- The first line of the function that looks for the method's Lua override:
-- the override itself for a pure method, else its out-of-line part.
local function override_head(m)
	local const = m.const ~= '' and ' const' or ''
	local params = '(' .. parameter_list(m.params, 'cpp') .. ')' .. const
	if m.pure then
		return '\t' .. m.ret .. ' ' .. m.name .. params .. ' override {'
	end
	return '\t[[gnu::noinline]] ' .. m.ret .. ' ' .. lua_part_name(m) .. params .. ' {'
end

-- The override of a method with a class method: an object that overrides
-- nothing runs the class's method after one comparison, inline, and one
-- that overrides others but not this one after a test of the method's
-- slot. All the rest is the out-of-line part, so that this path saves no
-- registers and sets up no frame: an engine step makes dozens of these
-- calls per object.
local function fast_path_code(m, base_cpp, index)
	local const = m.const ~= '' and ' const' or ''
	local args = parameter_list(m.params, 'name')
	return table.concat({ '\t' .. m.ret .. ' ' .. m.name .. '(' .. parameter_list(m.params, 'cpp') .. ')' .. const .. ' override {',
		'\t\tif (overrides_none_now() || answers_none(' .. slot_name(index) .. '))',
		'\t\t\treturn ' .. base_cpp .. '::' .. m.name .. '(' .. args .. ');',
		'\t\treturn ' .. lua_part_name(m) .. '(' .. args .. ');', '\t}' }, '\n')
end

local function handwritten_override_code(m, base_cpp, cfunction, index)
	local args = parameter_list(m.params, 'name')
	local out = { override_head(m),
		'\t\tif (push_instance_method(*this, "' .. m.name .. '", ' .. slot_name(index) .. '))',
		'\t\t\treturn ' .. cfunction .. '(lua_state' .. (args ~= '' and ', ' .. args or '') .. ');' }
	for _, line in ipairs(fallback_code(m, base_cpp, index)) do
		table.insert(out, line)
	end
	table.insert(out, '\t}')
	return table.concat(out, '\n')
end

local function override_code(m, base_cpp, wrapper_type, overrides, index)
	if overrides[m.name] then
		return handwritten_override_code(m, base_cpp, overrides[m.name], index)
	end
	if m.unsupported then
		error('#' .. wrapper_type .. ': ' .. m.owner .. '::' .. m.name .. ' has ' .. m.unsupported
			.. ', which a Lua override cannot take; list it in tolua_not_wrapped')
	end
	local out = { override_head(m),
		'\t\tif (push_instance_method(*this, "' .. m.name .. '", ' .. slot_name(index) .. ')) {',
		'\t\t\tlua_State *tolua_S = lua_state;' }
	for _, p in ipairs(m.params) do
		table.insert(out, '\t\t\t' .. p.push)
	end
	local nargs = table.getn(m.params) + 1
	if m.object_class then
		for _, line in ipairs(object_result_code(m, nargs, index)) do
			table.insert(out, line)
		end
	elseif m.read then
		table.insert(out, '\t\t\tlua_override_call(tolua_S,' .. nargs .. ',1);')
		table.insert(out, '\t\t\tint tolua_top = lua_gettop(tolua_S);')
		table.insert(out, '\t\t\t' .. m.ret .. ' tolua_ret = ' .. m.read .. ';')
		table.insert(out, '\t\t\tlua_settop(tolua_S,tolua_top-1);')
		table.insert(out, '\t\t\treturn tolua_ret;')
	else
		table.insert(out, '\t\t\tlua_override_call(tolua_S,' .. nargs .. ',0);')
		table.insert(out, '\t\t\treturn;')
	end
	table.insert(out, '\t\t}')
	for _, line in ipairs(fallback_code(m, base_cpp, index)) do
		table.insert(out, line)
	end
	table.insert(out, '\t}')
	return table.concat(out, '\n')
end

local function base_call_code(m, base_cpp, prefix)
	local const = m.const ~= '' and ' const' or ''
	return '\t' .. m.ret .. ' ' .. prefix .. m.name .. '(' .. parameter_list(m.params, 'cpp') .. ')' .. const
		.. ' { return ' .. base_cpp .. '::' .. m.name .. '(' .. parameter_list(m.params, 'name') .. '); }'
end

local function plain_answer_code(answer, base_cpp)
	local base_call = base_cpp .. '::' .. answer.name .. '()'
	return table.concat({ '\tauto ' .. answer.name .. '() const -> decltype(' .. base_call .. ') override {',
		'\t\tif (overrides_any())', '\t\t\treturn ' .. base_call .. ';', '\t\treturn ' .. answer.value .. ';', '\t}' }, '\n')
end

local function method_names_code(methods)
	local names = {}
	for i, m in ipairs(methods) do
		names[i] = '"' .. m.name .. '"'
	end
	if not names[1] then
		names[1] = 'nullptr'
	end
	return '\tstatic constexpr const char *tolua_override_names[] = { ' .. table.concat(names, ', ') .. ' };'
end

local function constructor_code(f, name, base_cpp, slot_count)
	local params, names = {}, {}
	if f.args[1] and f.args[1].type ~= 'void' then
		for i = 1, f.args.n do
			params[i] = cpp_type(f.args[i]) .. ' ' .. f.args[i].name
			names[i] = f.args[i].name
		end
	end
	return '\t' .. name .. '(' .. table.concat(params, ', ') .. ') :\n\t\t\t' .. base_cpp .. '('
		.. table.concat(names, ', ') .. '), ToluaBase(&tolua__push_self, tolua_override_slots, tolua_override_names, ' .. slot_count .. ') {}'
end

local function wrapper_class_code(class)
	local wrapper = class.wrapper
	local base_type = class.btype
	local base_cpp = to_cpp(base_type)
	local out = {}
	local namespaces = {}
	for ns in string.gmatch(getnamespace(class.parent), '([%w_]+)::') do
		table.insert(namespaces, ns)
		table.insert(out, 'namespace ' .. ns .. ' {')
	end
	local name = wrapper.name
	table.insert(out, 'class ' .. name .. ' : public ' .. base_cpp .. ', public ToluaBase {')
	table.insert(out, '\tstatic void tolua__push_self(lua_State *L, ToluaBase *p_base, bool p_boxed) {')
	table.insert(out, '\t\ttolua_push_wrapper<' .. name .. '>(L, p_base, p_boxed, "' .. class.type .. '");')
	table.insert(out, '\t}')
	local methods = wrapped_methods(base_type, wrapper.not_wrapped, class.type)
	local slot_count = table.getn(methods)
	table.insert(out, '\tmutable LuaOverrideWatch::Slot tolua_override_slots[' .. math.max(slot_count, 1) .. '];')
	table.insert(out, method_names_code(methods))
	table.insert(out, '\npublic:')
	for i = 1, class.n do
		if class[i].name == 'new' and getmetatable(class[i]) == classFunction then
			table.insert(out, constructor_code(class[i], name, base_cpp, slot_count))
		end
	end
	table.insert(out, '\t~' .. name .. '() { release_instance(); }')
	for index, m in ipairs(methods) do
		if m.held and (m.pure or not wrapper.overrides[m.name]) then
			table.insert(out, '\tmutable ' .. to_cpp(m.object_class) .. ' ' .. held_result_name(m, index) .. ';')
		end
		table.insert(out, override_code(m, base_cpp, class.type, wrapper.overrides, index))
		if not m.pure then
			table.insert(out, fast_path_code(m, base_cpp, index))
		end
	end
	for _, answer in ipairs(wrapper.plain_answers) do
		table.insert(out, plain_answer_code(answer, base_cpp))
	end
	local prefix = short_name(base_type) .. '__'
	local own = class_records[base_type] and class_records[base_type].methods or {}
	for _, m in ipairs(base_call_methods(own, wrapper.not_wrapped)) do
		table.insert(out, base_call_code(m, base_cpp, prefix))
	end
	table.insert(out, '};')
	for i = table.getn(namespaces), 1, -1 do
		table.insert(out, '} // namespace ' .. namespaces[i])
	end
	output(table.concat(out, '\n') .. '\n')
end

local function output_wrapper_classes(container)
	for i = 1, container.n do
		local c = container[i]
		if c.classtype == 'class' and c.wrapper then
			wrapper_class_code(c)
		elseif c.classtype == 'module' or c.classtype == 'namespace' then
			output_wrapper_classes(c)
		end
	end
end

return {
	parse_virtual = parse_virtual,
	parse_not_wrapped = parse_not_wrapped,
	parse_override = parse_override,
	parse_plain_answer = parse_plain_answer,
	record_package_classes = record_package_classes,
	output_wrapper_classes = output_wrapper_classes,
	write_record = write_record,
}
