// Display names of the driver's IVI attributes, written into the error
// payloads of the plug-in next to an attribute identifier.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvslid {

struct AttributeDisplayName {
    int32_t id;
    const char* name;
};

/// The table in its fixed order; no identifier appears twice.
extern const AttributeDisplayName AttributeDisplayNameTable[];
extern const size_t AttributeDisplayNameCount;

/// The name of the attribute, or "Not Available" for an identifier of no row.
const char* getAttributeDisplayName(int32_t attributeId);

} // namespace qvslid
