-- The engine's hook file for tolua++5.1 (passed with -L by
-- scripts/tolua_generate.sh; it runs before the package is parsed). It keeps
-- the generator's stock output, checks and messages, and adapts them to the
-- engine's script binding rules: basic types, object pushes, number
-- conversion, `delete`, collectors and the package's frame. The wrappers
-- and class records are in tolua_wrappers.lua; every directive of the .pkg
-- files is documented in README.md beside this file.

local hook_dir = string.match(flags['L'], '^(.*)[/\\]') or '.'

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
	text = string.gsub(text, '%f[%w_]tolua_required%s*', '')
	text = string.gsub(text, '%f[%w_]tolua_handed_over%s*', '')
	text = string.gsub(text, '%f[%w_]tolua_kept%s*', '')
	text = string.gsub(text, '%f[%w_]_cstring%f[^%w_]', 'char*')
	text = string.gsub(text, '%f[%w_]_lstate%f[^%w_]', 'lua_State*')
	return (string.gsub(text, '%f[%w_]_userdata%f[^%w_]', 'void*'))
end

---------------------------------------------------------------------------
-- Basic types of the engine

_basic['String'] = 'String'
_basic_ctype['String'] = 'String'
_basic['Variant'] = 'Variant'
_basic_ctype['Variant'] = 'Variant'
-- The Error codes (their constants are the core package's) cross as
-- numbers in every package, and keep their type in C++ declarations.
_basic['Error'] = 'number'
-- A 16-bit text character crosses as a number (its low 16 bits).
_basic['CharType'] = 'number'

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

-- A text parameter marked `tolua_kept` (one the callee stores by pointer,
-- such as a block's description) is read as a process-long copy
-- (lua/lua_kept_text.h): a Lua string's bytes go with the string. A checked
-- user type argument without a default object is read from its userdata at
-- once (lua_usertype_object), as self is.
local stock_builddeclaration = classDeclaration.builddeclaration
function classDeclaration:builddeclaration(narg, cplusplus)
	local text = to_cpp(stock_builddeclaration(self, narg, cplusplus))
	text = string.gsub(text, '%f[%w_]tolua_tousertype%(tolua_S,(%d+),0%)', 'lua_usertype_object(tolua_S,%1)')
	if string.find(self.mod or '', '%f[%w_]tolua_kept%f[^%w_]') then
		text = string.gsub(text, '%f[%w_]tolua_tostring%(', 'lua_kept_text(')
	end
	return text
end

-- The check text is the failure condition. An object passed by value or
-- reference (an argument, or a value assigned to a variable) must not be a
-- deleted object, whose userdata reads as null:
-- the check fails as for nil. Where the stock check is tolua's nil and
-- user type checks, the three are one call (lua_is_object_argument,
-- lua/lua_method_dispatch.h), which answers a remembered live object
-- without calling any of them. A pointer parameter marked `tolua_required`
-- (a list, record or out-object the engine writes into) refuses nil with
-- the argument error for its slot, where tolua would pass a null pointer.
local stock_outchecktype = classDeclaration.outchecktype
function classDeclaration:outchecktype(narg)
	local check = stock_outchecktype(self, narg)
	if self.dim == '' and (self.ptr == '' or self.ptr == '&') and not isbasic(self.type) then
		local object_check = string.gsub(check, '^%(tolua_isvaluenil%(tolua_S,(%d+),&tolua_err%) || !tolua_isusertype%(tolua_S,%1,("[^"]*"),(%d),&tolua_err%)%)$',
			'!lua_is_object_argument(tolua_S,%1,%2,%3,&tolua_err)')
		if object_check ~= check then
			check = object_check
		else
			check = '(' .. check .. ' || lua_is_deleted_object(tolua_S,' .. narg .. ',&tolua_err))'
		end
	end
	if string.find(self.mod or '', '%f[%w_]tolua_required%f[^%w_]') then
		check = '(!lua_is_present(tolua_S,' .. narg .. ',"' .. self.type .. '",&tolua_err) || ' .. check .. ')'
	end
	return check
end

-- A pointer parameter of a method marked `tolua_handed_over` (a frame added
-- to a container, a range a widget is to own): once the call has returned
-- and the object says it kept the argument (lua_ownership_taken(self, arg),
-- lua/lua_ownership.h), a Lua-owned argument leaves Lua's collection.

local handing_function = nil -- the function whose code is being written

local function is_handed_over(declaration)
	return string.find(declaration.mod or '', '%f[%w_]tolua_handed_over%f[^%w_]') ~= nil
end

-- The stack slot of the argument `declaration` of f, counted as the
-- generator counts them (a class's self or class table first; a lua_State
-- parameter takes no slot).
local function argument_slot(f, declaration)
	local slot = f:inclass() and 2 or 1
	for i = 1, table.getn(f.args) do
		if f.args[i] == declaration then
			return slot
		end
		if isbasic(f.args[i].type) ~= 'state' then
			slot = slot + 1
		end
	end
	return nil
end

local handover_supcode = classFunction.supcode
function classFunction:supcode(local_constructor)
	handing_function = self
	handover_supcode(self, local_constructor)
	handing_function = nil
end

-- A const text reference is pushed back as tolua pushes every basic type
-- passed by reference; a Lua string argument that reads back as the same
-- bytes is pushed again itself instead of being made anew
-- (lua_push_string_argument, lua/lua_values.h).
local function push_text_argument(declaration)
	local f = handing_function
	if not f or declaration.ret ~= '&' or isbasic(declaration.type) ~= 'String'
			or not string.find(declaration.type, '^%s*const%s') then
		return nil
	end
	local slot = argument_slot(f, declaration)
	if not slot then
		return nil
	end
	output('   lua_push_string_argument(tolua_S,' .. slot .. ',' .. declaration.name .. ');')
	return 1
end

local stock_retvalue = classDeclaration.retvalue
function classDeclaration:retvalue()
	local results = push_text_argument(self) or stock_retvalue(self)
	if is_handed_over(self) then
		local f = handing_function
		local is_method = f and f:inclass() and f.name ~= 'new' and not string.find(f.mod or '', '^%s*static')
		if not is_method or self.ptr ~= '*' then
			error('#tolua_handed_over marks a pointer parameter of a method: ' .. self.name)
		end
		output('   lua_hand_over(tolua_S,' .. argument_slot(f, self) .. ',lua_ownership_taken(self,' .. self.name .. '));')
	end
	return results
end

-- Views: fields and array elements of user types are pushed by address into
-- their owner (lua/lua_views.h), so the view keeps the owner alive and is
-- detached with it. An array setter tests its value as a parameter of the
-- element type would be tested, and an array accessor checks that the owner
-- it holds still holds its address instead of trusting that address.

local field_view = nil -- the variable or array whose code is being written

-- The generator writes a line in fragments, over one or several output calls:
-- a push function name and then its arguments, a cast and then the read of
-- the accessor's address, the target of an assignment. These are rewritten
-- fragment by fragment, in place in parts.
local function rewrite_view_parts(parts, n)
	if not field_view then
		return
	end
	local array = field_view.is_array
	for i = 1, n do
		local part, following = parts[i], parts[i + 1] or ''
		if (part == 'tolua_pushusertype' or string.find(part, '^lua_push_usertype<'))
				and string.find(following, '^%(tolua_S,%(void%*%)&self%->') then
			parts[i] = 'lua_push_view'
			parts[i + 1] = '(tolua_S,' .. (array and '-1,' or '1,') .. string.sub(following, 10)
		elseif array and part == 'lua_touserdata(tolua_S,-1);' then
			parts[i] = 'lua_array_owner(tolua_S,"' .. field_view.name .. '");'
		elseif array and part == 'self->' .. field_view.name .. '[tolua_index]' then
			parts[i] = '{\n  tolua_Error tolua_err;\n  if (' .. field_view.check
				.. ')\n   tolua_error(tolua_S,"#vinvalid type in variable assignment.",&tolua_err);\n }\n ' .. part
		end
	end
end

-- The failure condition of an array element value in slot 3: the check of a
-- parameter of the element type, where a user type must be present.
local function array_element_check(array)
	if isbasic(array.type) then
		local element = setmetatable({}, { __index = array })
		element.dim = ''
		return classDeclaration.outchecktype(element, 3)
	end
	local name = '"' .. array.type .. '"'
	return '!lua_is_present(tolua_S,3,' .. name .. ',&tolua_err) || !tolua_isusertype(tolua_S,3,' .. name
		.. ',0,&tolua_err) || lua_is_deleted_object(tolua_S,3,&tolua_err)'
end

local stock_variable_supcode = classVariable.supcode
function classVariable:supcode()
	if not string.find(self.mod or '', 'static') then
		field_view = { name = self.name, is_array = false }
	end
	stock_variable_supcode(self)
	field_view = nil
end

local stock_array_supcode = classArray.supcode
function classArray:supcode()
	field_view = { name = self.name, is_array = true, check = array_element_check(self) }
	stock_array_supcode(self)
	field_view = nil
end

-- Rewrites of the stock output, applied to every fragment.
local in_delete = false
local in_constructor = false

-- A constructor pushes the object it has just made through the push made
-- for a brand-new object (lua_push_new_usertype, lua/tolua_support.h).
local function rewrite_constructor_push(parts, n)
	if not in_constructor then
		return
	end
	for i = 1, n - 1 do
		if string.find(parts[i], '^lua_push_usertype<') and string.find(parts[i + 1], '^%(tolua_S,%(void%*%)tolua_ret,') then
			parts[i] = 'lua_push_new_usertype' .. string.sub(parts[i], string.len('lua_push_usertype') + 1)
		end
	end
end

local function rewrite(text)
	text = string.gsub(text, '%f[%w_]tolua_tonumber%f[^%w_]', 'lua_tonumber_typed')
	-- A number read for a const reference parameter: a const cast result is
	-- meaningless (and warned about).
	text = string.gsub(text, '%(%(const ([%w_:]+)%)(%s*lua_tonumber_typed)', '((%1)%2')
	text = string.gsub(text, 'tolua_register_gc%(tolua_S,lua_gettop%(tolua_S%)%);', 'lua_register_gc_top(tolua_S);')
	-- An array's accessor holds its owner from the start (lua/lua_views.h).
	text = string.gsub(text, '%f[%w_]tolua_array%(tolua_S,', 'lua_array_variable(tolua_S,')
	if in_delete then
		text = string.gsub(text, 'Mtolua_delete%(self%);', 'lua_delete_usertype(tolua_S,self);')
	end
	return text
end

local stock_output = output
function output(...)
	local parts = { unpack(arg, 1, arg.n) }
	rewrite_view_parts(parts, arg.n)
	rewrite_constructor_push(parts, arg.n)
	for i = 1, arg.n do
		parts[i] = rewrite(parts[i])
	end
	stock_output(unpack(parts, 1, arg.n))
end

local stock_function_supcode = classFunction.supcode
function classFunction:supcode(local_constructor)
	in_delete = self.name == 'delete' and self:inclass() ~= nil
	in_constructor = self.name == 'new' and self:inclass() ~= nil
	stock_function_supcode(self, local_constructor)
	in_delete = false
	in_constructor = false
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
-- Bound-call dispatch (lua/lua_method_dispatch.h): the methods of a class
-- are registered as closures over the class's metatables and check their
-- self (an object, or the class table for a static function called with a
-- colon) against those first.

-- Wraps classFunction's method p_method: p_enter(f) runs before it and
-- p_leave() after it, so the output hooks below know which function the
-- generator is writing or registering.
local function around_class_function(p_method, p_enter, p_leave)
	local original = classFunction[p_method]
	classFunction[p_method] = function(self, ...)
		p_enter(self)
		original(self, ...)
		p_leave()
	end
end

-- The C++ type of the class whose method is being written or registered;
-- nil for anything else (a constructor has no self). A static function
-- counts: its self is the class table, and the generator drops `static`
-- from its declaration while writing it, before registering it.
local dispatch_class = nil

local function bound_method_class(f)
	if not f:inclass() or f.name == 'new' then
		return nil
	end
	return f.parent.type
end

-- Whether the function being written checked its self with a check that
-- keeps the self's object in its error record (a LuaMethodCheck), where its
-- read of self then finds it; and whether its checks may be skipped (an
-- operator called by its event with checked operands, below), when its read
-- of self must find it itself.
local self_kept = false
local checks_skippable = false

local function dispatch_rewrite(text)
	text = string.gsub(text, '^ tolua_Error tolua_err;$', ' LuaMethodCheck tolua_err;')
	checks_skippable = checks_skippable or string.find(text, 'lua_take_checked_operands', 1, true) ~= nil
	local const_checks, checks
	text, const_checks = string.gsub(text, '!tolua_isusertype%(tolua_S,1,("const [^"]*"),0,&tolua_err%)',
		'!lua_is_const_self(tolua_S,%1,&tolua_err)')
	text, checks = string.gsub(text, '!tolua_isusertype%(tolua_S,1,("[^"]*"),0,&tolua_err%)',
		'!lua_is_self(tolua_S,%1,&tolua_err)')
	self_kept = self_kept or (const_checks + checks > 0 and not checks_skippable)
	text = string.gsub(text, '!tolua_isusertable%(tolua_S,1,("[^"]*"),0,&tolua_err%)',
		'!lua_is_class_self(tolua_S,%1,&tolua_err)')
	return (string.gsub(text, 'tolua_function%(tolua_S,("[^"]*"),([%w_]+)%);',
		'lua_method(tolua_S,%1,%2);'))
end

-- Checks of every generated function (lua/lua_method_dispatch.h): user type
-- arguments by remembered metatable, and numbers, strings and the end of
-- the arguments without a call into tolua when they pass.
local function argument_rewrite(text)
	text = string.gsub(text, '%f[%w_]tolua_isusertype%(tolua_S,(%d+),("[^"]*"),(%d),&tolua_err%)',
		'lua_is_usertype_argument(tolua_S,%1,%2,%3,&tolua_err)')
	text = string.gsub(text, '%f[%w_]tolua_isnumber%(tolua_S,(%d+),(%d),&tolua_err%)',
		'lua_is_number_argument(tolua_S,%1,%2,&tolua_err)')
	text = string.gsub(text, '%f[%w_]tolua_is[sS]tring%(tolua_S,(%d+),(%d),&tolua_err%)',
		'lua_is_string_argument(tolua_S,%1,%2,&tolua_err)')
	return (string.gsub(text, '%f[%w_]tolua_isnoobj%(tolua_S,(%d+),&tolua_err%)', 'lua_is_noobj(tolua_S,%1,&tolua_err)'))
end

-- Whether the accessors of a bound object's variable are being written:
-- their self is read as a method's is.
local writing_field_accessors = false

local dispatch_output = output
function output(...)
	local parts = { ... }
	local count = select('#', ...)
	if dispatch_class then
		for i = 1, count do
			parts[i] = dispatch_rewrite(parts[i])
		end
	end
	-- The read of self comes as the function's name, then its arguments.
	if (dispatch_class or writing_field_accessors) and parts[1] == 'tolua_tousertype' and parts[2] == '(tolua_S,1,0);' then
		if self_kept then
			parts[1], parts[2] = 'tolua_err.self', ';'
		else
			parts[1], parts[2] = 'lua_self_object', '(tolua_S);'
		end
	end
	for i = 1, count do
		if type(parts[i]) == 'string' then
			parts[i] = argument_rewrite(parts[i])
		end
	end
	dispatch_output(unpack(parts, 1, count))
end

local function set_dispatch_class(f)
	dispatch_class = bound_method_class(f)
	self_kept, checks_skippable = false, false
end

local function clear_dispatch_class()
	dispatch_class = nil
	self_kept, checks_skippable = false, false
end

around_class_function('supcode', set_dispatch_class, clear_dispatch_class)
around_class_function('register', set_dispatch_class, clear_dispatch_class)

local field_accessors_supcode = classVariable.supcode
function classVariable:supcode()
	writing_field_accessors = self:inclass() ~= nil and not string.find(self.mod or '', 'static')
	field_accessors_supcode(self)
	writing_field_accessors = false
end

---------------------------------------------------------------------------
-- Results by value (lua/lua_value_box.h): the stock output copies the result
-- to the heap, pushes the copy and enters it for collection, over three
-- lines; the copy is made inside its userdata instead, by one lua_push_copy
-- naming its class by a key of the push site, so that the class metatable
-- is found in one lookup. A method returning a value of its own class (an
-- operator, a normalized vector) takes the class metatable from its closure
-- (lua_push_class_copy).

local copied_result_type = nil -- the C++ type of the copy whose push comes next
local method_class = nil -- the C++ type of the class whose method is being written

around_class_function('supcode',
	function(f) method_class = bound_method_class(f) end,
	function() method_class = nil end)

local function copy_push_function(type)
	return type == method_class and 'lua_push_class_copy' or 'lua_push_copy'
end

local value_output = output
function output(...)
	local parts = { ... }
	local count = select('#', ...)
	for i = 1, count do
		parts[i] = tostring(parts[i])
	end
	local text = table.concat(parts, '', 1, count)
	local copied = string.match(text, '^%s*void%* tolua_obj = Mtolua_new%(%((.-)%)%(tolua_ret%)%);%s*$')
	if copied then
		copied_result_type = copied
		return
	end
	if copied_result_type then
		local name = string.match(text, '%(tolua_S,tolua_obj,("[^"]*")%);%s*$')
		if name then
			value_output('    static const LuaClassKey tolua_class = { ' .. name .. ' };')
			value_output('    ' .. copy_push_function(copied_result_type) .. '<' .. to_cpp(copied_result_type)
				.. ' >(tolua_S,tolua_ret,tolua_class);')
			return
		elseif string.find(text, '^%s*tolua_register_gc%(') then
			copied_result_type = nil
			return
		end
	end
	value_output(...)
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
			if has_own_members(feature) and not feature.no_collector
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


-- `tolua_no_collector;` in a class body: the class is registered without a
-- collector (Lua never owns one of its objects).
local function parse_no_collector(s)
	local b, e = string.find(s, '^%s*tolua_no_collector%s*;')
	if not b then
		return nil
	end
	if classContainer.curr.classtype ~= 'class' then
		error('#tolua_no_collector outside a class body')
	end
	classContainer.curr.no_collector = true
	return string.sub(s, e + 1)
end

-- `tolua_usertype <type name>;`: a type name without a class table of its
-- own, which register_usertypes makes known.
local function parse_usertype(s)
	local b, e, name = string.find(s, '^%s*tolua_usertype%s+([^;]-)%s*;')
	if not b then
		return nil
	end
	_usertype[name] = name
	return string.sub(s, e + 1)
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

-- An entry of a class is a method closure of that class, as the generated
-- methods are (lua/lua_method_dispatch.h), so its checks of self may use
-- the closure's metatables.
function classHandWritten:register(pre)
	local class = self.parent
	if class and class.classtype == 'class' then
		output(pre .. 'lua_method(tolua_S,"' .. self.lname .. '",' .. self.cname .. ');')
	else
		output(pre .. 'tolua_function(tolua_S,"' .. self.lname .. '",' .. self.cname .. ');')
	end
end

-- A hand-written entry written after a member of its name in the same class
-- replaces that member (a virtual method declared for its wrapper whose
-- binding must be written by hand), so only the hand-written function is
-- emitted for it. A member declared after the hand-written entry stays: it
-- is an overload the entry falls back to.
local function is_shadowed(f)
	local class = f.parent
	if getmetatable(f) == classHandWritten or not class or class.classtype ~= 'class' then
		return false
	end
	local declared = false
	for i = 1, class.n do
		local other = class[i]
		if other == f then
			declared = true
		elseif declared and getmetatable(other) == classHandWritten and other.lname == f.lname then
			return true
		end
	end
	return false
end

local shadow_supcode = classFunction.supcode
function classFunction:supcode(local_constructor)
	if not is_shadowed(self) then
		shadow_supcode(self, local_constructor)
	end
end

local shadow_register = classFunction.register
function classFunction:register(pre)
	if not is_shadowed(self) then
		shadow_register(self, pre)
	end
end

function classHandWritten:print(ident, close)
	print(ident .. 'HandWritten{ lname = \'' .. self.lname .. '\', cfunction = \'' .. self.cfunction .. '\' }' .. close)
end

local function parse_handwritten(s)
	-- The function may be a template instance named after the class's
	-- template parameters (list_begin<T >), bound once per instantiation.
	local b, e, lname, cfunction = string.find(s, '^%s*tolua_handwritten%s+([%w_%.]+)%s*=%s*([%w_:<>, ]-)%s*;')
	if not b then
		return nil
	end
	local t = setmetatable({ name = lname, lname = lname, cfunction = cfunction }, classHandWritten)
	append(t)
	t.cname = t:cfuncname('tolua') .. t.parent:overload(lname)
	return string.sub(s, e + 1)
end

---------------------------------------------------------------------------
-- Operators that Lua reaches through events (lua/lua_operator_events.h):
-- each registration of one puts the engine's event in front of tolua's, and
-- the operator checks an operand of its own class by metatable first. The
-- overload taking one operand of its own class is named to the event, which
-- calls it for two objects of the class with its checks already made: the
-- overload then skips them.

local operator_events = { ['.add'] = true, ['.sub'] = true, ['.mul'] = true, ['.div'] = true,
	['.eq'] = true, ['.lt'] = true, ['.le'] = true }

local function takes_own_operand(f)
	local operand = f.args[1]
	return operand and not f.args[2] and string.gsub(operand.type, '^const%s+', '') == f.parent.type
		and operand.ptr ~= '*' and operand.dim == '' and not is_shadowed(f)
end

-- The overload of the class operator p_name that takes one operand of the
-- class itself; nil when none does.
local function own_operand_overload(class, name)
	for i = 1, class.n do
		local member = class[i]
		if member.lname == name and member.args and takes_own_operand(member) then
			return member
		end
	end
	return nil
end

-- Whether the overload being written is one the event calls with checked
-- operands, and then whether its check's condition is open.
local skipping_checks = false
local check_open = false

-- The check's condition of an overload the event may call with checked
-- operands holds only when it did not.
local function skip_checked_operands(text)
	if not skipping_checks then
		return text
	end
	if text == ' if (\n' then
		check_open = true
		return ' if (!lua_take_checked_operands(tolua_S) && (\n'
	end
	if check_open and string.find(text, '\n %)$') then
		check_open = false
		return text .. ')'
	end
	return text
end

-- The operand checks of the operator being written that a check of its
-- self implies, as check text -> the engine's check; nil for anything else.
local implied_operands = nil

local function operand_rewrites(f)
	if not f:inclass() or not operator_events[f.lname] then
		return nil
	end
	local rewrites = {}
	local types = { 'const ' .. f.parent.type }
	if f.const ~= 'const' then
		table.insert(types, f.parent.type)
	end
	for _, type in ipairs(types) do
		rewrites['tolua_isusertype(tolua_S,2,"' .. type .. '",0,&tolua_err)'] =
			'lua_is_operand(tolua_S,2,"' .. type .. '",&tolua_err)'
	end
	return rewrites
end

local function rewrite_operands(text)
	for check, operand_check in pairs(implied_operands) do
		local b, e = string.find(text, check, 1, true)
		while b do
			text = string.sub(text, 1, b - 1) .. operand_check .. string.sub(text, e + 1)
			b, e = string.find(text, check, b + string.len(operand_check), true)
		end
	end
	return text
end

local registering_class = nil -- the class whose function is being registered

local operator_output = output
function output(...)
	local parts = { ... }
	local count = select('#', ...)
	if implied_operands then
		for i = 1, count do
			parts[i] = skip_checked_operands(rewrite_operands(tostring(parts[i])))
		end
	end
	operator_output(unpack(parts, 1, count))
	local text = table.concat(parts, '', 1, count)
	local indent, name = string.match(text, '^(%s*)[%w_]+%(tolua_S,"(%.%a+)",')
	if registering_class and name and operator_events[name] then
		local own = own_operand_overload(registering_class, name)
		operator_output(indent .. 'lua_install_operator_event(tolua_S,"' .. name .. '",'
			.. (own and own.cname or 'NULL') .. ');')
	end
end

around_class_function('supcode',
	function(f)
		implied_operands = operand_rewrites(f)
		skipping_checks = implied_operands ~= nil and takes_own_operand(f)
	end,
	function()
		implied_operands = nil
		skipping_checks = false
		check_open = false
	end)
around_class_function('register',
	function(f) registering_class = f:inclass() and f.parent end,
	function() registering_class = nil end)

-- Script-override wrappers and class records (tolua_wrappers.lua)

local wrappers = assert(loadfile(hook_dir .. '/tolua_wrappers.lua'))(to_cpp)

function parser_hook(s)
	return parse_handwritten(s) or parse_no_collector(s) or parse_usertype(s) or wrappers.parse_virtual(s)
		or wrappers.parse_not_wrapped(s) or wrappers.parse_override(s) or wrappers.parse_plain_answer(s)
end

---------------------------------------------------------------------------
-- Output frame

-- The stock preamble calls this once, after the package's own include lines
-- and before the collectors: the wrapper classes the collectors and
-- bindings use are defined here.
function classPackage:requirecollection(collect)
	push(self)
	wrappers.record_package_classes(self)
	wrappers.output_wrapper_classes(self)
	pop()
	return collect_classes(self, collect)
end

function pre_output_hook(package)
	output('#include "lua/tolua_support.h"\n')
	output('#include "lua/tolua_base.h"\n')
	output('#include "lua/bindings/checked_runtime.h"\n')
	output('#include "lua/lua_operator_events.h"\n')
	output('#include "lua/lua_kept_text.h"\n')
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
	output(pre .. ' install_checked_runtime(tolua_S); /* for the classes opened here */')
	output(pre .. ' return 1;')
	output(pre .. '}')
	output('\n')
	pop()
end

-- The type names the package uses (its classes and every type its entries
-- name), which register_usertypes makes known before any package registers:
-- tolua_<package>_type_names, ended by a null. A reference box IRef<T> is a
-- basic type, never pushed as a usertype, so only IRef<IObj> is listed.
local function output_type_names(package)
	local names = {}
	for name in pairs(_usertype) do
		if not string.find(name, '^IRef%s*<') or name == 'IRef<IObj>' then
			table.insert(names, name)
		end
	end
	table.sort(names)
	local array = 'tolua_' .. package.name .. '_type_names[]'
	local lines = { '/* The type names of the package, for register_usertypes */',
		'extern const char *const ' .. array .. ';', 'const char *const ' .. array .. ' = {' }
	for _, name in ipairs(names) do
		table.insert(lines, ' "' .. name .. '",')
	end
	table.insert(lines, ' 0\n};\n')
	output(table.concat(lines, '\n'))
end

function post_output_hook(package)
	wrappers.write_record(package)
	output_type_names(package)
	output('/* End of generated bindings: ' .. package.name .. ' */\n')
end
