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
  ["kAuxTermSessionLeftHalfChangedAtFork"] = "이 프로세스는 부모 프로세스의 스레드가 세션을 변경하는 동안 포크되었고, 포크는 그 스레드를 복사하지 않았습니다. 세션이 절반만 변경된 상태일 수 있습니다. 세션에 대한 모든 호출은 거부되지만 세션을 닫을 수는 있습니다.",
  ["kAuxTermFetchLeftAtFork"] = "이 프로세스는 부모 프로세스의 스레드가 세션의 수집에서 데이터를 가져오는 동안 포크되었고, 포크는 그 스레드를 복사하지 않았습니다. 그 가져오기가 수집에 남긴 것은 버려집니다. 데이터를 가져오려면 수집을 다시 시작하십시오. 세션에 대한 다른 모든 호출은 동작합니다.",
}

function usageTypes_kor.getString(key)
  return terms[key]
end

return usageTypes_kor
