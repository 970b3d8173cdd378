-- Glue between the host and the translator scripts: the globals the host reads,
-- the message handler of its protected calls and the interpreter set-up.

qvxlatorlua_name = ""       -- name the translator was created under
qvxlatorlua_xlator = nil    -- the translator module
qvxlatorlua_settings = {}   -- settings of the registration

-- Message handler: the message followed by the stack trace.
function qvxlatorlua_errHandler(message)
  return tostring(message) .. "\n" .. debug.traceback()
end

-- A driver name becomes a directory and a module name: keep it a single plain name.
local function isPlainName(name)
  return type(name) == "string" and name ~= ""
    and string.find(name, "/", 1, true) == nil
    and string.find(name, "..", 1, true) == nil
end

function qvxlatorlua_setupEnv(name, registrationInfo)
  local json = require "json"
  local info = json.decode(registrationInfo)
  if type(info) ~= "table" then
    error("registration info is not a JSON object")
  end
  qvxlatorlua_name = name

  -- Only the scripts built into the library may run: nothing is searched on
  -- disk, whatever "qvxlatorlua_path" says.
  package.path = ""
  package.cpath = ""

  local xlatorName = info.qvxlatorlua_xlator
  if type(xlatorName) ~= "string" then
    error("registration info names no translator module")
  end
  local xlator = require(xlatorName)
  if type(xlator) ~= "table" then
    error("translator module \"" .. xlatorName .. "\" is not a table")
  end
  qvxlatorlua_xlator = xlator

  local s = info.qvxlatorlua_settings
  if s ~= nil and s ~= json.null then
    if type(s) ~= "table" then
      error("qvxlatorlua_settings is not a JSON object")
    end
    if s.driverName ~= nil and not isPlainName(s.driverName) then
      error("invalid driver name")
    end
    qvxlatorlua_settings = s
  end
end
