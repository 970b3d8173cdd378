-- The device library's translator: explains a status code from the error tables
-- and error files, and renders the details of an error payload in the caller's
-- language with the term and attribute tables.
-- An instance of our own, so its settings touch no other user of the module.
local cjson = require("cjson").new()
-- A number out of the double range (1e400 reads as infinity) is no reason to
-- lose the whole description: the debug copy of the payload shows it as null.
cjson.encode_invalid_numbers("null")
local qvmxl_utilities = require "qvmxl_utilities"

local mxlator = {}

-- Three-letter language codes by language index; other indexes use "zzz".
local kLanguages = { [0] = "eng", "fra", "deu", "jpn", "kor", "chs" }
-- Development environments by ADE index; only the attribute table names use them.
local kAdes = { [0] = "none", "ansic", "graphical", "dotnet" }

local kDescriptionNotFound = "Error description not found"
-- How the error texts of a build are installed where the translators look.
local kInstallTexts = "cmake --install build/release --component texts"
local kErrorUnsupportedFormat = -52029

-- Usage types whose value is an attribute identifier, shown by the attribute's name.
local kAttributeUsageTypes = {
  kUsageTypeAttributeId = true,
  kUsageTypeAttributeIdentifier = true,
  kUsageTypeAffectedAttribute = true,
  kUsageTypeConflictingAttr = true,
  kUsageTypeConflictingProperty = true,
  kUsageTypeUnspecifiedProperty = true,
}

local function settings()
  return qvxlatorlua_settings or {}
end

local function loadModule(name)
  -- Nothing is searched on disk (setupEnv empties both paths): a module that
  -- is neither loaded nor embedded cannot load, and asking require says so
  -- at some cost.
  if package.loaded[name] == nil and package.preload[name] == nil
      and package.path == "" and package.cpath == "" then
    return nil
  end
  local ok, module = pcall(require, name)
  if ok and type(module) == "table" then
    return module
  end
  return nil
end

-- Errors of an open that say nothing of the texts: the process or the system
-- ran short (Linux's numbers, as the host's payload gives them).
local kShortages = { [24] = "EMFILE", [23] = "ENFILE", [12] = "ENOMEM" }

-- The shortage a failed look-up's payload names, or nil.
local function shortageOf(failure)
  if type(failure) ~= "string" then
    return nil
  end
  local ok, payload = pcall(cjson.decode, failure)
  local errno = ok and type(payload) == "table" and type(payload.internal_error) == "table"
    and payload.internal_error.api == "errno" and payload.internal_error.code
  return kShortages[errno]
end

-- Runs a lookup whose failures count as "not found"; the text, whether the
-- files it read explain any code at all, and the shortage that kept it from
-- reading them, if any.
local function lookup(fn, ...)
  local ok, text, holdsTexts = pcall(fn, ...)
  if not ok then
    return nil, false, shortageOf(text)
  end
  if type(text) ~= "string" then
    text = nil
  end
  return text, holdsTexts == true, nil
end

local function expand(path)
  return qvxlatorluautils.expandPath(qvxlatorlua_name, path)
end

-- The deepest folder that holds every one of the folders, or "".
local function commonFolder(folders)
  local common = folders[1]
  for i = 2, #folders do
    local folder = folders[i]
    while common ~= "" and folder ~= common and folder:sub(1, #common + 1) ~= common .. "/" do
      common = common:match("^(.*)/[^/]*$") or ""
    end
  end
  return common
end

-- What a shortage kept from being opened.
local kShortageTexts = {
  EMFILE = "no free file descriptor",
  ENFILE = "no free file descriptor in the system",
  ENOMEM = "not enough memory",
}

-- Where a text could not be read for want of descriptors or memory, says so
-- (the texts may well be installed); where no text file was found at all,
-- says where the texts were looked for and how they are installed (short
-- enough for the 256-byte message buffer of the IVI error functions); with
-- texts installed, the code is one they do not explain.
local function descriptionNotFound(searched, textsFound, shortage)
  local where = commonFolder(searched)
  if where == "" then
    where = table.concat(searched, " and ")
  end
  if shortage ~= nil then
    return "Error description not read: the error texts below " .. where
      .. " could not be opened: " .. kShortageTexts[shortage] .. " (" .. shortage .. ")."
  end
  if textsFound then
    return kDescriptionNotFound
  end
  return kDescriptionNotFound .. " in the error texts below " .. where
    .. ". Install them with: " .. kInstallTexts
end

function mxlator.getStaticDesc(code, lang, ade)
  local s = settings()
  local lang3 = kLanguages[lang] or "zzz"
  local langDir = qvmxl_utilities.convertLangShortToLong(lang3)
  local errorsDir = expand(s.qvSharedErrorsDir)
  code = qvmxl_unmapErrorCode(code)

  local text, foundLang
  -- The folders searched, named when no text file is found, whether one was,
  -- and the first shortage that kept one from being read.
  local searched = { errorsDir }
  local textsFound = false
  local shortage

  -- One look-up: its text, and what it says of the files it read.
  local function look(fn, ...)
    local found, holds, short = lookup(fn, ...)
    textsFound = textsFound or holds
    shortage = shortage or short
    return found
  end

  -- Error tables shipped as script modules.
  for _, name in ipairs({ "errors_" .. lang3, "errors_eng" }) do
    local errors = loadModule(name)
    if errors ~= nil then
      textsFound = true
      if errors.encoding ~= "utf-8" then
        error("Unsupported encoding")
      end
      text = errors.getString(code)
      foundLang = (name == "errors_eng") and 0 or lang
      break
    end
  end

  -- The driver's own errors directory, by language and then in English.
  if text == nil and s.MIErrorsDir ~= nil and s.driverName ~= nil then
    local ok, base = pcall(expand, s.MIErrorsDir)
    if ok then
      searched[#searched + 1] = base .. "/" .. s.driverName
      base = base .. "/" .. s.driverName .. "/"
      text = look(qvxlatorluautils.findErrorDescriptionFromDir, base .. langDir, code)
      foundLang = lang
      if text == nil and lang ~= 0 then
        text = look(qvxlatorluautils.findErrorDescriptionFromDir, base .. "English", code)
        foundLang = 0
      end
    end
  end

  -- The shared errors directory, by language and then in English.
  if text == nil then
    text = look(qvxlatorluautils.findErrorDescriptionFromErrorsDir, errorsDir, code, lang)
    foundLang = lang
    if text == nil and lang ~= 0 then
      text = look(qvxlatorluautils.findErrorDescriptionFromErrorsDir, errorsDir, code, 0)
      foundLang = 0
    end
  end

  if text == nil then
    return descriptionNotFound(searched, textsFound, shortage)
  end
  return qvxlatorluautils.mbsToUtf8(foundLang, text)
end

-- Text of a plain value as shown to the user.
local function valueText(value)
  local t = type(value)
  if t == "string" then
    return value
  elseif t == "number" then
    if value == math.floor(value) and math.abs(value) < 2 ^ 63 then
      return string.format("%.0f", value)
    end
    return tostring(value)
  elseif value == cjson.null then
    return "null"
  elseif t == "table" then
    return cjson.encode(value)
  end
  return tostring(value)
end

-- The unsigned 32-bit number an attribute identifier names, or nil. Only such
-- numbers may reach string.format's "%X": its conversion to an integer is
-- undefined for NaN and out-of-range numbers, and truncates fractions.
local function attributeNumber(id)
  if type(id) ~= "number" or id ~= id or id ~= math.floor(id) or id < -2 ^ 31 or id >= 2 ^ 32 then
    return nil
  end
  if id < 0 then
    id = id + 2 ^ 32
  end
  return id
end

-- A JSON array decodes to a table with elements 1..n; an object does not.
local function isList(value)
  return type(value) == "table" and (#value > 0 or next(value) == nil)
end

local function mapValue(value, fn)
  if isList(value) then
    local texts = {}
    for i, element in ipairs(value) do
      texts[i] = fn(element)
    end
    return texts
  end
  return fn(value)
end

function mxlator.getDynamicDesc(payloadText, lang, ade, format)
  if format ~= "json1" then
    return kErrorUnsupportedFormat
  end

  -- An empty array decodes to the same table as an empty object: look at the text.
  if type(payloadText) ~= "string" or not string.find(payloadText, "^[ \t\r\n]*{") then
    error("error payload is not a JSON object")
  end
  local payload = cjson.decode(payloadText)
  if type(payload) ~= "table" then
    error("error payload is not a JSON object")
  end

  local lang3 = kLanguages[lang]
  if lang3 == nil then
    lang3 = "zzz"
    lang = 0
  end
  local adeName = kAdes[ade]
  if adeName == nil then
    error("invalid ADE index " .. tostring(ade))
  end

  local s = settings()
  local internalError = ""

  -- Attribute table: the most specific one that loads.
  local attributes
  if type(s.driverName) == "string" then
    local prefix = s.driverName .. "_attributes_"
    local candidates = {}
    if ade ~= 0 then
      candidates[#candidates + 1] = prefix .. lang3 .. "_" .. adeName
    end
    if lang3 ~= "eng" then
      candidates[#candidates + 1] = prefix .. "eng_" .. adeName
    end
    candidates[#candidates + 1] = prefix .. lang3
    if lang3 ~= "eng" then
      candidates[#candidates + 1] = prefix .. "eng"
    end
    for _, name in ipairs(candidates) do
      attributes = loadModule(name)
      if attributes ~= nil then
        break
      end
    end
  end
  if attributes == nil then
    attributes = loadModule("qvmxl_defaultAttrTable")
    if attributes == nil then
      internalError = internalError .. "Cannot load qvmxl_defaultAttrTable\n"
    end
  end

  -- Term table: the language's, else English, else none.
  local terms = loadModule("commonTerms_" .. lang3) or loadModule("commonTerms_eng")
  if terms == nil then
    internalError = internalError .. "Cannot load commonTerms_eng\n"
  end

  local function term(name)
    if terms ~= nil and name ~= nil then
      local text = terms.getString(name)
      if text ~= nil then
        return text
      end
    end
    return name
  end

  local function attributeEntry(id)
    local number = attributeNumber(id)
    if attributes == nil or number == nil then
      return nil
    end
    return attributes.getAttribute(string.format("%08X", number))
  end

  local function attributeName(id)
    local entry = attributeEntry(id)
    if entry ~= nil and entry.shortName ~= nil then
      return entry.shortName
    end
    local number = attributeNumber(id)
    if number ~= nil then
      return string.format("0x%08X", number)
    end
    return valueText(id)
  end

  local function usageValue(entry)
    local valueType = entry.value_type
    if type(valueType) == "table" and valueType.type == "enum" then
      local attribute = attributeEntry(valueType.id)
      local enums = attribute and attribute.enums
      return mapValue(entry.value, function(v)
        local text = valueText(v)
        return (enums and enums[text]) or text
      end)
    end
    if kAttributeUsageTypes[entry.usage] then
      return mapValue(entry.value, attributeName)
    end
    return mapValue(entry.value, valueText)
  end

  local dynamic = {}
  local info = payload.translator_info
  local ordered = type(info) == "table" and info.ordered_data or nil
  if type(ordered) == "table" then
    for _, entry in ipairs(ordered) do
      if type(entry) == "table" then
        local kind = entry.type
        if kind == "usage" then
          dynamic[#dynamic + 1] = { type = "usage", key = term(entry.usage), value = usageValue(entry) }
        elseif kind == "elaboration" or kind == "header" then
          dynamic[#dynamic + 1] = { type = kind, value = term(entry.usage) }
        elseif kind == "empty" then
          dynamic[#dynamic + 1] = { type = "empty" }
        end
      end
    end
  end

  local debugEntries = {}
  local function addDebug(key, value)
    debugEntries[#debugEntries + 1] = { type = "usage", key = key, value = value }
  end
  if payload.component ~= nil then
    addDebug("Component", valueText(payload.component))
  end
  if payload.file ~= nil then
    addDebug("File", valueText(payload.file))
  end
  if payload.line ~= nil then
    addDebug("Line", valueText(payload.line))
  end
  if internalError ~= "" then
    addDebug("internal_error_string", internalError)
  end
  payload.translator_info = nil
  payload.component = nil
  payload.file = nil
  payload.line = nil
  addDebug("rest_of_input_json", cjson.encode(payload))

  return cjson.encode({ dynamic = dynamic, debug = debugEntries })
end

return mxlator
