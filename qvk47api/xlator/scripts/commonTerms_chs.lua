-- Display texts of the usage types in error details (Simplified Chinese).
local usageTypes_chs = { encoding = "utf-8" }

local terms = {
  ["kUsageTypeAttributeIdentifier"]         = "属性",
  ["kUsageTypeAttributeId"]                 = "属性ID",
  ["kUsageTypeAffectedAttribute"]           = "受影响的属性",
  ["kUsageTypeConflictingAttr"]             = "冲突的属性",
  ["kUsageTypeConflictingProperty"]         = "冲突的属性",
  ["kUsageTypeUnspecifiedProperty"]         = "未指定的属性",
  ["kUsageTypeChannelName"]                 = "通道名称",
  ["kUsageTypeCoercedValue"]                = "强制转换后的值",
  ["kUsageTypeDevice"]                      = "设备",
  ["kUsageTypeFilePath"]                    = "文件路径",
  ["kUsageTypeInvalidInput"]                = "无效的输入",
  ["kUsageTypeInvalidValue"]                = "无效的值",
  ["kUsageTypeLibraryName"]                 = "库名称",
  ["kUsageTypeMaxNumRecsGivenRecSize"]      = "给定记录大小时的最大记录数",
  ["kUsageTypeMaxSampsPerChanGivenNumRecs"] = "给定记录数时每通道的最大采样数",
  ["kUsageTypeMaxValue"]                    = "最大值",
  ["kUsageTypeMinValue"]                    = "最小值",
  ["kUsageTypeParameterName"]               = "参数名称",
  ["kUsageTypeRequestedValue"]              = "请求的值",
  ["kUsageTypeSpecifiedTimeout"]            = "指定的超时 (秒)",
  ["kUsageTypeValMustBeGreaterThan"]        = "值必须大于",
  ["kUsageTypeValMustBeLessThanOrEqualTo"]  = "值必须小于或等于",
  ["kUsageTypeValidValues"]                 = "有效值",
  ["kUsageTypeValue"]                       = "值",
  ["kAuxTermSessionLeftHalfChangedAtFork"] = "此进程是在其父进程的一个线程正在更改该会话时派生的，派生并未复制该线程：会话可能处于更改了一半的状态。对它的所有调用都会被拒绝，但仍可以关闭它。",
  ["kAuxTermFetchLeftAtFork"] = "此进程是在其父进程的一个线程正在从该会话的采集中获取数据时派生的，派生并未复制该线程：该获取在采集中留下的内容已被丢弃。请重新启动采集以获取数据；对该会话的其他所有调用均可正常工作。",
}

function usageTypes_chs.getString(key)
  return terms[key]
end

return usageTypes_chs
