-- The run-time side of the Luau front end, loaded once into each engine's
-- LuaJIT state before any script. It is called with the state's own globals
-- (everything LuaJIT opened) and the engine's native hooks, and returns:
--   rt      the table translated chunks receive as `__q` (tick, idiv, cat,
--           iter, interp, rest, callm)
--   shared  the globals every script reads through: the Luau libraries as
--           scripts see them, read-only, and nothing of LuaJIT's own extras
--   api     what the engine itself needs (new script globals, freezing,
--           value text)
-- Nothing here is reachable by a script but the functions stored in
-- `shared` and `rt`; those never hand out a LuaJIT library, a loader or an
-- environment that isn't the script's own.
local G, native = ...

local type, pairs, ipairs, next, select, tostring, tonumber, error, pcall, xpcall, rawget, rawset,
  rawequal, setmetatable, getmetatable, unpack, assert =
  G.type, G.pairs, G.ipairs, G.next, G.select, G.tostring, G.tonumber, G.error, G.pcall, G.xpcall,
  G.rawget, G.rawset, G.rawequal, G.setmetatable, G.getmetatable, G.unpack, G.assert
local string, table, math, os, coroutine, debug, bit = G.string, G.table, G.math, G.os, G.coroutine, G.debug, G.bit
local getfenv, setfenv = G.getfenv, G.setfenv
local floor, huge, fmt, sbyte, schar, ssub, sfind, srep = math.floor, math.huge, string.format, string.byte, string.char, string.sub, string.find, string.rep
local tconcat, tinsert = table.concat, table.insert
local tick_native, stop_native = native.tick, native.stopped

local READONLY = "attempt to modify a readonly table"

---------------------------------------------------------------------------
-- Read-only and frozen tables. LuaJIT has no read-only flag, so a frozen
-- table keeps its contents in a hidden table and itself stays empty, with a
-- metatable that reads through and refuses writes. Every library function
-- that looks at a table's own contents sees through it.
---------------------------------------------------------------------------
local frozen = setmetatable({}, { __mode = "k" })   -- proxy -> contents
local ownMeta = setmetatable({}, { __mode = "k" })  -- proxy -> the metatable a script gave it

local function contents(t)
  return frozen[t] or t
end

local function refuse()
  error(READONLY, 2)
end

local function freeze(t)
  if frozen[t] then return t end
  local inner = {}
  for k, v in next, t do inner[k] = v end
  for k in next, inner do rawset(t, k, nil) end
  local mt = getmetatable(t)
  ownMeta[t] = mt
  local proxyMeta = {
    __index = mt and mt.__index ~= nil and function(_, k)
      local v = inner[k]
      if v ~= nil then return v end
      local idx = mt.__index
      if type(idx) == "function" then return idx(t, k) end
      return idx[k]
    end or inner,
    __newindex = refuse,
    __metatable = mt,
  }
  if mt then
    for k, v in next, mt do
      if k ~= "__index" and k ~= "__newindex" and k ~= "__metatable" then proxyMeta[k] = v end
    end
  end
  frozen[t] = inner
  setmetatable(t, proxyMeta)
  return t
end

local function isfrozen(t)
  return frozen[t] ~= nil
end

---------------------------------------------------------------------------
-- Numbers as Luau writes them: the shortest text that reads back the same.
---------------------------------------------------------------------------
local function numtext(n)
  if n ~= n then return "nan" end
  if n == huge then return "inf" end
  if n == -huge then return "-inf" end
  -- Whole numbers of up to 14 digits read the same in LuaJIT's own text.
  if n == floor(n) and n > -1e14 and n < 1e14 then return tostring(n) end
  if n == floor(n) and n > -1e16 and n < 1e16 then return fmt("%.0f", n) end
  for p = 1, 17 do
    local s = fmt("%." .. p .. "g", n)
    if tonumber(s) == n then return s end
  end
  return fmt("%.17g", n)
end

local buffers, vectors -- defined below; tostring and typeof know them
local bufmeta = native.buffermeta
native.ffi.cdef("void *memmove(void *dest, const void *src, size_t n);")

local function luau_tostring(v)
  local t = type(v)
  if t == "number" then return numtext(v) end
  if t == "cdata" then return (tostring(v):gsub("U?LL$", "")) end
  if t == "string" then return v end
  if t == "table" or t == "userdata" then
    local mt = getmetatable(v)
    local f = mt and type(mt) == "table" and rawget(mt, "__tostring")
    if f then
      local s = f(v)
      if type(s) ~= "string" then error("'__tostring' must return a string", 2) end
      return s
    end
    if frozen[v] then
      local pm = ownMeta[v]
      local g = pm and rawget(pm, "__tostring")
      if g then return g(v) end
    end
  end
  return tostring(v)
end

local rawmeta = debug.getmetatable
-- The metatable of the types that can't be indexed (filled below); scripts
-- see none on them.
local unindexable = {}

local function luau_typeof(v)
  local t = type(v)
  if t == "cdata" and native.ffi.istype("int64_t", v) then return "integer" end
  if t == "userdata" then
    local mt = rawmeta(v)
    if type(mt) == "table" then
      local name = rawget(mt, "__type")
      if type(name) == "string" then return name end
    end
  end
  return t
end

---------------------------------------------------------------------------
-- The translation's helpers.
---------------------------------------------------------------------------
local rt = {}

-- Called every 1,024 counts of a loop or function entry: raises when the
-- run must end, and returns the count to start again from.
rt.flag = native.ffi.cast("int32_t*", native.flag)
rt.sink = native.ffi.cast("int32_t*", native.sink)
local flag = rt.flag
-- Asks the limits. Library functions whose work grows with their arguments
-- call it every few thousand steps, as script code does, so that Escape and
-- the deadline end them too.
local WATCH = 4096
local function watch()
  local why = tick_native()
  if why then
    -- An ended run stays ended: every check from here on raises again, so a
    -- pcall can't swallow the stop and carry on.
    flag[0] = 1
    -- The engine's own messages stand alone, as the hook's do.
    error(why, 0)
  end
end
rt.tick = function()
  flag[0] = 0
  watch()
end

rt.idiv = function(a, b)
  if type(a) == "number" and type(b) == "number" then return floor(a / b) end
  local mt = getmetatable(a)
  local f = type(mt) == "table" and rawget(mt, "__idiv")
  if not f then
    mt = getmetatable(b)
    f = type(mt) == "table" and rawget(mt, "__idiv")
  end
  if f then return f(a, b) end
  error("attempt to perform arithmetic (idiv) on " .. luau_typeof(type(a) == "number" and b or a), 2)
end

-- Joins Luau's way: LuaJIT's own text of a number differs from Luau's only
-- for fractions and numbers of 15 digits or more. Anything else that isn't
-- a string goes to its metamethod, or fails in Luau's words at the script's
-- line.
local function cattext(v)
  if v == floor(v) and v > -1e14 and v < 1e14 then return v end
  return numtext(v)
end
local function catmeta(v)
  local mt = rawmeta(v)
  return type(mt) == "table" and rawget(mt, "__concat") ~= nil
end
rt.cat = function(a, b)
  local ta, tb = type(a), type(b)
  if ta == "string" then
    if tb == "string" then return a .. b end
    if tb == "number" then return a .. cattext(b) end
  elseif ta == "number" and (tb == "string" or tb == "number") then
    return cattext(a) .. (tb == "number" and cattext(b) or b)
  end
  if catmeta(a) or catmeta(b) then return a .. b end
  error("attempt to concatenate " .. luau_typeof(a) .. " with " .. luau_typeof(b), 2)
end

-- Walks a frozen table with the table itself as the walk's state, so that
-- no iterator hands out the hidden contents.
local function stateless_next(t, k)
  return next(contents(t), k)
end
local function frozen_inext(t, i)
  i = i + 1
  local v = frozen[t][i]
  if v ~= nil then return i, v end
end

rt.iter = function(v, ...)
  if type(v) == "function" then return v, ... end
  if type(v) == "table" then
    local mt = getmetatable(v)
    local it = type(mt) == "table" and rawget(mt, "__iter")
    if it then return it(v) end
    if frozen[v] then return stateless_next, v, nil end
    return next, v, nil
  end
  if type(v) == "userdata" then
    local mt = getmetatable(v)
    local it = type(mt) == "table" and rawget(mt, "__iter")
    if it then return it(v) end
    local call = type(mt) == "table" and rawget(mt, "__call")
    if call then return v, ... end
  end
  error("attempt to iterate over a " .. luau_typeof(v) .. " value", 2)
end

rt.interp = function(...)
  local n = select("#", ...)
  local parts = {}
  for i = 1, n do
    local v = select(i, ...)
    if i % 2 == 1 then parts[i] = v else parts[i] = luau_tostring(v) end
  end
  return tconcat(parts)
end

rt.rest = function(_, ...) return ... end

-- The length operator sees through frozen tables, and fails in Luau's words
-- at the script's line.
rt.len = function(v)
  local inner = frozen[v]
  if inner then return #inner end
  local t = type(v)
  if t == "table" or t == "string" then return #v end
  if t == "userdata" then
    local mt = rawmeta(v)
    if type(mt) == "table" and rawget(mt, "__len") ~= nil then return #v end
  end
  error("attempt to get length of a " .. luau_typeof(v) .. " value", 2)
end

rt.callm = function(obj, name, ...)
  return obj[name](obj, ...)
end

---------------------------------------------------------------------------
-- The libraries as scripts see them.
---------------------------------------------------------------------------
local shared = {}

local function lib(src, names)
  local out = {}
  for _, n in ipairs(names) do
    if src[n] ~= nil then out[n] = src[n] end
  end
  return out
end

-- Finalizers of script values never run script code, as in Luau: the
-- metatable that newproxy hands out keeps a `__gc` a script gives it in a
-- table of its own, where the collector never looks.
local proxygc = setmetatable({}, { __mode = "k" })  -- proxy metatable -> the __gc it was given
local proxyguard = {
  __index = function(mt, k)
    if k == "__gc" then return proxygc[mt] end
  end,
  __newindex = function(mt, k, v)
    if k == "__gc" then proxygc[mt] = v else rawset(mt, k, v) end
  end,
  __metatable = false,
}
local function isproxymeta(t)
  return type(t) == "table" and getmetatable(t) == false and rawmeta(t) == proxyguard
end
-- base
shared.assert = assert
shared.error = error
shared.getmetatable = function(v)
  local mt = getmetatable(v)
  if mt == unindexable then return nil end
  if frozen[v] then return ownMeta[v] end
  if mt == false and isproxymeta(v) then return nil end
  return mt
end
shared.setmetatable = function(t, mt)
  if type(t) ~= "table" then error("invalid argument #1 to 'setmetatable' (table expected, got " .. luau_typeof(t) .. ")", 2) end
  if frozen[t] then error(READONLY, 2) end
  if mt ~= nil and type(mt) ~= "table" then error("invalid argument #2 to 'setmetatable' (nil or table expected)", 2) end
  return setmetatable(t, mt)
end
shared.ipairs = function(t)
  if frozen[t] then return frozen_inext, t, 0 end
  return ipairs(t)
end
shared.pairs = function(t)
  if frozen[t] then return stateless_next, t, nil end
  local mt = getmetatable(t)
  if type(t) == "table" and type(mt) == "table" and rawget(mt, "__iter") then return rawget(mt, "__iter")(t) end
  return pairs(t)
end
shared.next = function(t, k)
  return next(contents(t), k)
end
-- An error raised inside a library function of the runtime (a wrong
-- argument meeting an operator there) names the script's line that called
-- the function, not the runtime's.
local getinfo = debug.getinfo
local function ownline(message)
  if type(message) ~= "string" or ssub(message, 1, 8) ~= "runtime:" then return message end
  for level = 2, 64 do
    local info = getinfo(level, "Sl")
    if not info then break end
    if info.what ~= "C" and info.source ~= "=runtime" then
      local line = info.currentline or 0
      if line <= 0 then break end
      return info.short_src .. ":" .. line .. ":" .. (message:gsub("^runtime:%d+:", "", 1))
    end
  end
  return message
end
-- LuaJIT can't call the handler on a full stack, and says so instead.
local function caught(ok, ...)
  if not ok and ... == "error in error handling" then return false, "stack overflow" end
  return ok, ...
end
shared.pcall = function(f, ...)
  return caught(xpcall(f, ownline, ...))
end
shared.xpcall = function(f, handler, ...)
  return caught(xpcall(f, function(message) return handler(ownline(message)) end, ...))
end
local native_print = native.print
shared.print = function(...)
  local n = select("#", ...)
  local parts = {}
  for i = 1, n do parts[i] = luau_tostring((select(i, ...))) end
  native_print(tconcat(parts, "\t", 1, n))
end
shared.rawequal = rawequal
shared.rawget = function(t, k)
  if k == "__gc" and isproxymeta(t) then return proxygc[t] end
  return rawget(contents(t), k)
end
shared.rawset = function(t, k, v)
  if frozen[t] then error(READONLY, 2) end
  if k == "__gc" and isproxymeta(t) then
    proxygc[t] = v
    return t
  end
  return rawset(t, k, v)
end
shared.rawlen = function(t)
  if type(t) == "string" then return #t end
  return #contents(t)
end
shared.select = select
shared.tonumber = function(v, base)
  if base == nil and type(v) == "string" then
    local s = v:gsub("^%s+", ""):gsub("%s+$", "")
    local sign, body = s:match("^([+-]?)0[bB]([01_]+)$")
    if body then
      local n = 0
      for c in body:gmatch("[01]") do n = n * 2 + (c == "1" and 1 or 0) end
      return sign == "-" and -n or n
    end
  end
  return tonumber(v, base)
end
shared.tostring = luau_tostring
shared.type = function(v)
  local t = type(v)
  if t == "userdata" then
    local mt = rawmeta(v)
    if mt == bufmeta then return "buffer" end
    if mt == vectors.meta then return "vector" end
  elseif t == "cdata" and native.ffi.istype("int64_t", v) then
    return "integer"
  end
  return t
end
shared.typeof = luau_typeof
shared.unpack = function(t, i, j) return unpack(contents(t), i, j) end
shared.newproxy = function(withmeta)
  if withmeta ~= nil and type(withmeta) ~= "boolean" then
    error("invalid argument #1 to 'newproxy' (boolean expected, got " .. luau_typeof(withmeta) .. ")", 2)
  end
  local p = G.newproxy(withmeta == true)
  if withmeta then setmetatable(getmetatable(p), proxyguard) end
  return p
end
shared.gcinfo = function() return floor(G.collectgarbage("count")) end
shared.collectgarbage = function(opt)
  opt = opt or "collect"
  if opt == "count" then return G.collectgarbage("count") end
  if opt == "collect" then return 0 end
  error("collectgarbage must be called with 'count' or 'collect'", 2)
end
shared._VERSION = "Luau"

-- getfenv and setfenv reach script environments only.
local scriptEnvs = setmetatable({}, { __mode = "k" })
shared.getfenv = function(f)
  local ok, env
  if f == nil then f = 1 end
  if type(f) == "number" then
    if f < 0 then error("invalid argument #1 to 'getfenv' (level must be non-negative)", 2) end
    if f == 0 then
      env = getfenv(2)
    else
      ok, env = pcall(getfenv, f + 1)
      if not ok then error("invalid argument #1 to 'getfenv' (invalid level)", 2) end
    end
  elseif type(f) == "function" then
    env = getfenv(f)
  else
    error("invalid argument #1 to 'getfenv' (number expected, got " .. luau_typeof(f) .. ")", 2)
  end
  if scriptEnvs[env] then return env end
  return getfenv(2)
end
shared.setfenv = function(f, env)
  if type(env) ~= "table" then error("invalid argument #2 to 'setfenv' (table expected, got " .. luau_typeof(env) .. ")", 2) end
  local target
  if type(f) == "number" then
    local ok, fn = pcall(debug.getinfo, f + 1, "f")
    target = ok and fn and fn.func
  else
    target = f
  end
  if type(target) ~= "function" or not scriptEnvs[getfenv(target)] then
    error("'setfenv' cannot change environment of given object", 2)
  end
  scriptEnvs[env] = true
  setfenv(target, env)
  return target
end

-- string
local luau_string = lib(string, { "byte", "char", "find", "format", "gmatch", "gsub", "len", "lower", "match",
  "rep", "reverse", "sub", "upper" })
-- What a format asks of its arguments, read once a format text: false when
-- LuaJIT's own format does the same as Luau's (no %s and no %*), else the
-- text to give LuaJIT (%* made %s) and the argument numbers to turn into
-- text Luau's way. The cache is emptied when it holds many texts, so formats
-- made on the fly can't fill memory.
local formats, nformats = {}, 0
local function format_spec(f)
  local texts, any = {}, false
  local i = 0
  for flags, conv in f:gmatch("%%([%-+ #0]*%d*%.?%d*)([%a%%*])") do
    if conv ~= "%" then
      i = i + 1
      if conv == "s" or conv == "*" then
        texts[#texts + 1] = i
        any = true
      end
    end
  end
  local spec = any and { f = (f:gsub("%%%*", "%%s")), texts = texts } or false
  if nformats >= 256 then formats, nformats = {}, 0 end
  formats[f] = spec
  nformats = nformats + 1
  return spec
end
local function format_missing(i)
  error("invalid argument #" .. (i + 1) .. " to 'format' (string expected, got no value)", 3)
end
luau_string.format = function(f, ...)
  local spec = formats[f]
  if spec == nil then
    if type(f) ~= "string" then return fmt(f, ...) end
    spec = format_spec(f)
  end
  if not spec then return fmt(f, ...) end
  local n = select("#", ...)
  local texts = spec.texts
  if n <= 3 then
    local a, b, c = ...
    for k = 1, #texts do
      local i = texts[k]
      if i > n then format_missing(i) end
      if i == 1 then
        if type(a) ~= "string" then a = luau_tostring(a) end
      elseif i == 2 then
        if type(b) ~= "string" then b = luau_tostring(b) end
      elseif type(c) ~= "string" then
        c = luau_tostring(c)
      end
    end
    if n == 1 then return fmt(spec.f, a) elseif n == 2 then return fmt(spec.f, a, b) end
    return fmt(spec.f, a, b, c)
  end
  local args = { ... }
  for k = 1, #texts do
    local i = texts[k]
    if i > n then format_missing(i) end
    if type(args[i]) ~= "string" then args[i] = luau_tostring(args[i]) end
  end
  return fmt(spec.f, unpack(args, 1, n))
end
luau_string.split = function(s, sep)
  sep = sep or ","
  local out = {}
  if sep == "" then
    for i = 1, #s do out[i] = ssub(s, i, i) end
    return out
  end
  local start = 1
  while true do
    local a, b = sfind(s, sep, start, true)
    if not a then
      out[#out + 1] = ssub(s, start)
      return out
    end
    out[#out + 1] = ssub(s, start, a - 1)
    start = b + 1
  end
end
-- Pattern functions. LuaJIT's own matcher can't be stopped, and a pattern
-- that backtracks can keep it busy for hours: when the work a call could
-- take (the text's length to the power of the pattern's repetitions) is
-- small, LuaJIT's matcher runs; otherwise this one, which gives the same
-- results and asks the limits as script code does.
do
  local S = string
  local PATTERN_ERROR = {}
  local function perr(msg) error(setmetatable({ msg }, PATTERN_ERROR), 0) end
  local ESC, OPEN, CLOSE, LBR, RBR, CARET, DOLLAR, DOT = 37, 40, 41, 91, 93, 94, 36, 46
  local STAR, PLUS, MINUS, QUEST = 42, 43, 45, 63
  local CAP_UNFINISHED, CAP_POSITION = -1, -2
  local MAXCAPTURES, MAXDEPTH = 32, 200

  -- How many repetitions a pattern holds (items followed by *, +, - or ?, and
  -- balances), remembered for the patterns seen last.
  local reps, nreps = {}, 0
  local function repetitions(p)
    local n = reps[p]
    if n then return n end
    n = 0
    local i, len = 1, #p
    while i <= len do
      local c = sbyte(p, i)
      if c == ESC then
        if sbyte(p, i + 1) == 98 then n = n + 1 end  -- %b
        i = i + 2
      elseif c == LBR then
        i = i + 1
        if sbyte(p, i) == CARET then i = i + 1 end
        repeat
          local d = sbyte(p, i)
          i = i + 1
          if d == ESC then i = i + 1 end
        until i > len or sbyte(p, i) == RBR
        i = i + 1
      else
        if c == STAR or c == PLUS or c == MINUS or c == QUEST then n = n + 1 end
        i = i + 1
      end
    end
    if nreps >= 256 then reps, nreps = {}, 0 end
    reps[p] = n
    nreps = nreps + 1
    return n
  end
  -- True when LuaJIT's matcher may take the call: it ends soon whatever it meets.
  local function quick(s, p)
    if type(s) ~= "string" or type(p) ~= "string" then return true end
    local n = #s + 1
    local r = repetitions(p)
    if r == 0 then return true end
    return n * (#p + 1) * n ^ r <= 1e8
  end

  local function isclass(c, cl)
    local lower = cl >= 97 and cl <= 122 and cl or cl + 32
    local res
    if lower == 97 then res = (c >= 65 and c <= 90) or (c >= 97 and c <= 122)
    elseif lower == 99 then res = c < 32 or c == 127
    elseif lower == 100 then res = c >= 48 and c <= 57
    elseif lower == 108 then res = c >= 97 and c <= 122
    elseif lower == 112 then res = (c >= 33 and c <= 47) or (c >= 58 and c <= 64) or (c >= 91 and c <= 96) or (c >= 123 and c <= 126)
    elseif lower == 115 then res = c == 32 or (c >= 9 and c <= 13)
    elseif lower == 117 then res = c >= 65 and c <= 90
    elseif lower == 119 then res = (c >= 48 and c <= 57) or (c >= 65 and c <= 90) or (c >= 97 and c <= 122)
    elseif lower == 120 then res = (c >= 48 and c <= 57) or (c >= 65 and c <= 70) or (c >= 97 and c <= 102)
    elseif lower == 122 then res = c == 0
    else return cl == c end
    if cl >= 65 and cl <= 90 then return not res end
    return res
  end

  local function bracket(ms, c, pi, ec)
    local p = ms.p
    local sig = true
    if sbyte(p, pi + 1) == CARET then
      sig = false
      pi = pi + 1
    end
    pi = pi + 1
    while pi < ec do
      local d = sbyte(p, pi)
      if d == ESC then
        pi = pi + 1
        if isclass(c, sbyte(p, pi) or 0) then return sig end
      elseif sbyte(p, pi + 1) == MINUS and pi + 2 < ec then
        if d <= c and c <= sbyte(p, pi + 2) then return sig end
        pi = pi + 2
      elseif d == c then
        return sig
      end
      pi = pi + 1
    end
    return not sig
  end

  local function classend(ms, pi)
    local p = ms.p
    local c = sbyte(p, pi)
    pi = pi + 1
    if c == ESC then
      if pi > ms.plen then perr("malformed pattern (ends with '%')") end
      return pi + 1
    elseif c == LBR then
      if sbyte(p, pi) == CARET then pi = pi + 1 end
      repeat
        if pi > ms.plen then perr("malformed pattern (missing ']')") end
        local d = sbyte(p, pi)
        pi = pi + 1
        if d == ESC and pi <= ms.plen then pi = pi + 1 end
      until sbyte(p, pi) == RBR
      return pi + 1
    end
    return pi
  end

  local function single(ms, si, pi, ep)
    if si > ms.slen then return false end
    local c = sbyte(ms.s, si)
    local pc = sbyte(ms.p, pi)
    if pc == DOT then return true
    elseif pc == ESC then return isclass(c, sbyte(ms.p, pi + 1))
    elseif pc == LBR then return bracket(ms, c, pi, ep - 1)
    end
    return pc == c
  end

  local function step(ms)
    local n = ms.steps + 1
    if n >= WATCH then
      n = 0
      watch()
    end
    ms.steps = n
  end

  local domatch

  local function maxexpand(ms, si, pi, ep)
    local i = 0
    while single(ms, si + i, pi, ep) do
      i = i + 1
      step(ms)
    end
    while i >= 0 do
      local res = domatch(ms, si + i, ep + 1)
      if res then return res end
      i = i - 1
    end
    return nil
  end

  local function minexpand(ms, si, pi, ep)
    while true do
      local res = domatch(ms, si, ep + 1)
      if res then return res end
      if single(ms, si, pi, ep) then si = si + 1 else return nil end
    end
  end

  local function startcapture(ms, si, pi, what)
    local level = ms.level
    if level >= MAXCAPTURES then perr("too many captures") end
    ms.cinit[level] = si
    ms.clen[level] = what
    ms.level = level + 1
    local res = domatch(ms, si, pi)
    if not res then ms.level = ms.level - 1 end
    return res
  end

  local function endcapture(ms, si, pi)
    local l = -1
    for k = ms.level - 1, 0, -1 do
      if ms.clen[k] == CAP_UNFINISHED then
        l = k
        break
      end
    end
    if l < 0 then perr("invalid pattern capture") end
    ms.clen[l] = si - ms.cinit[l]
    local res = domatch(ms, si, pi)
    if not res then ms.clen[l] = CAP_UNFINISHED end
    return res
  end

  local function balance(ms, si, pi)
    local b, e = sbyte(ms.p, pi), sbyte(ms.p, pi + 1)
    if not b or not e then perr("unbalanced pattern") end
    if sbyte(ms.s, si) ~= b then return nil end
    local cont = 1
    si = si + 1
    while si <= ms.slen do
      local c = sbyte(ms.s, si)
      if c == e then
        cont = cont - 1
        if cont == 0 then return si + 1 end
      elseif c == b then
        cont = cont + 1
      end
      si = si + 1
      step(ms)
    end
    return nil
  end

  local function backref(ms, si, d)
    local l = d - 49
    if l < 0 or l >= ms.level or ms.clen[l] == CAP_UNFINISHED then perr("invalid capture index") end
    local len = ms.clen[l]
    if len < 0 or ms.slen - si + 1 < len then return nil end
    local init = ms.cinit[l]
    if ssub(ms.s, init, init + len - 1) == ssub(ms.s, si, si + len - 1) then return si + len end
    return nil
  end

  domatch = function(ms, si, pi)
    local depth = ms.depth + 1
    if depth > MAXDEPTH then perr("pattern too complex") end
    ms.depth = depth
    step(ms)
    local p, res = ms.p, nil
    while true do
      local pc = sbyte(p, pi)
      if pc == nil then
        res = si
        break
      elseif pc == OPEN then
        if sbyte(p, pi + 1) == CLOSE then res = startcapture(ms, si, pi + 2, CAP_POSITION)
        else res = startcapture(ms, si, pi + 1, CAP_UNFINISHED) end
        break
      elseif pc == CLOSE then
        res = endcapture(ms, si, pi + 1)
        break
      end
      local item = true
      if pc == ESC then
        local d = sbyte(p, pi + 1)
        if d == 98 then  -- %b
          si = balance(ms, si, pi + 2)
          if not si then break end
          pi = pi + 4
          item = false
        elseif d == 102 then  -- %f
          pi = pi + 2
          if sbyte(p, pi) ~= LBR then perr("missing '[' after '%f' in pattern") end
          local ep = classend(ms, pi)
          local prev = si == 1 and 0 or sbyte(ms.s, si - 1)
          local cur = sbyte(ms.s, si) or 0
          if bracket(ms, prev, pi, ep - 1) or not bracket(ms, cur, pi, ep - 1) then break end
          pi = ep
          item = false
        elseif d and d >= 48 and d <= 57 then
          si = backref(ms, si, d)
          if not si then break end
          pi = pi + 2
          item = false
        end
      elseif pc == DOLLAR and pi == ms.plen then
        if si == ms.slen + 1 then res = si end
        break
      end
      if item then
        local ep = classend(ms, pi)
        local m = single(ms, si, pi, ep)
        local q = sbyte(p, ep)
        if q == QUEST then
          if m then
            res = domatch(ms, si + 1, ep + 1)
            if res then break end
          end
          pi = ep + 1
        elseif q == STAR then
          res = maxexpand(ms, si, pi, ep)
          break
        elseif q == PLUS then
          if m then res = maxexpand(ms, si + 1, pi, ep) end
          break
        elseif q == MINUS then
          res = minexpand(ms, si, pi, ep)
          break
        else
          if not m then break end
          si = si + 1
          pi = ep
        end
      end
    end
    ms.depth = depth - 1
    return res
  end

  local function state(s, p)
    return { s = s, slen = #s, p = p, plen = #p, level = 0, depth = 0, steps = 0, cinit = {}, clen = {} }
  end

  local function capture(ms, i, si, ei)
    if i >= ms.level then
      if i == 0 then return ssub(ms.s, si, ei - 1) end
      perr("invalid capture index")
    end
    local l = ms.clen[i]
    if l == CAP_UNFINISHED then perr("unfinished capture") end
    if l == CAP_POSITION then return ms.cinit[i] end
    return ssub(ms.s, ms.cinit[i], ms.cinit[i] + l - 1)
  end

  local function captures(ms, si, ei, whole)
    local n = (ms.level == 0 and whole) and 1 or ms.level
    local out = {}
    for i = 0, n - 1 do out[i + 1] = capture(ms, i, si, ei) end
    return out, n
  end

  -- The text and pattern arguments as LuaJIT reads them (the calls that come
  -- here have both, quick() sends the others to LuaJIT's checks).
  local function texts(s, p)
    if type(s) == "number" then s = tostring(s) end
    if type(p) == "number" then p = tostring(p) end
    return s, p
  end

  -- Runs one of the matchers below; a fault in the pattern names the
  -- script's line, the engine's own stop passes as it is.
  local function finish(ok, ...)
    if ok then return ... end
    local e = ...
    if getmetatable(e) == PATTERN_ERROR then error(e[1], 2) end
    error(e, 0)
  end
  local function run(f, ...)
    return finish(pcall(f, ...))
  end

  local function find(fname, isfind, s, p, init)
    s, p = texts(s, p)
    init = init or 1
    if type(init) ~= "number" then perr("invalid argument #3 to '" .. fname .. "' (number expected, got " .. luau_typeof(init) .. ")") end
    init = init < 0 and #s - floor(-init) or floor(init) - 1
    if init < 0 or init ~= init then init = 0 end
    if init > #s then init = #s end
    local ms = state(s, p)
    local pi = 1
    local anchor = sbyte(p, 1) == CARET
    if anchor then pi = 2 end
    local si = init + 1
    repeat
      ms.level = 0
      ms.depth = 0
      local e = domatch(ms, si, pi)
      if e then
        if isfind then
          local out, n = captures(ms, nil, nil, false)
          return si, e - 1, unpack(out, 1, n)
        end
        local out, n = captures(ms, si, e, true)
        return unpack(out, 1, n)
      end
      si = si + 1
    until si > ms.slen + 1 or anchor
    return nil
  end

  luau_string.find = function(s, p, init, plain)
    if plain or quick(s, p) then return S.find(s, p, init, plain) end
    return run(find, "find", true, s, p, init)
  end
  luau_string.match = function(s, p, init)
    if quick(s, p) then return S.match(s, p, init) end
    return run(find, "match", false, s, p, init)
  end

  local function replace(ms, out, si, ei, repl, kind)
    local whole = ssub(ms.s, si, ei - 1)
    local value
    if kind == "string" then
      local parts, i, len = {}, 1, #repl
      while i <= len do
        local c = sbyte(repl, i)
        if c ~= ESC then
          parts[#parts + 1] = schar(c)
        else
          i = i + 1
          local d = sbyte(repl, i) or 0
          if d < 48 or d > 57 then parts[#parts + 1] = schar(d)
          elseif d == 48 then parts[#parts + 1] = whole
          else
            local v = capture(ms, d - 49, si, ei)
            parts[#parts + 1] = type(v) == "number" and tostring(v) or v
          end
        end
        i = i + 1
      end
      out[#out + 1] = tconcat(parts)
      return
    elseif kind == "function" then
      local caps, n = captures(ms, si, ei, true)
      value = repl(unpack(caps, 1, n))
    else
      value = repl[capture(ms, 0, si, ei)]
    end
    if value == nil or value == false then
      out[#out + 1] = whole
    elseif type(value) == "string" or type(value) == "number" then
      out[#out + 1] = tostring(value)
    else
      perr("invalid replacement value (a " .. luau_typeof(value) .. ")")
    end
  end

  local function gsub(s, p, repl, kind, max)
    local ms = state(s, p)
    local pi = 1
    local anchor = sbyte(p, 1) == CARET
    if anchor then pi = 2 end
    local si, n, out = 1, 0, {}
    while n < max do
      ms.level = 0
      ms.depth = 0
      local e = domatch(ms, si, pi)
      if e then
        n = n + 1
        replace(ms, out, si, e, repl, kind)
      end
      if e and e > si then
        si = e
      elseif si <= ms.slen then
        out[#out + 1] = ssub(s, si, si)
        si = si + 1
      else
        break
      end
      if anchor then break end
    end
    out[#out + 1] = ssub(s, si)
    return tconcat(out), n
  end

  luau_string.gsub = function(s, p, repl, max)
    if quick(s, p) then return S.gsub(s, p, repl, max) end
    s, p = texts(s, p)
    local kind = type(repl)
    if kind == "number" then repl, kind = tostring(repl), "string" end
    if kind ~= "string" and kind ~= "function" and kind ~= "table" then
      error("invalid argument #3 to 'gsub' (string/function/table expected, got " .. luau_typeof(repl) .. ")", 2)
    end
    if max == nil then max = #s + 1 end
    if type(max) ~= "number" then error("invalid argument #4 to 'gsub' (number expected, got " .. luau_typeof(max) .. ")", 2) end
    return run(gsub, s, p, repl, kind, floor(max))
  end

  local function gmatchnext(ms, state)
    local si = state.at
    while si <= ms.slen + 1 do
      ms.level = 0
      ms.depth = 0
      local e = domatch(ms, si, 1)
      if e then
        state.at = e == si and e + 1 or e
        local caps, n = captures(ms, si, e, true)
        return unpack(caps, 1, n)
      end
      si = si + 1
    end
    state.at = si
    return nil
  end

  luau_string.gmatch = function(s, p)
    if quick(s, p) then return S.gmatch(s, p) end
    s, p = texts(s, p)
    local ms, at = state(s, p), { at = 1 }
    return function()
      return run(gmatchnext, ms, at)
    end
  end
end

luau_string.rep = function(s, n, sep)
  if type(s) == "number" then s = tostring(s) end
  if type(s) ~= "string" then error("invalid argument #1 to 'rep' (string expected, got " .. luau_typeof(s) .. ")", 2) end
  if type(n) ~= "number" then error("invalid argument #2 to 'rep' (number expected, got " .. luau_typeof(n) .. ")", 2) end
  if type(sep) == "number" then sep = tostring(sep) end
  if sep ~= nil and type(sep) ~= "string" then error("invalid argument #3 to 'rep' (string expected, got " .. luau_typeof(sep) .. ")", 2) end
  n = floor(n)
  if not (n >= 1) then return "" end
  local size = #s * n + (sep and #sep * (n - 1) or 0)
  if size >= 2 ^ 31 then error("string size overflow", 2) end
  return srep(s, n, sep)
end

-- table
local luau_table = lib(table, { "concat", "insert", "maxn", "remove", "sort", "foreach", "foreachi", "getn" })
local function writable(t, fname)
  if frozen[t] then error(READONLY, 3) end
  if type(t) ~= "table" then error("invalid argument #1 to '" .. fname .. "' (table expected, got " .. luau_typeof(t) .. ")", 3) end
  return t
end
luau_table.insert = function(t, ...)
  if frozen[t] ~= nil or type(t) ~= "table" then writable(t, "insert") end
  if select("#", ...) == 2 then
    -- LuaJIT would walk every place down to a far position, in C.
    local pos = ...
    if type(pos) ~= "number" then error("invalid argument #2 to 'insert' (number expected, got " .. luau_typeof(pos) .. ")", 2) end
    if not (pos >= 1 and pos <= #t + 1) then error("invalid argument #2 to 'insert' (position out of bounds)", 2) end
  end
  return tinsert(t, ...)
end
luau_table.remove = function(t, ...) writable(t, "remove") return table.remove(t, ...) end
luau_table.sort = function(t, f)
  writable(t, "sort")
  if f ~= nil and type(f) ~= "function" then error("invalid argument #2 to 'sort' (function expected, got " .. luau_typeof(f) .. ")", 2) end
  if #t <= WATCH then return table.sort(t, f) end
  -- A long sort asks the limits between its comparisons.
  local n = 0
  return table.sort(t, function(a, b)
    n = n + 1
    if n >= WATCH then
      n = 0
      watch()
    end
    if f then return f(a, b) end
    return a < b
  end)
end
luau_table.concat = function(t, sep, i, j)
  t = contents(t)
  if type(t) ~= "table" then error("invalid argument #1 to 'concat' (table expected, got " .. luau_typeof(t) .. ")", 2) end
  i = i or 1
  if j == nil then j = #t end
  if type(i) ~= "number" or type(j) ~= "number" or not (j - i >= WATCH and j - i < 2147483648) then
    return tconcat(t, sep, i, j)
  end
  -- A long join is made in pieces, the limits asked between them.
  if sep == nil then sep = "" end
  local parts = {}
  for a = i, j, WATCH do
    parts[#parts + 1] = tconcat(t, sep, a, math.min(a + WATCH - 1, j))
    watch()
  end
  return tconcat(parts, sep)
end
luau_table.getn = function(t) return #contents(t) end
luau_table.maxn = function(t) return table.maxn(contents(t)) end
luau_table.unpack = shared.unpack
luau_table.pack = function(...)
  return { n = select("#", ...), ... }
end
luau_table.create = function(n, v)
  if type(n) ~= "number" or not (n >= 0 and n < 2147483648) then error("invalid argument #1 to 'create' (size out of range)", 2) end
  local t = {}
  if v ~= nil then
    for i = 1, n do
      t[i] = v
      if i % WATCH == 0 then watch() end
    end
  end
  return t
end
luau_table.find = function(t, v, init)
  if type(t) ~= "table" then error("invalid argument #1 to 'find' (table expected, got " .. luau_typeof(t) .. ")", 2) end
  t = contents(t)
  init = init or 1
  if type(init) ~= "number" then error("invalid argument #3 to 'find' (number expected, got " .. luau_typeof(init) .. ")", 2) end
  if init < 1 then error("invalid argument #3 to 'find' (index out of range)", 2) end
  for i = init, #t do
    if t[i] == v then return i end
    if i % WATCH == 0 then watch() end
  end
  return nil
end
luau_table.clear = function(t)
  writable(t, "clear")
  local n = 0
  for k in next, t do
    t[k] = nil
    n = n + 1
    if n % WATCH == 0 then watch() end
  end
end
luau_table.clone = function(t)
  if type(t) ~= "table" then error("invalid argument #1 to 'clone' (table expected, got " .. luau_typeof(t) .. ")", 2) end
  local c = {}
  local n = 0
  for k, v in next, contents(t) do
    c[k] = v
    n = n + 1
    if n % WATCH == 0 then watch() end
  end
  local mt = frozen[t] and ownMeta[t] or getmetatable(t)
  if mt then setmetatable(c, mt) end
  return c
end
luau_table.freeze = function(t)
  if type(t) ~= "table" then error("invalid argument #1 to 'freeze' (table expected, got " .. luau_typeof(t) .. ")", 2) end
  if frozen[t] then error("invalid argument #1 to 'freeze' (table is already frozen)", 2) end
  local mt = getmetatable(t)
  if mt ~= nil and type(mt) ~= "table" then error("invalid argument #1 to 'freeze' (table has a protected metatable)", 2) end
  return freeze(t)
end
luau_table.isfrozen = function(t)
  if type(t) ~= "table" then error("invalid argument #1 to 'isfrozen' (table expected, got " .. luau_typeof(t) .. ")", 2) end
  return isfrozen(t)
end
luau_table.move = function(a1, f, e, t, a2)
  if type(a1) ~= "table" then error("invalid argument #1 to 'move' (table expected, got " .. luau_typeof(a1) .. ")", 2) end
  for n, v in ipairs({ f, e, t }) do
    if type(v) ~= "number" then error("invalid argument #" .. (n + 1) .. " to 'move' (number expected, got " .. luau_typeof(v) .. ")", 2) end
  end
  a2 = a2 or a1
  writable(a2, "move")
  local src = contents(a1)
  if e >= f then
    if not (e - f < 2147483647) then error("invalid argument #3 to 'move' (too many elements to move)", 2) end
    if not (t + (e - f) < 2147483648) then error("invalid argument #4 to 'move' (destination wrap around)", 2) end
    -- Overlapping ranges moving right are copied from the end.
    if t > e or t <= f or not rawequal(a1, a2) then
      for i = 0, e - f do
        a2[t + i] = src[f + i]
        if i % WATCH == WATCH - 1 then watch() end
      end
    else
      for i = e - f, 0, -1 do
        a2[t + i] = src[f + i]
        if i % WATCH == 0 then watch() end
      end
    end
  end
  return a2
end

-- math
local luau_math = lib(math, { "abs", "acos", "asin", "atan", "atan2", "ceil", "cos", "cosh", "deg", "exp", "floor",
  "fmod", "frexp", "huge", "ldexp", "log", "log10", "max", "min", "modf", "pi", "pow", "rad", "random",
  "randomseed", "sin", "sinh", "sqrt", "tan", "tanh" })
luau_math.log = function(x, base)
  if base == nil then return math.log(x) end
  if base == 2 then return math.log(x) / math.log(2) end
  if base == 10 then return math.log10(x) end
  return math.log(x) / math.log(base)
end
luau_math.clamp = function(x, lo, hi)
  if lo > hi then error("invalid argument #3 to 'clamp' (max must be greater than or equal to min)", 2) end
  if x < lo then return lo end
  if x > hi then return hi end
  return x
end
luau_math.sign = function(x)
  if x > 0 then return 1 elseif x < 0 then return -1 end
  return 0
end
luau_math.round = function(x)
  if x >= 0 then return floor(x + 0.5) end
  return -floor(-x + 0.5)
end
luau_math.map = function(x, inmin, inmax, outmin, outmax)
  return outmin + (x - inmin) * (outmax - outmin) / (inmax - inmin)
end
luau_math.lerp = function(a, b, t)
  if t == 1 then return b end
  return a + (b - a) * t
end
luau_math.isnan = function(x) return x ~= x end
luau_math.isinf = function(x) return x == huge or x == -huge end
luau_math.isfinite = function(x) return x == x and x ~= huge and x ~= -huge end
do
  -- Perlin's improved noise as Luau computes it: in single precision all
  -- through, over a 257-entry hash table with byte-wrapped sums and a
  -- 16-entry gradient table. The noise repeats every 256 units, so the inputs
  -- are wrapped first and keep their fractions however large they are.
  local fl = native.ffi.new("float[1]")
  local function f(x)
    fl[0] = x
    return tonumber(fl[0])
  end
  local hash = { [0] = 151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69,
    142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146,
    158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161,
    1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173,
    186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58,
    17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238,
    210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84,
    204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66,
    215, 61, 156, 180, 151 }
  local gx = { [0] = 1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0 }
  local gy = { [0] = 1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1 }
  local gz = { [0] = 0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1, 0, 1, 0, -1 }
  local function fade(t) return f(f(f(t * t) * t) * f(f(t * f(f(t * 6) - 15)) + 10)) end
  local function lerp(t, a, b) return f(a + f(t * f(b - a))) end
  local function grad(h, x, y, z)
    h = h % 16
    return f(f(gx[h] * x + gy[h] * y) + gz[h] * z)
  end
  local function cell(v)
    local c = floor(v)
    if c ~= c then return 0, c end
    return c % 256, c
  end
  local fmod = math.fmod
  luau_math.noise = function(x, y, z)
    if type(x) ~= "number" then error("invalid argument #1 to 'noise' (number expected, got " .. luau_typeof(x) .. ")", 2) end
    if y ~= nil and type(y) ~= "number" then error("invalid argument #2 to 'noise' (number expected, got " .. luau_typeof(y) .. ")", 2) end
    if z ~= nil and type(z) ~= "number" then error("invalid argument #3 to 'noise' (number expected, got " .. luau_typeof(z) .. ")", 2) end
    x, y, z = f(fmod(x, 256)), f(fmod(y or 0, 256)), f(fmod(z or 0, 256))
    local xi, xc = cell(x)
    local yi, yc = cell(y)
    local zi, zc = cell(z)
    x, y, z = f(x - xc), f(y - yc), f(z - zc)
    local u, v, w = fade(x), fade(y), fade(z)
    local x1, y1, z1 = f(x - 1), f(y - 1), f(z - 1)
    local a = (hash[xi] + yi) % 256
    local aa, ab = (hash[a] + zi) % 256, (hash[a + 1] + zi) % 256
    local b = (hash[xi + 1] + yi) % 256
    local ba, bb = (hash[b] + zi) % 256, (hash[b + 1] + zi) % 256
    local la = lerp(u, grad(hash[aa], x, y, z), grad(hash[ba], x1, y, z))
    local lb = lerp(u, grad(hash[ab], x, y1, z), grad(hash[bb], x1, y1, z))
    local la1 = lerp(u, grad(hash[aa + 1], x, y, z1), grad(hash[ba + 1], x1, y, z1))
    local lb1 = lerp(u, grad(hash[ab + 1], x, y1, z1), grad(hash[bb + 1], x1, y1, z1))
    return lerp(w, lerp(v, la, lb), lerp(v, la1, lb1))
  end
end
luau_math.nan = 0 / 0
luau_math.e = math.exp(1)
luau_math.phi = (1 + math.sqrt(5)) / 2
luau_math.sqrt2 = math.sqrt(2)
luau_math.tau = 2 * math.pi

-- os: time and dates only
local luau_os = lib(os, { "clock", "time", "date", "difftime" })

-- debug: traceback and info only
local luau_debug = {}
luau_debug.traceback = function(a, b, c)
  local co, msg, level = nil, a, b
  if type(a) == "thread" then co, msg, level = a, b, c end
  if msg ~= nil and type(msg) ~= "string" and type(msg) ~= "number" then return msg end
  if level ~= nil and type(level) ~= "number" then error("invalid argument #" .. (co and 3 or 2) .. " to 'traceback' (number expected, got " .. luau_typeof(level) .. ")", 2) end
  -- LuaJIT gives nil for a nil message: an empty one gives the text, after a line end.
  local text
  if co then text = debug.traceback(co, msg or "", level or 0) else text = debug.traceback(msg or "", (level or 1) + 1) end
  if msg == nil then text = ssub(text, 2) end
  -- Only the script's own frames: the runtime's and the engine's are left out.
  local out = {}
  for line in (text .. "\n"):gmatch("([^\n]*)\n") do
    if not line:find("^%s*runtime:") and not line:find("in function 'xpcall'", 1, true) then out[#out + 1] = line end
  end
  return tconcat(out, "\n")
end
luau_debug.info = function(a, b, c)
  local target, what
  if type(a) == "thread" then target, what = b, c else target, what = a, b end
  if type(what) ~= "string" then error("invalid argument #2 to 'info' (string expected)", 2) end
  if type(target) == "number" then
    if target < 0 then error("invalid argument #1 to 'info' (level can't be negative)", 2) end
    target = target + 1
  elseif type(target) ~= "function" then
    error("invalid argument #1 to 'info' (function or level expected)", 2)
  end
  local info = debug.getinfo(target, "Slnf")
  if not info then return nil end
  local out = {}
  for i = 1, #what do
    local c = ssub(what, i, i)
    if c == "s" then out[#out + 1] = info.short_src
    elseif c == "l" then out[#out + 1] = info.currentline or -1
    elseif c == "n" then out[#out + 1] = info.name
    elseif c == "a" then out[#out + 1] = info.nparams or 0; out[#out + 1] = info.isvararg or false
    elseif c == "f" then out[#out + 1] = info.func
    else error("invalid argument #2 to 'info' (invalid option)", 2) end
  end
  return unpack(out, 1, #out)
end

-- coroutine
local luau_coroutine = lib(coroutine, { "create", "running", "wrap", "yield" })
-- LuaJIT can't end a suspended coroutine: a closed one is remembered, and
-- counts as dead from then on.
local closed = setmetatable({}, { __mode = "k" })
local costatus = coroutine.status
local function cothread(co, fname)
  if type(co) ~= "thread" then error("invalid argument #1 to '" .. fname .. "' (thread expected, got " .. luau_typeof(co) .. ")", 3) end
  return co
end
luau_coroutine.isyieldable = function()
  local co, main = coroutine.running()
  return co ~= nil and not main
end
luau_coroutine.status = function(co)
  cothread(co, "status")
  if closed[co] then return "dead" end
  return costatus(co)
end
luau_coroutine.close = function(co)
  cothread(co, "close")
  local s = luau_coroutine.status(co)
  if s == "suspended" or s == "dead" then
    closed[co] = true
    return true
  end
  error("cannot close a " .. s .. " coroutine", 2)
end
luau_coroutine.resume = function(co, ...)
  cothread(co, "resume")
  if closed[co] then return false, "cannot resume dead coroutine" end
  if co == coroutine.running() then return false, "cannot resume non-suspended coroutine" end
  return coroutine.resume(co, ...)
end

-- bit32: unsigned 32-bit results, as Luau gives them
local band, bor, bxor, bnot, lshift, rshift, arshift, rol, ror =
  bit.band, bit.bor, bit.bxor, bit.bnot, bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror
local function u32(x) return x % 4294967296 end
local luau_bit32 = {}
luau_bit32.band = function(...)
  local r = -1
  for i = 1, select("#", ...) do r = band(r, (select(i, ...))) end
  return u32(r)
end
luau_bit32.bor = function(...)
  local r = 0
  for i = 1, select("#", ...) do r = bor(r, (select(i, ...))) end
  return u32(r)
end
luau_bit32.bxor = function(...)
  local r = 0
  for i = 1, select("#", ...) do r = bxor(r, (select(i, ...))) end
  return u32(r)
end
luau_bit32.btest = function(...) return luau_bit32.band(...) ~= 0 end
luau_bit32.bnot = function(x) return u32(bnot(x)) end
luau_bit32.lshift = function(x, n)
  if n >= 32 or n <= -32 then return 0 end
  if n < 0 then return u32(rshift(x, -n)) end
  return u32(lshift(x, n))
end
luau_bit32.rshift = function(x, n)
  if n >= 32 or n <= -32 then return 0 end
  if n < 0 then return u32(lshift(x, -n)) end
  return u32(rshift(x, n))
end
luau_bit32.arshift = function(x, n)
  if n >= 32 then return u32(arshift(x, 31)) end
  if n < 0 then return luau_bit32.lshift(x, -n) end
  return u32(arshift(x, n))
end
luau_bit32.lrotate = function(x, n) return u32(rol(x, n % 32)) end
luau_bit32.rrotate = function(x, n) return u32(ror(x, n % 32)) end
luau_bit32.extract = function(x, field, width)
  width = width or 1
  if field < 0 or width <= 0 or field + width > 32 then error("bad argument #2 to 'extract' (trying to access non-existent bits)", 2) end
  local mask = width == 32 and -1 or lshift(1, width) - 1
  return u32(band(rshift(x, field), mask))
end
luau_bit32.replace = function(x, v, field, width)
  width = width or 1
  if field < 0 or width <= 0 or field + width > 32 then error("bad argument #3 to 'replace' (trying to access non-existent bits)", 2) end
  local mask = width == 32 and -1 or lshift(1, width) - 1
  return u32(bor(band(x, bnot(lshift(mask, field))), lshift(band(v, mask), field)))
end
luau_bit32.countlz = function(x)
  x = u32(x)
  if x == 0 then return 32 end
  local n = 0
  while x < 2147483648 do x = x * 2; n = n + 1 end
  return n
end
luau_bit32.countrz = function(x)
  x = u32(x)
  if x == 0 then return 32 end
  local n = 0
  while x % 2 == 0 do x = x / 2; n = n + 1 end
  return n
end
luau_bit32.byteswap = function(x) return u32(bit.bswap(x)) end

-- utf8
local luau_utf8 = {}
luau_utf8.charpattern = "[\0-\x7F\xC2-\xFD][\x80-\xBF]*"
local function utf8char(cp)
  if cp < 0 or cp > 0x10FFFF then error("bad argument to 'char' (value out of range)", 3) end
  if cp < 0x80 then return schar(cp) end
  if cp < 0x800 then return schar(0xC0 + floor(cp / 64), 0x80 + cp % 64) end
  if cp < 0x10000 then return schar(0xE0 + floor(cp / 4096), 0x80 + floor(cp / 64) % 64, 0x80 + cp % 64) end
  return schar(0xF0 + floor(cp / 262144), 0x80 + floor(cp / 4096) % 64, 0x80 + floor(cp / 64) % 64, 0x80 + cp % 64)
end
luau_utf8.char = function(...)
  local out = {}
  for i = 1, select("#", ...) do out[i] = utf8char((select(i, ...))) end
  return tconcat(out)
end
-- Decodes the character at byte i: code point and the byte after it, or nil.
local function decode(s, i)
  local c = sbyte(s, i)
  if not c then return nil end
  if c < 0x80 then return c, i + 1 end
  local n, cp, min
  if c >= 0xF0 and c < 0xF8 then n, cp, min = 3, c - 0xF0, 0x10000
  elseif c >= 0xE0 then n, cp, min = 2, c - 0xE0, 0x800
  elseif c >= 0xC0 then n, cp, min = 1, c - 0xC0, 0x80
  else return nil end
  if c >= 0xF8 then return nil end
  for k = 1, n do
    local b = sbyte(s, i + k)
    if not b or b < 0x80 or b > 0xBF then return nil end
    cp = cp * 64 + (b - 0x80)
  end
  if cp < min or cp > 0x10FFFF or (cp >= 0xD800 and cp <= 0xDFFF) then return nil end
  return cp, i + n + 1
end
luau_utf8.codepoint = function(s, i, j)
  i = i or 1
  if i < 0 then i = #s + i + 1 end
  j = j or i
  if j < 0 then j = #s + j + 1 end
  local out = {}
  local p = i
  while p <= j do
    local cp, nextp = decode(s, p)
    if not cp then error("invalid UTF-8 code", 2) end
    out[#out + 1] = cp
    p = nextp
  end
  return unpack(out)
end
luau_utf8.len = function(s, i, j)
  i = i or 1
  j = j or -1
  if i < 0 then i = #s + i + 1 end
  if j < 0 then j = #s + j + 1 end
  local n, p = 0, i
  while p <= j do
    local cp, nextp = decode(s, p)
    if not cp then return nil, p end
    n = n + 1
    p = nextp
  end
  return n
end
luau_utf8.codes = function(s)
  return function(str, p)
    if p > 0 then
      local _, nextp = decode(str, p)
      p = nextp
    else
      p = 1
    end
    if p > #str then return nil end
    local cp = decode(str, p)
    if not cp then error("invalid UTF-8 code", 2) end
    return p, cp
  end, s, 0
end
luau_utf8.offset = function(s, n, i)
  local len = #s
  i = i or (n >= 0 and 1 or len + 1)
  if i < 0 then i = len + i + 1 end
  local function cont(p) local b = sbyte(s, p) return b and b >= 0x80 and b <= 0xBF end
  if n == 0 then
    while i > 1 and cont(i) do i = i - 1 end
    return i
  end
  if cont(i) then error("initial position is a continuation byte", 2) end
  if n < 0 then
    while n < 0 and i > 1 do
      repeat i = i - 1 until i <= 1 or not cont(i)
      n = n + 1
    end
  else
    n = n - 1
    while n > 0 and i <= len do
      repeat i = i + 1 until not cont(i)
      n = n - 1
    end
  end
  if n == 0 then return i end
  return nil
end

---------------------------------------------------------------------------
-- buffer: fixed-size byte arrays, their own type to scripts. A buffer is a
-- full userdata of its size made by the engine (so its bytes are the engine's
-- to read and write too); the library reads and writes it through the FFI.
---------------------------------------------------------------------------
local ffi = native.ffi
local newbuffer = native.newbuffer
buffers = { meta = bufmeta }
local u8p, i8p = ffi.typeof("uint8_t*"), ffi.typeof("int8_t*")
local u16p, i16p = ffi.typeof("uint16_t*"), ffi.typeof("int16_t*")
local u32p, i32p = ffi.typeof("uint32_t*"), ffi.typeof("int32_t*")
local f32p, f64p = ffi.typeof("float*"), ffi.typeof("double*")
local bufsize = native.buffersize
local cast, copy, fill, ffistring = ffi.cast, ffi.copy, ffi.fill, ffi.string
local luau_buffer = {}
local function bd(b, fname)
  if rawmeta(b) ~= bufmeta then
    error("invalid argument #1 to '" .. fname .. "' (buffer expected, got " .. luau_typeof(b) .. ")", 3)
  end
  return bufsize(b)
end
-- Offset and count are each checked against 0 and the buffer's length, so
-- that no negative, fractional, NaN or huge value reaches the FFI.
local function range(n, offset, size)
  if type(offset) ~= "number" or type(size) ~= "number" or not (offset >= 0 and size >= 0 and offset <= n and size <= n - offset)
    or offset ~= floor(offset) or size ~= floor(size) then
    error("buffer access out of bounds", 3)
  end
end
luau_buffer.create = function(n)
  if type(n) ~= "number" or n < 0 or n > 1073741824 then error("invalid argument #1 to 'create' (size out of range)", 2) end
  return newbuffer(floor(n))
end
luau_buffer.fromstring = function(s)
  local b = newbuffer(#s)
  copy(cast(u8p, b), s, #s)
  return b
end
luau_buffer.tostring = function(b)
  local n = bd(b, "tostring")
  return ffistring(cast(u8p, b), n)
end
luau_buffer.len = function(b) return bd(b, "len") end
local function accessor(name, ptype, size, conv)
  luau_buffer["read" .. name] = function(b, o)
    local n = bd(b, "read" .. name)
    range(n, o, size)
    return tonumber(cast(ptype, cast(u8p, b) + o)[0])
  end
  luau_buffer["write" .. name] = function(b, o, v)
    local n = bd(b, "write" .. name)
    range(n, o, size)
    if type(v) ~= "number" then error("invalid argument #3 to 'write" .. name .. "' (number expected, got " .. luau_typeof(v) .. ")", 2) end
    cast(ptype, cast(u8p, b) + o)[0] = conv(v)
  end
end
local function wrapint(bits, signed)
  local m = 2 ^ bits
  return function(v)
    v = v - v % 1
    v = v % m
    if signed and v >= m / 2 then v = v - m end
    return v
  end
end
accessor("u8", u8p, 1, wrapint(8, false))
accessor("i8", i8p, 1, wrapint(8, true))
accessor("u16", u16p, 2, wrapint(16, false))
accessor("i16", i16p, 2, wrapint(16, true))
accessor("u32", u32p, 4, wrapint(32, false))
accessor("i32", i32p, 4, wrapint(32, true))
accessor("f32", f32p, 4, function(v) return v end)
accessor("f64", f64p, 8, function(v) return v end)
-- Bits count from the first byte's lowest bit up; a read or write takes at
-- most 32 of them.
local function bitrange(b, offset, count, fname)
  local n = bd(b, fname)
  if type(offset) ~= "number" then error("invalid argument #2 to '" .. fname .. "' (number expected, got " .. luau_typeof(offset) .. ")", 3) end
  if type(count) ~= "number" or not (count >= 0 and count <= 32) then error("invalid argument #3 to '" .. fname .. "' (bit count is out of range)", 3) end
  offset, count = floor(offset), floor(count)
  if not (offset >= 0 and offset + count <= n * 8) then error("buffer access out of bounds", 3) end
  return cast(u8p, b), offset, count
end
luau_buffer.readbits = function(b, offset, count)
  local p
  p, offset, count = bitrange(b, offset, count, "readbits")
  local v = 0
  for i = count - 1, 0, -1 do
    local k = offset + i
    v = v * 2 + bit.band(bit.rshift(p[floor(k / 8)], k % 8), 1)
  end
  return v
end
luau_buffer.writebits = function(b, offset, count, value)
  local p
  p, offset, count = bitrange(b, offset, count, "writebits")
  if type(value) ~= "number" then error("invalid argument #4 to 'writebits' (number expected, got " .. luau_typeof(value) .. ")", 2) end
  local v = (value - value % 1) % 4294967296
  for i = 0, count - 1 do
    local k = offset + i
    local at, mask = floor(k / 8), bit.lshift(1, k % 8)
    if v % 2 == 1 then p[at] = bit.bor(p[at], mask) else p[at] = bit.band(p[at], bit.bnot(mask)) end
    v = floor(v / 2)
  end
end
luau_buffer.readstring = function(b, o, count)
  local n = bd(b, "readstring")
  range(n, o, count)
  return ffistring(cast(u8p, b) + o, count)
end
luau_buffer.writestring = function(b, o, s, count)
  local n = bd(b, "writestring")
  if type(s) ~= "string" then error("invalid argument #3 to 'writestring' (string expected, got " .. luau_typeof(s) .. ")", 2) end
  count = count or #s
  if type(count) == "number" and count > #s then error("invalid argument #4 to 'writestring' (string length overflow)", 2) end
  range(n, o, count)
  copy(cast(u8p, b) + o, s, count)
end
luau_buffer.copy = function(target, to, source, from, count)
  local nt, ns = bd(target, "copy"), bd(source, "copy")
  from = from or 0
  if count == nil and type(from) == "number" then count = ns - from end
  range(ns, from, count)
  range(nt, to, count)
  ffi.C.memmove(cast(u8p, target) + to, cast(u8p, source) + from, count)
end
luau_buffer.fill = function(b, o, v, count)
  local n = bd(b, "fill")
  if count == nil and type(o) == "number" then count = n - o end
  range(n, o, count)
  if type(v) ~= "number" then error("invalid argument #3 to 'fill' (number expected, got " .. luau_typeof(v) .. ")", 2) end
  fill(cast(u8p, b) + o, count, v % 256)
end

---------------------------------------------------------------------------
-- string.pack, string.unpack and string.packsize (Lua 5.3's formats).
---------------------------------------------------------------------------
do
  local packbuf = ffi.new("uint8_t[8]")
  local dblp, fltp = ffi.typeof("double*"), ffi.typeof("float*")
  -- Reads the format into a list of items: {kind, size, signed/align}.
  local function items(fmt, fname)
    local list, i, little, maxalign = {}, 1, true, 1
    local function num(default)
      local d = fmt:match("^%d+", i)
      if not d then return default end
      i = i + #d
      return tonumber(d)
    end
    while i <= #fmt do
      local c = fmt:sub(i, i)
      i = i + 1
      if c == "<" or c == "=" then little = true
      elseif c == ">" then little = false
      elseif c == "!" then maxalign = num(8)
      elseif c == " " then
      elseif c == "b" or c == "B" then list[#list + 1] = { "int", 1, c == "b", little }
      elseif c == "h" or c == "H" then list[#list + 1] = { "int", 2, c == "h", little }
      elseif c == "i" or c == "I" then
        local n = num(4)
        if n < 1 or n > 16 then error("integral size (" .. n .. ") out of limits [1,16]", 3) end
        list[#list + 1] = { "int", n, c == "i", little }
      elseif c == "l" or c == "L" or c == "j" or c == "J" or c == "T" then list[#list + 1] = { "int", 8, c == "l" or c == "j", little }
      elseif c == "f" then list[#list + 1] = { "float", 4, false, little }
      elseif c == "d" or c == "n" then list[#list + 1] = { "float", 8, false, little }
      elseif c == "s" then list[#list + 1] = { "lstr", num(8), false, little }
      elseif c == "z" then list[#list + 1] = { "zstr", 0 }
      elseif c == "x" then list[#list + 1] = { "pad", 1 }
      elseif c == "c" then
        local n = num(nil)
        if not n then error("missing size for format option 'c'", 3) end
        list[#list + 1] = { "fixed", n }
      else
        error("invalid format option '" .. c .. "'", 3)
      end
    end
    return list
  end
  local function putint(out, v, size, little)
    local bytes = {}
    local x = v
    for k = 1, size do
      bytes[k] = x % 256
      x = floor(x / 256)
    end
    if not little then
      local r = {}
      for k = 1, size do r[k] = bytes[size - k + 1] end
      bytes = r
    end
    out[#out + 1] = schar(unpack(bytes))
  end
  luau_string.pack = function(fmt, ...)
    local out, arg = {}, 1
    local args = { ... }
    for _, it in ipairs(items(fmt, "pack")) do
      local kind, size = it[1], it[2]
      if kind == "pad" then
        out[#out + 1] = "\0"
      else
        local v = args[arg]
        arg = arg + 1
        if kind == "int" then
          if type(v) ~= "number" then error("invalid argument #" .. arg .. " to 'pack' (number expected, got " .. luau_typeof(v) .. ")", 2) end
          if v ~= floor(v) then error("invalid argument #" .. arg .. " to 'pack' (number has no integer representation)", 2) end
          if size < 8 then
            local lim = 2 ^ (size * 8)
            if (it[3] and (v < -lim / 2 or v >= lim / 2)) or (not it[3] and (v < -lim / 2 or v >= lim)) then
              error("invalid argument #" .. arg .. " to 'pack' (integer overflow)", 2)
            end
          end
          putint(out, v, size, it[4])
        elseif kind == "float" then
          if type(v) ~= "number" then error("invalid argument #" .. arg .. " to 'pack' (number expected, got " .. luau_typeof(v) .. ")", 2) end
          if size == 4 then cast(fltp, packbuf)[0] = v else cast(dblp, packbuf)[0] = v end
          local b = ffistring(packbuf, size)
          out[#out + 1] = it[4] and b or b:reverse()
        elseif kind == "lstr" or kind == "zstr" or kind == "fixed" then
          if type(v) == "number" then v = numtext(v) end
          if type(v) ~= "string" then error("invalid argument #" .. arg .. " to 'pack' (string expected, got " .. luau_typeof(v) .. ")", 2) end
          if kind == "lstr" then putint(out, #v, size, it[4]) out[#out + 1] = v
          elseif kind == "zstr" then
            if v:find("\0", 1, true) then error("invalid argument #" .. arg .. " to 'pack' (string contains zeros)", 2) end
            out[#out + 1] = v .. "\0"
          else
            if #v > size then error("invalid argument #" .. arg .. " to 'pack' (string longer than given size)", 2) end
            out[#out + 1] = v .. srep("\0", size - #v)
          end
        end
      end
    end
    return tconcat(out)
  end
  luau_string.packsize = function(fmt)
    local n = 0
    for _, it in ipairs(items(fmt, "packsize")) do
      if it[1] == "zstr" or it[1] == "lstr" then error("invalid argument #1 to 'packsize' (variable-length format)", 2) end
      n = n + it[2]
    end
    return n
  end
  luau_string.unpack = function(fmt, data, pos)
    pos = pos or 1
    if pos < 0 then pos = #data + pos + 1 end
    if pos < 1 or pos > #data + 1 then error("invalid argument #3 to 'unpack' (initial position out of string)", 2) end
    local results = {}
    local function need(n)
      if pos + n - 1 > #data then error("invalid argument #2 to 'unpack' (data string too short)", 3) end
    end
    local function getint(size, signed, little)
      need(size)
      local v = 0
      for k = 1, size do
        local b = sbyte(data, little and (pos + size - k) or (pos + k - 1))
        v = v * 256 + b
      end
      if signed and size <= 8 and v >= 2 ^ (size * 8 - 1) then v = v - 2 ^ (size * 8) end
      pos = pos + size
      return v
    end
    for _, it in ipairs(items(fmt, "unpack")) do
      local kind, size = it[1], it[2]
      if kind == "pad" then need(1) pos = pos + 1
      elseif kind == "int" then results[#results + 1] = getint(size, it[3], it[4])
      elseif kind == "float" then
        need(size)
        local b = data:sub(pos, pos + size - 1)
        if not it[4] then b = b:reverse() end
        copy(packbuf, b, size)
        results[#results + 1] = size == 4 and tonumber(cast(fltp, packbuf)[0]) or tonumber(cast(dblp, packbuf)[0])
        pos = pos + size
      elseif kind == "lstr" then
        local n = getint(size, false, it[4])
        need(n)
        results[#results + 1] = data:sub(pos, pos + n - 1)
        pos = pos + n
      elseif kind == "zstr" then
        local e = data:find("\0", pos, true)
        if not e then error("invalid argument #2 to 'unpack' (unfinished string for format 'z')", 2) end
        results[#results + 1] = data:sub(pos, e - 1)
        pos = e + 1
      elseif kind == "fixed" then
        need(size)
        results[#results + 1] = data:sub(pos, pos + size - 1)
        pos = pos + size
      end
    end
    results[#results + 1] = pos
    return unpack(results, 1, #results)
  end
end

---------------------------------------------------------------------------
-- vector: three single-precision components, immutable, a type of its own.
---------------------------------------------------------------------------
local f32 = ffi.new("float[1]")
local function single(x)
  f32[0] = x
  return tonumber(f32[0])
end
local vecdata = setmetatable({}, { __mode = "k" })
local vecproto = G.newproxy(true)
local vecmeta = getmetatable(vecproto)
vectors = { meta = vecmeta }
-- Vectors are values: equal vectors are one object, so that they find the
-- same entry as table keys. The objects are kept only while in use.
local vecvalues = setmetatable({}, { __mode = "v" })
local function newvec(x, y, z)
  x, y, z = single(x), single(y), single(z)
  local key = x .. "," .. y .. "," .. z
  local v = vecvalues[key]
  if v then return v end
  v = G.newproxy(vecproto)
  vecdata[v] = { x, y, z }
  if x == x and y == y and z == z then vecvalues[key] = v end
  return v
end
local function vc(v, fname, n)
  local d = vecdata[v]
  if not d then error("invalid argument #" .. (n or 1) .. " to '" .. fname .. "' (vector expected, got " .. luau_typeof(v) .. ")", 3) end
  return d
end
local axes = { x = 1, y = 2, z = 3, X = 1, Y = 2, Z = 3 }
vecmeta.__type = "vector"
vecmeta.__metatable = "The metatable is locked"
vecmeta.__index = function(v, k)
  local i = axes[k]
  if i then return vecdata[v][i] end
  error("attempt to index vector with '" .. luau_tostring(k) .. "'", 2)
end
vecmeta.__newindex = function() error("attempt to index vector with a value (vectors can't be changed)", 2) end
vecmeta.__tostring = function(v)
  local d = vecdata[v]
  return numtext(d[1]) .. ", " .. numtext(d[2]) .. ", " .. numtext(d[3])
end
vecmeta.__eq = function(a, b)
  local p, q = vecdata[a], vecdata[b]
  return p ~= nil and q ~= nil and p[1] == q[1] and p[2] == q[2] and p[3] == q[3]
end
local function arith(op)
  return function(a, b)
    local p, q = vecdata[a], vecdata[b]
    if p and q then return newvec(op(p[1], q[1]), op(p[2], q[2]), op(p[3], q[3])) end
    if p and type(b) == "number" then return newvec(op(p[1], b), op(p[2], b), op(p[3], b)) end
    if q and type(a) == "number" then return newvec(op(a, q[1]), op(a, q[2]), op(a, q[3])) end
    error("attempt to perform arithmetic on " .. luau_typeof(p and b or a), 2)
  end
end
vecmeta.__add = arith(function(x, y) return x + y end)
vecmeta.__sub = arith(function(x, y) return x - y end)
vecmeta.__mul = arith(function(x, y) return x * y end)
vecmeta.__div = arith(function(x, y) return x / y end)
vecmeta.__idiv = arith(function(x, y) return floor(x / y) end)
vecmeta.__unm = function(a) local p = vecdata[a] return newvec(-p[1], -p[2], -p[3]) end
local luau_vector = {}
luau_vector.create = function(x, y, z)
  if type(x) ~= "number" then error("invalid argument #1 to 'create' (number expected, got " .. luau_typeof(x) .. ")", 2) end
  if type(y) ~= "number" then error("invalid argument #2 to 'create' (number expected, got " .. luau_typeof(y) .. ")", 2) end
  return newvec(x, y, z or 0)
end
luau_vector.magnitude = function(v)
  local d = vc(v, "magnitude")
  return single(math.sqrt(d[1] * d[1] + d[2] * d[2] + d[3] * d[3]))
end
luau_vector.normalize = function(v)
  local d = vc(v, "normalize")
  local inv = single(1 / single(math.sqrt(d[1] * d[1] + d[2] * d[2] + d[3] * d[3])))
  return newvec(d[1] * inv, d[2] * inv, d[3] * inv)
end
luau_vector.cross = function(a, b)
  local p, q = vc(a, "cross"), vc(b, "cross", 2)
  return newvec(p[2] * q[3] - p[3] * q[2], p[3] * q[1] - p[1] * q[3], p[1] * q[2] - p[2] * q[1])
end
luau_vector.dot = function(a, b)
  local p, q = vc(a, "dot"), vc(b, "dot", 2)
  return single(p[1] * q[1] + p[2] * q[2] + p[3] * q[3])
end
luau_vector.angle = function(a, b, axis)
  local p, q = vc(a, "angle"), vc(b, "angle", 2)
  local cx, cy, cz = p[2] * q[3] - p[3] * q[2], p[3] * q[1] - p[1] * q[3], p[1] * q[2] - p[2] * q[1]
  local sinA = math.sqrt(cx * cx + cy * cy + cz * cz)
  local cosA = p[1] * q[1] + p[2] * q[2] + p[3] * q[3]
  local angle = math.atan2(sinA, cosA)
  if axis ~= nil then
    local r = vc(axis, "angle", 3)
    if cx * r[1] + cy * r[2] + cz * r[3] < 0 then angle = -angle end
  end
  return single(angle)
end
local function each(name, f)
  luau_vector[name] = function(v)
    local d = vc(v, name)
    return newvec(f(d[1]), f(d[2]), f(d[3]))
  end
end
each("floor", floor)
each("ceil", math.ceil)
each("abs", math.abs)
each("sign", luau_math.sign)
luau_vector.clamp = function(v, lo, hi)
  local d, a, b = vc(v, "clamp"), vc(lo, "clamp", 2), vc(hi, "clamp", 3)
  for i = 1, 3 do
    if a[i] > b[i] then error("invalid argument #3 to 'clamp' (max.. must be greater than or equal to min..)", 2) end
  end
  return newvec(luau_math.clamp(d[1], a[1], b[1]), luau_math.clamp(d[2], a[2], b[2]), luau_math.clamp(d[3], a[3], b[3]))
end
local function fold(name, pick)
  luau_vector[name] = function(first, ...)
    local r = vc(first, name)
    local x, y, z = r[1], r[2], r[3]
    for i = 1, select("#", ...) do
      local d = vc((select(i, ...)), name, i + 1)
      x, y, z = pick(x, d[1]), pick(y, d[2]), pick(z, d[3])
    end
    return newvec(x, y, z)
  end
end
fold("max", math.max)
fold("min", math.min)
luau_vector.lerp = function(a, b, t)
  local p, q = vc(a, "lerp"), vc(b, "lerp", 2)
  return newvec(p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t, p[3] + (q[3] - p[3]) * t)
end
luau_vector.zero = newvec(0, 0, 0)
luau_vector.one = newvec(1, 1, 1)

---------------------------------------------------------------------------
-- integer: 64-bit integers, a type of their own (LuaJIT's int64_t).
---------------------------------------------------------------------------
local i64, u64 = ffi.typeof("int64_t"), ffi.typeof("uint64_t")
local istype = ffi.istype
local function isint(v) return type(v) == "cdata" and istype(i64, v) end
local function ci(v, fname, n)
  if not isint(v) then error("invalid argument #" .. (n or 1) .. " to '" .. fname .. "' (integer expected, got " .. luau_typeof(v) .. ")", 3) end
  return v
end
local function u(v) return ffi.cast(u64, v) end
local function s(v) return ffi.cast(i64, v) end
local luau_integer = {}
luau_integer.create = function(x)
  if type(x) ~= "number" then error("invalid argument #1 to 'create' (number expected, got " .. luau_typeof(x) .. ")", 2) end
  if x >= -9223372036854775808 and x < 9223372036854775808 and x == floor(x) then return i64(x) end
  return nil
end
luau_integer.fromstring = function(str, base)
  base = base or 10
  if base < 2 or base > 36 then error("invalid argument #2 to 'fromstring' (base out of range)", 2) end
  local neg, digits = str:match("^%s*([+-]?)(%w+)%s*$")
  if not digits then return nil end
  local r = u64(0)
  for c in digits:gmatch(".") do
    local d = tonumber(c, 36)
    if not d or d >= base then return nil end
    local nxt = r * base + d
    if (nxt - d) / base ~= r then return nil end
    r = nxt
  end
  if neg == "-" then return s(-r) end
  return s(r)
end
luau_integer.tonumber = function(v) return tonumber(ci(v, "tonumber")) end
luau_integer.neg = function(a) return -ci(a, "neg") end
luau_integer.add = function(a, b) return ci(a, "add") + ci(b, "add", 2) end
luau_integer.sub = function(a, b) return ci(a, "sub") - ci(b, "sub", 2) end
luau_integer.mul = function(a, b) return ci(a, "mul") * ci(b, "mul", 2) end
local function nonzero(b, fname) if b == 0 then error("integer division by zero", 3) end return b end
luau_integer.div = function(a, b) return ci(a, "div") / nonzero(ci(b, "div", 2), "div") end
luau_integer.rem = function(a, b) return ci(a, "rem") % nonzero(ci(b, "rem", 2), "rem") end
luau_integer.idiv = function(a, b)
  ci(a, "idiv")
  nonzero(ci(b, "idiv", 2), "idiv")
  local q = a / b
  if (a % b ~= 0) and ((a < 0) ~= (b < 0)) then q = q - 1 end
  return q
end
luau_integer.mod = function(a, b)
  ci(a, "mod")
  nonzero(ci(b, "mod", 2), "mod")
  local r = a % b
  if r ~= 0 and ((r < 0) ~= (b < 0)) then r = r + b end
  return r
end
luau_integer.udiv = function(a, b) return s(u(ci(a, "udiv")) / u(nonzero(ci(b, "udiv", 2)))) end
luau_integer.urem = function(a, b) return s(u(ci(a, "urem")) % u(nonzero(ci(b, "urem", 2)))) end
luau_integer.min = function(a, b) return ci(a, "min") < ci(b, "min", 2) and a or b end
luau_integer.max = function(a, b) return ci(a, "max") > ci(b, "max", 2) and a or b end
luau_integer.clamp = function(a, lo, hi)
  ci(a, "clamp") ci(lo, "clamp", 2) ci(hi, "clamp", 3)
  if lo > hi then error("invalid argument #3 to 'clamp' (max must be greater than or equal to min)", 2) end
  if a < lo then return lo elseif a > hi then return hi end
  return a
end
luau_integer.band = function(...) local r = i64(-1) for i = 1, select("#", ...) do r = bit.band(r, ci((select(i, ...)), "band", i)) end return r end
luau_integer.bor = function(...) local r = i64(0) for i = 1, select("#", ...) do r = bit.bor(r, ci((select(i, ...)), "bor", i)) end return r end
luau_integer.bxor = function(...) local r = i64(0) for i = 1, select("#", ...) do r = bit.bxor(r, ci((select(i, ...)), "bxor", i)) end return r end
luau_integer.bnot = function(a) return bit.bnot(ci(a, "bnot")) end
luau_integer.btest = function(...) return luau_integer.band(...) ~= 0 end
luau_integer.lt = function(a, b) return ci(a, "lt") < ci(b, "lt", 2) end
luau_integer.le = function(a, b) return ci(a, "le") <= ci(b, "le", 2) end
luau_integer.gt = function(a, b) return ci(a, "gt") > ci(b, "gt", 2) end
luau_integer.ge = function(a, b) return ci(a, "ge") >= ci(b, "ge", 2) end
luau_integer.ult = function(a, b) return u(ci(a, "ult")) < u(ci(b, "ult", 2)) end
luau_integer.ule = function(a, b) return u(ci(a, "ule")) <= u(ci(b, "ule", 2)) end
luau_integer.ugt = function(a, b) return u(ci(a, "ugt")) > u(ci(b, "ugt", 2)) end
luau_integer.uge = function(a, b) return u(ci(a, "uge")) >= u(ci(b, "uge", 2)) end
local function count(n) n = tonumber(n) return n end
luau_integer.lshift = function(a, n) n = count(ci(n, "lshift", 2)) if n >= 64 or n <= -64 then return i64(0) end
  if n < 0 then return s(bit.rshift(u(a), -n)) end return bit.lshift(ci(a, "lshift"), n) end
luau_integer.rshift = function(a, n) n = count(ci(n, "rshift", 2)) if n >= 64 or n <= -64 then return i64(0) end
  if n < 0 then return bit.lshift(a, -n) end return s(bit.rshift(u(ci(a, "rshift")), n)) end
luau_integer.arshift = function(a, n) n = count(ci(n, "arshift", 2)) if n >= 64 then n = 63 end
  if n < 0 then return luau_integer.lshift(a, i64(-n)) end return bit.arshift(ci(a, "arshift"), n) end
luau_integer.lrotate = function(a, n) return bit.rol(ci(a, "lrotate"), count(ci(n, "lrotate", 2)) % 64) end
luau_integer.rrotate = function(a, n) return bit.ror(ci(a, "rrotate"), count(ci(n, "rrotate", 2)) % 64) end
luau_integer.extract = function(a, f, w)
  ci(a, "extract") f = count(ci(f, "extract", 2)) w = w and count(ci(w, "extract", 3)) or 1
  if f < 0 or f > 63 then error("invalid argument #2 to 'extract' (field cannot be negative)", 2) end
  if w <= 0 then error("invalid argument #3 to 'extract' (width must be positive)", 2) end
  if f + w > 64 then error("trying to access non-existent bits", 2) end
  local mask = w == 64 and u64(-1) or (bit.lshift(u64(1), w) - 1)
  return s(bit.band(bit.rshift(u(a), f), mask))
end
luau_integer.replace = function(a, r, f, w)
  ci(a, "replace") ci(r, "replace", 2) f = count(ci(f, "replace", 3)) w = w and count(ci(w, "replace", 4)) or 1
  if f < 0 or f > 63 then error("invalid argument #3 to 'replace' (field cannot be negative)", 2) end
  if w <= 0 then error("invalid argument #4 to 'replace' (width must be positive)", 2) end
  if f + w > 64 then error("trying to access non-existent bits", 2) end
  local base = w == 64 and u64(-1) or (bit.lshift(u64(1), w) - 1)
  local mask = bit.bxor(u64(-1), bit.lshift(base, f))
  return s(bit.bor(bit.band(u(a), mask), bit.lshift(bit.band(u(r), base), f)))
end
luau_integer.countlz = function(a)
  local n = u(ci(a, "countlz"))
  if n == 0 then return i64(64) end
  local c = 0
  while bit.band(n, bit.lshift(u64(1), 63)) == 0 do n = bit.lshift(n, 1) c = c + 1 end
  return i64(c)
end
luau_integer.countrz = function(a)
  local n = u(ci(a, "countrz"))
  if n == 0 then return i64(64) end
  local c = 0
  while bit.band(n, 1) == 0 do n = bit.rshift(n, 1) c = c + 1 end
  return i64(c)
end
luau_integer.bswap = function(a) return bit.bswap(ci(a, "bswap")) end
luau_integer.maxsigned = s(bit.rshift(u64(0) - 1, 1))
luau_integer.minsigned = -luau_integer.maxsigned - 1


---------------------------------------------------------------------------
-- The shared globals, read-only.
---------------------------------------------------------------------------
shared.string = freeze(luau_string)
shared.table = freeze(luau_table)
shared.math = freeze(luau_math)
shared.os = freeze(luau_os)
shared.debug = freeze(luau_debug)
shared.coroutine = freeze(luau_coroutine)
shared.bit32 = freeze(luau_bit32)
shared.utf8 = freeze(luau_utf8)
shared.buffer = freeze(luau_buffer)
shared.vector = freeze(luau_vector)
shared.integer = freeze(luau_integer)

-- The globals' own view of themselves; each script gets one of its own
-- (api.newglobals), this one names `_G` among the globals.
shared._G = setmetatable({}, { __index = shared, __newindex = refuse })
frozen[shared._G] = shared

-- Methods on strings reach the same read-only string table.
local smeta = getmetatable("")
smeta.__index = shared.string
smeta.__metatable = freeze({ __index = shared.string })

-- Indexing what can't be indexed, to read or to write, fails in Luau's words
-- at the script's line: "attempt to index nil with 'name'", the key by its
-- type when it isn't a text of at most 64 bytes.
local function noindex(v, k)
  local key = type(k) == "string" and #k <= 64 and "'" .. k .. "'" or luau_typeof(k)
  error("attempt to index " .. luau_typeof(v) .. " with " .. key, 2)
end
unindexable.__index = noindex
unindexable.__newindex = noindex
for _, v in ipairs({ false, 0, noindex, coroutine.create(noindex) }) do debug.setmetatable(v, unindexable) end
debug.setmetatable(nil, unindexable)
smeta.__newindex = noindex
bufmeta.__index = noindex
bufmeta.__newindex = noindex

local api = {}

-- Each script and plugin sees `qrl` through a view of its own, read-only
-- like the rest, holding copies of the command groups: the groups stay
-- writable, and what one script or plugin puts in them is its own, so every
-- other one keeps running the commands.
local qrlmeta
local function qrlview()
  local base = shared.qrl
  if base == nil then return nil end
  if not qrlmeta then
    qrlmeta = ownMeta[base]
    if qrlmeta then freeze(qrlmeta) end
  end
  local view = {}
  for k, v in next, contents(base) do
    if type(v) == "table" then
      local group = {}
      for name, f in next, v do group[name] = f end
      local gm = rawmeta(v)
      if gm then setmetatable(group, gm) end
      v = group
    end
    view[k] = v
  end
  if qrlmeta then setmetatable(view, qrlmeta) end
  return freeze(view)
end

-- A new table of globals for one script: its own assignments stay in it,
-- and everything else reads through to the shared globals (and its own
-- `qrl`). `_G` reads the same and refuses writes, like every library table.
api.newglobals = function()
  local own = {}
  for k, v in next, shared do own[k] = v end
  own.qrl = qrlview()
  local globalsView = setmetatable({}, { __index = own, __newindex = refuse })
  frozen[globalsView] = own
  own._G = globalsView
  local env = setmetatable({}, { __index = own, __metatable = false })
  scriptEnvs[env] = true
  return env
end
-- The names the debugger shows for the library functions and the helpers:
-- their names in their tables ("upper"; a command by its full name, "layer.add").
local fnames = setmetatable({}, { __mode = "k" })
api.fnames = fnames
api.namefunctions = function()
  for k, v in next, shared do
    if type(v) == "function" then fnames[v] = k end
    if frozen[v] and k ~= "_G" then
      for name, f in next, frozen[v] do
        if type(f) == "function" then fnames[f] = name end
        if k == "qrl" and type(f) == "table" then
          for cmd, g in next, f do
            if type(g) == "function" then fnames[g] = name .. "." .. cmd end
          end
        end
      end
    end
  end
end
api.freeze = freeze
api.shared = shared
api.isfrozen = isfrozen
api.tostring = luau_tostring
api.typeof = luau_typeof
api.contents = contents
api.setfenv = setfenv

return rt, shared, api
