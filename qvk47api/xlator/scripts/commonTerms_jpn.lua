-- Display texts of the usage types in error details (Japanese).
local usageTypes_jpn = { encoding = "utf-8" }

local terms = {
  ["kUsageTypeAttributeIdentifier"]         = "プロパティ",
  ["kUsageTypeAttributeId"]                 = "属性ID",
  ["kUsageTypeAffectedAttribute"]           = "影響を受ける属性",
  ["kUsageTypeConflictingAttr"]             = "競合するプロパティ",
  ["kUsageTypeConflictingProperty"]         = "競合するプロパティ",
  ["kUsageTypeUnspecifiedProperty"]         = "指定されていないプロパティ",
  ["kUsageTypeChannelName"]                 = "チャンネル名",
  ["kUsageTypeCoercedValue"]                = "強制変換された値",
  ["kUsageTypeDevice"]                      = "デバイス",
  ["kUsageTypeFilePath"]                    = "ファイルパス",
  ["kUsageTypeInvalidInput"]                = "無効な入力",
  ["kUsageTypeInvalidValue"]                = "無効な値",
  ["kUsageTypeLibraryName"]                 = "ライブラリ名",
  ["kUsageTypeMaxNumRecsGivenRecSize"]      = "指定されたレコードサイズでの最大レコード数",
  ["kUsageTypeMaxSampsPerChanGivenNumRecs"] = "指定されたレコード数でのチャンネルあたりの最大サンプル数",
  ["kUsageTypeMaxValue"]                    = "最大値",
  ["kUsageTypeMinValue"]                    = "最小値",
  ["kUsageTypeParameterName"]               = "パラメータ名",
  ["kUsageTypeRequestedValue"]              = "要求された値",
  ["kUsageTypeSpecifiedTimeout"]            = "指定されたタイムアウト (秒)",
  ["kUsageTypeValMustBeGreaterThan"]        = "次より大きい値である必要があります",
  ["kUsageTypeValMustBeLessThanOrEqualTo"]  = "次以下の値である必要があります",
  ["kUsageTypeValidValues"]                 = "有効な値",
  ["kUsageTypeValue"]                       = "値",
  ["kAuxTermSessionLeftHalfChangedAtFork"] = "このプロセスは、親プロセスのスレッドがセッションを変更している間にフォークされ、フォークはそのスレッドをコピーしていません。セッションは変更途中のままの可能性があります。セッションに対する呼び出しはすべて拒否されますが、閉じることはできます。",
  ["kAuxTermFetchLeftAtFork"] = "このプロセスは、親プロセスのスレッドがセッションの集録からデータを取得している間にフォークされ、フォークはそのスレッドをコピーしていません。その取得が集録に残したものは破棄されます。データを取得するには集録を再度開始してください。セッションに対するその他の呼び出しはすべて動作します。",
}

function usageTypes_jpn.getString(key)
  return terms[key]
end

return usageTypes_jpn
