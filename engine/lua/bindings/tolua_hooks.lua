-- The engine's hook file for tolua++5.1 (passed with -L by
-- scripts/tolua_generate.sh; it runs before the package is parsed). It keeps
-- the generator's stock output, checks and messages, and adapts them to the
-- engine's script binding rules:
--
-- * String, Variant and IRef<T> are basic types: they are checked, read and
--   pushed by tolua_isString/tolua_toString/tolua_pushString, the Variant
--   trio and, for IRef<T>, a trio named after T whose push passes T's name
--   to lua_push_iref. A basic type passed by reference is pushed back as an
--   extra result, as the generator does for numbers.
-- * Every object push goes through lua_push_usertype<T>: an engine object
--   (a class derived from IObj) crosses as the one userdata of its reference
--   box, any other object as tolua pushes it.
-- * A Lua number reaches a typed slot through lua_tonumber_typed, whose
--   conversion to integer types truncates as lua_number_to_integer does.
-- * `delete` detaches the userdata before it frees the object (or, for an
--   engine object, releases the box's reference), so the userdata reads as
--   null afterwards; a collector never frees an engine object. An object
--   passed by value or reference that reads as null fails its check as nil
--   does.
-- * Every class with members of its own gets a collector, unless the
--   registration manifest lists it with "[no collector]".
-- * `tolua_handwritten <Lua name> = <C function>;` puts a hand-written
--   binding in the slot that a generated member of that name would take, so
--   overloads registered after it fall back to it.
-- * A literal enumerator value written as `value@NAME` is registered as that
--   number, also inside a namespace.
-- * The package's entries are registered by tolua_<package>_register, which
--   the binding package calls in its order; tolua_<package>_open wraps it for
--   a package opened on its own. The output ends with a marker line that the
--   build step checks.

local hook_dir = string.match(flags['L'], '^(.*)[/\\]') or '.'

-- Classes that the registration manifest lists without a collector.
local function read_classes_without_collector()
	local result = {}
	local file = io.open(hook_dir .. '/registration_order.txt', 'r')
	if not file then
		error('#cannot read ' .. hook_dir .. '/registration_order.txt')
	end
	for line in file:lines() do
		local type = string.match(line, '^class%s+(.-)%s*%[no collector%]%s*$')
		if type then
			result[string.gsub(type, '%s*:.*$', '')] = true
		end
	end
	file:close()
	return result
end
local classes_without_collector = read_classes_without_collector()

-- Script type names whose C++ spelling differs.
local cpp_spelling = {
	['String::CharType'] = 'CharType',
}

-- C++ text for generated code: script type names in their C++ spelling, and
-- the generator's _userdata as void*. Quoted names stay as they are.
local function to_cpp(text)
	for name, spelling in pairs(cpp_spelling) do
		local pattern = string.gsub(name, '%p', '%%%0')
		text = string.gsub(text, '^' .. pattern, spelling)
		text = string.gsub(text, '([^%w_"])' .. pattern, '%1' .. spelling)
	end
	return (string.gsub(text, '%f[%w_]_userdata%f[^%w_]', 'void*'))
end

---------------------------------------------------------------------------
-- Basic types of the engine

_basic['String'] = 'String'
_basic_ctype['String'] = 'String'
_basic['Variant'] = 'Variant'
_basic_ctype['Variant'] = 'Variant'

-- IRef<T> kinds met while parsing: kind name -> T.
local iref_kinds = {}

local stock_isbasic = isbasic
function isbasic(type)
	local _, resolved = applytypedef('', gsub(type, 'const ', ''))
	local class = string.match(resolved, '^%s*IRef%s*<%s*(.-)%s*>%s*$')
	if class then
		local kind = 'IRef_' .. clean_template(class)
		iref_kinds[kind] = class
		return kind, 'IRef<IObj>'
	end
	return stock_isbasic(type)
end

---------------------------------------------------------------------------
-- Pushes and declarations

function get_push_function(type)
	if not type then
		return 'tolua_pushusertype'
	end
	return 'lua_push_usertype<' .. to_cpp(gsub(type, '^%s*const%s+', '')) .. ' >'
end

local stock_builddeclaration = classDeclaration.builddeclaration
function classDeclaration:builddeclaration(narg, cplusplus)
	return to_cpp(stock_builddeclaration(self, narg, cplusplus))
end

-- An object passed by value or reference (an argument, or a value assigned
-- to a variable) must not be a deleted object, whose userdata reads as null:
-- the check fails as for nil.
local stock_outchecktype = classDeclaration.outchecktype
function classDeclaration:outchecktype(narg)
	local check = stock_outchecktype(self, narg)
	if self.dim == '' and (self.ptr == '' or self.ptr == '&') and not isbasic(self.type) then
		check = '(' .. check .. ' || lua_is_deleted_object(tolua_S,' .. narg .. ',&tolua_err))'
	end
	return check
end

-- Rewrites of the stock output, applied to every fragment.
local in_delete = false

local function rewrite(text)
	text = string.gsub(text, '%f[%w_]tolua_tonumber%f[^%w_]', 'lua_tonumber_typed')
	text = string.gsub(text, 'tolua_register_gc%(tolua_S,lua_gettop%(tolua_S%)%);', 'lua_register_gc_top(tolua_S);')
	if in_delete then
		text = string.gsub(text, 'Mtolua_delete%(self%);', 'lua_delete_usertype(tolua_S,self);')
	end
	return text
end

local stock_output = output
function output(...)
	local parts = {}
	for i = 1, arg.n do
		parts[i] = rewrite(arg[i])
	end
	stock_output(unpack(parts, 1, arg.n))
end

local stock_function_supcode = classFunction.supcode
function classFunction:supcode(local_constructor)
	in_delete = self.name == 'delete' and self:inclass() ~= nil
	stock_function_supcode(self, local_constructor)
	in_delete = false
end

function classEnumerate:register(pre)
	if not self:check_public_access() then
		return
	end
	pre = pre or ''
	local nspace = getnamespace(classContainer.curr)
	for i = 1, self.n do
		if self.lnames[i] and self.lnames[i] ~= '' then
			local value = self[i]
			if not tonumber(value) then
				value = nspace .. value
			end
			output(pre .. 'tolua_constant(tolua_S,"' .. self.lnames[i] .. '",' .. value .. ');')
		end
	end
end

---------------------------------------------------------------------------
-- Collectors

local function has_own_members(class)
	for i = 1, class.n do
		if class[i].classtype ~= 'class' then
			return true
		end
	end
	return false
end

local function collect_classes(container, collect)
	local found = false
	for i = 1, container.n do
		local feature = container[i]
		if feature.classtype == 'class' then
			if has_own_members(feature) and not classes_without_collector[feature.type]
					and not feature.flags.protected_destructor then
				collect[feature.type] = 'tolua_collect_' .. clean_template(feature.type)
				found = true
			end
			found = collect_classes(feature, collect) or found
		elseif feature.classtype == 'module' or feature.classtype == 'namespace' then
			found = collect_classes(feature, collect) or found
		end
	end
	return found
end

function classPackage:requirecollection(collect)
	return collect_classes(self, collect)
end

---------------------------------------------------------------------------
-- Hand-written bindings: tolua_handwritten <Lua name> = <C function>;

classHandWritten = {}
classHandWritten.__index = classHandWritten
setmetatable(classHandWritten, classFeature)

function classHandWritten:supcode()
	output('/* hand-written: ' .. self.lname .. ' */')
	output('static int ' .. self.cname .. '(lua_State* tolua_S)')
	output('{')
	output(' return ' .. self.cfunction .. '(tolua_S);')
	output('}')
	output('\n')
end

function classHandWritten:register(pre)
	output(pre .. 'tolua_function(tolua_S,"' .. self.lname .. '",' .. self.cname .. ');')
end

function classHandWritten:print(ident, close)
	print(ident .. 'HandWritten{ lname = \'' .. self.lname .. '\', cfunction = \'' .. self.cfunction .. '\' }' .. close)
end

function parser_hook(s)
	local b, e, lname, cfunction = string.find(s, '^%s*tolua_handwritten%s+([%w_%.]+)%s*=%s*([%w_:]+)%s*;')
	if not b then
		return nil
	end
	local t = setmetatable({ name = lname, lname = lname, cfunction = cfunction }, classHandWritten)
	append(t)
	t.cname = t:cfuncname('tolua') .. t.parent:overload(lname)
	return string.sub(s, e + 1)
end

---------------------------------------------------------------------------
-- Output frame

function pre_output_hook(package)
	output('#include "lua/tolua_support.h"\n')
	local kinds = {}
	for kind in pairs(iref_kinds) do
		table.insert(kinds, kind)
	end
	table.sort(kinds)
	for _, kind in ipairs(kinds) do
		output('#define tolua_is' .. kind .. ' tolua_isIRef\n')
		output('#define tolua_to' .. kind .. ' tolua_toIRef\n')
		output('#define tolua_push' .. kind .. '(L, v) lua_push_iref(L, v, "' .. iref_kinds[kind] .. '")\n')
	end
	output('\n')
end

function classPackage:register(pre)
	pre = pre or ''
	push(self)
	output(pre .. '/* Registers the entries of the package in the current table */')
	output(pre .. 'void tolua_' .. self.name .. '_register (lua_State* tolua_S)')
	output(pre .. '{')
	for i = 1, self.n do
		self[i]:register(pre .. ' ')
	end
	output(pre .. '}')
	output('\n')
	output(pre .. '/* Open function */')
	output(pre .. 'TOLUA_API int tolua_' .. self.name .. '_open (lua_State* tolua_S)')
	output(pre .. '{')
	output(pre .. ' tolua_open(tolua_S);')
	output(pre .. ' tolua_reg_types(tolua_S);')
	output(pre .. ' tolua_module(tolua_S,NULL,', self:hasvar(), ');')
	output(pre .. ' tolua_beginmodule(tolua_S,NULL);')
	output(pre .. ' tolua_' .. self.name .. '_register(tolua_S);')
	output(pre .. ' tolua_endmodule(tolua_S);')
	output(pre .. ' return 1;')
	output(pre .. '}')
	output('\n')
	pop()
end

function post_output_hook(package)
	output('/* End of generated bindings: ' .. package.name .. ' */\n')
end
