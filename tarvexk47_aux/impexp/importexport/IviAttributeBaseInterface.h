// What every attribute entry of an import or export tells about itself.
#pragma once

#include <cstdint>
#include <string>

#include "impexp/importexport/AttributeKey.h"

namespace impexp {

class IviAttributeBaseInterface {
public:
    virtual ~IviAttributeBaseInterface() = default;
    virtual AttributeKey getKey() const = 0;
    virtual std::string getName() const = 0;
    /// The IVI type code of the value (IVI_VAL_INT32 and its siblings).
    virtual std::int32_t getType() const = 0;
    virtual bool wasSetByUser() const = 0;
};

} // namespace impexp
