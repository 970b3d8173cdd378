// The key of one attribute value of a session: identifier and channel.
#pragma once

#include <string>

#include "IviEngine.h"

namespace impexp {

/// Attribute identifier and channel name ("" for a session-wide attribute).
/// Keys are equal when both parts are; channel names compare byte for byte.
struct AttributeKey {
    ViAttr id = 0;
    std::string channel;

    friend bool operator==(const AttributeKey& a, const AttributeKey& b) {
        return a.id == b.id && a.channel == b.channel;
    }
};

} // namespace impexp
