// Everything a script translator's interpreter holds, as one text: every
// table, function and full userdata reachable from the registry, the globals
// and the strings' metatable, with their entries, metatables, environments
// and upvalues. Objects are numbered in the order a walk with sorted keys
// meets them, so two dumps of one interpreter are equal exactly when what it
// holds did not change (what a userdata holds inside is not seen).
#pragma once

#include <string>

#include <lua.hpp>

namespace xlatortest {

inline const char* const kLuaStateDump = R"lua(
local ids, order, lines = {}, {}, {}
local kinds = { table = "T", ["function"] = "F", userdata = "U", thread = "C" }
local rank = { boolean = 1, number = 2, string = 3, lightuserdata = 4 }
local function text(v)
  local t = type(v)
  if kinds[t] then
    if not ids[v] then
      order[#order + 1] = v
      ids[v] = kinds[t] .. #order
    end
    return ids[v]
  elseif t == "string" then
    return string.format("%q", v)
  elseif t == "number" then
    return string.format("%.17g", v)
  end
  return t .. ":" .. tostring(v)
end
local function sortKey(k)
  local r = rank[type(k)] or 5
  if r == 2 then return r, string.format("%.17g", k) end
  return r, tostring(k)
end
local function before(a, b)
  local ra, ta = sortKey(a)
  local rb, tb = sortKey(b)
  if ra ~= rb then return ra < rb end
  return ta < tb
end
text(debug.getregistry())
text(_G)
text(debug.getmetatable(""))
local i = 1
while order[i] do
  local v = order[i]
  local t = type(v)
  local line = { ids[v] }
  if t == "table" then
    line[#line + 1] = "mt=" .. text(debug.getmetatable(v))
    local keys = {}
    for k in next, v do keys[#keys + 1] = k end
    table.sort(keys, before)
    for _, k in ipairs(keys) do
      line[#line + 1] = text(k) .. "=" .. text(rawget(v, k))
    end
  elseif t == "function" then
    line[#line + 1] = "env=" .. text(getfenv(v))
    local u = 1
    while true do
      local name, value = debug.getupvalue(v, u)
      if name == nil then break end
      line[#line + 1] = "up" .. u .. "=" .. text(value)
      u = u + 1
    end
  elseif t == "userdata" then
    line[#line + 1] = "mt=" .. text(debug.getmetatable(v))
    line[#line + 1] = "env=" .. text(debug.getfenv(v))
  end
  lines[#lines + 1] = table.concat(line, " ")
  i = i + 1
end
return table.concat(lines, "\n")
)lua";

/// The dump of L, or "error: ..." when the walk failed.
inline std::string dumpLuaState(lua_State* L) {
    std::string out;
    if (luaL_dostring(L, kLuaStateDump) != 0) {
        out = std::string("error: ") + lua_tostring(L, -1);
    } else {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        out.assign(text != nullptr ? text : "", length);
    }
    lua_settop(L, 0);
    return out;
}

} // namespace xlatortest
