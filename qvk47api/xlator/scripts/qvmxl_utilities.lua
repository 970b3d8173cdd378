-- Conversion between the three-letter language codes of the tables and the long
-- language names used for the errors directories.
local qvmxl_utilities = {}

local shortToLong = {
  eng = "English",
  jpn = "Japanese",
  chs = "ChineseS",
  fra = "French",
  deu = "German",
  kor = "Korean",
  zzz = "Zzzzzzz", -- test language
}

local longToShort = {
  English = "eng",
  Japanese = "jpn",
  ChineseS = "chs",
  French = "fra",
  German = "deu",
  Korean = "kor",
}

function qvmxl_utilities.convertLangShortToLong(short)
  return shortToLong[short]
end

function qvmxl_utilities.convertLangLongToShort(long)
  return longToShort[long]
end

return qvmxl_utilities
