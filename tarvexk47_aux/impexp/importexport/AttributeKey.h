// The key of one attribute value of a session: identifier and channel.
#pragma once

#include <cstddef>
#include <functional>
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

/// Hash of a key for the tables that look attributes up by it.
struct AttributeKeyHash {
    std::size_t operator()(const AttributeKey& key) const noexcept {
        std::size_t seed = std::hash<std::string>{}(key.channel);
        seed ^= std::size_t{key.id} + 0x9E3779B97F4A7C15u + (seed << 6) + (seed >> 2);
        return seed;
    }
};

} // namespace impexp
