-- Display texts of the usage types in error details (English).
local usageTypes_eng = { encoding = "utf-8" }

local terms = {
  ["kUsageTypeAttributeIdentifier"]         = "Property",
  ["kUsageTypeAttributeId"]                 = "Attribute Id",
  ["kUsageTypeAffectedAttribute"]           = "Affected attribute",
  ["kUsageTypeConflictingAttr"]             = "Conflicting Properties",
  ["kUsageTypeConflictingProperty"]         = "Conflicting Property",
  ["kUsageTypeUnspecifiedProperty"]         = "Unspecified Property",
  ["kUsageTypeChannelName"]                 = "Channel Name",
  ["kUsageTypeCoercedValue"]                = "Coerced Value",
  ["kUsageTypeDevice"]                      = "Device",
  ["kUsageTypeFilePath"]                    = "File Path",
  ["kUsageTypeInvalidInput"]                = "Invalid Input",
  ["kUsageTypeInvalidValue"]                = "Invalid Value",
  ["kUsageTypeLibraryName"]                 = "Library Name",
  ["kUsageTypeMaxNumRecsGivenRecSize"]      = "Maximum Number of Records Given Record Size",
  ["kUsageTypeMaxSampsPerChanGivenNumRecs"] = "Maximum Samples per Channel Given Number of Records",
  ["kUsageTypeMaxValue"]                    = "Maximum Value",
  ["kUsageTypeMinValue"]                    = "Minimum Value",
  ["kUsageTypeParameterName"]               = "Parameter Name",
  ["kUsageTypeRequestedValue"]              = "Requested Value",
  ["kUsageTypeSpecifiedTimeout"]            = "Specified Timeout(in seconds)",
  ["kUsageTypeValMustBeGreaterThan"]        = "Value Must Be Greater Than",
  ["kUsageTypeValMustBeLessThanOrEqualTo"]  = "Value Must Be Less Than or Equal to",
  ["kUsageTypeValidValues"]                 = "Valid Values",
  ["kUsageTypeValue"]                       = "Value",
  ["kAuxTermSessionLeftHalfChangedAtFork"] = "This process was forked while a thread of its parent was changing the session, and the fork did not copy that thread: the session may be left half changed. Every call on it is refused, but it can still be closed.",
  ["kAuxTermFetchLeftAtFork"] = "This process was forked while a thread of its parent was fetching from the session's acquisition, and the fork did not copy that thread: what that fetch left in the acquisition is dropped. Initiate the acquisition again to fetch; every other call on the session works.",
}

function usageTypes_eng.getString(key)
  return terms[key]
end

return usageTypes_eng
