-- Small JSON module with the encode/decode interface the translator scripts use.
-- It works on its own cjson instance, so configuration changes made here do not
-- leak into other users of "cjson".
local cjson = require "cjson"

local codec = cjson.new()

local json = {}

-- The value that stands for a JSON null.
json.null = codec.null

-- Encodes a Lua value as JSON text.
function json.encode(value)
  return codec.encode(value)
end

-- Decodes JSON text; `start` (1-based, optional) skips leading characters.
-- Returns the value and the position after the decoded text.
function json.decode(text, start)
  if type(text) ~= "string" then
    error("json.decode expects a string, got " .. type(text), 2)
  end
  start = start or 1
  if start > 1 then
    text = string.sub(text, start)
  end
  return codec.decode(text), start + string.len(text)
end

return json
