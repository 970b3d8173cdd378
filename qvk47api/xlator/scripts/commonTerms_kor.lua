-- Display texts of the usage types in error details (Korean).
local usageTypes_kor = { encoding = "utf-8" }

local terms = {
  ["kUsageTypeAttributeIdentifier"]         = "속성",
  ["kUsageTypeAttributeId"]                 = "속성 ID",
  ["kUsageTypeAffectedAttribute"]           = "영향을 받는 속성",
  ["kUsageTypeConflictingAttr"]             = "충돌하는 속성들",
  ["kUsageTypeConflictingProperty"]         = "충돌하는 속성",
  ["kUsageTypeUnspecifiedProperty"]         = "지정되지 않은 속성",
  ["kUsageTypeChannelName"]                 = "채널 이름",
  ["kUsageTypeCoercedValue"]                = "강제 변환된 값",
  ["kUsageTypeDevice"]                      = "디바이스",
  ["kUsageTypeFilePath"]                    = "파일 경로",
  ["kUsageTypeInvalidInput"]                = "유효하지 않은 입력",
  ["kUsageTypeInvalidValue"]                = "유효하지 않은 값",
  ["kUsageTypeLibraryName"]                 = "라이브러리 이름",
  ["kUsageTypeMaxNumRecsGivenRecSize"]      = "주어진 레코드 크기에서의 최대 레코드 수",
  ["kUsageTypeMaxSampsPerChanGivenNumRecs"] = "주어진 레코드 수에서의 채널당 최대 샘플 수",
  ["kUsageTypeMaxValue"]                    = "최대값",
  ["kUsageTypeMinValue"]                    = "최소값",
  ["kUsageTypeParameterName"]               = "파라미터 이름",
  ["kUsageTypeRequestedValue"]              = "요청된 값",
  ["kUsageTypeSpecifiedTimeout"]            = "지정된 타임아웃 (초)",
  ["kUsageTypeValMustBeGreaterThan"]        = "다음보다 커야 하는 값",
  ["kUsageTypeValMustBeLessThanOrEqualTo"]  = "다음보다 작거나 같아야 하는 값",
  ["kUsageTypeValidValues"]                 = "유효한 값",
  ["kUsageTypeValue"]                       = "값",
}

function usageTypes_kor.getString(key)
  return terms[key]
end

return usageTypes_kor
