-- Attribute table used when no driver table can be loaded: it knows no attribute,
-- so identifiers are shown in hexadecimal.
local qvmxl_defaultAttrTable = { encoding = "utf-8" }

function qvmxl_defaultAttrTable.getAttribute(id)
  return nil
end

return qvmxl_defaultAttrTable
