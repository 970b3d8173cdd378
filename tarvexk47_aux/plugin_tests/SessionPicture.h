// What a plug-in session's configuration looks like from outside: the
// set-by-user mark and the desired value of every exportable attribute and
// channel, found through the plug-in's exports; for the tests that compare a
// session before and after an operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ExportableSlots.h"
#include "TarvexK47.h"

namespace session_picture {

using exportable_slots::exportableSlots;
using exportable_slots::Slot;

/// What the device library answers for an attribute it does not have.
constexpr ViStatus kAttributeNotFound = static_cast<ViStatus>(0xBFFA000C);

/// The desired value of a slot as text (doubles to the bit); "" when unreadable.
/// STATUS, when given, receives the status of the read.
inline std::string desiredValue(ViSession vi, const Slot& slot, ViStatus* status = nullptr) {
    const char* channel = slot.channel.c_str();
    char text[64] = "";
    ViStatus read = 0;
    switch (slot.type) {
    case IVI_VAL_INT32: {
        ViInt32 v = 0;
        if ((read = TarvexK47_GetAttributeWithOptionsViInt32(vi, channel, slot.id, 1, &v)) >= 0)
            std::snprintf(text, sizeof text, "%d", v);
        break;
    }
    case IVI_VAL_INT64: {
        ViInt64 v = 0;
        if ((read = TarvexK47_GetAttributeWithOptionsViInt64(vi, channel, slot.id, 1, &v)) >= 0)
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        break;
    }
    case IVI_VAL_REAL64: {
        ViReal64 v = 0;
        // The engine takes -0 and 0 for the same value (setting one over the
        // other changes nothing): the zero's sign is no part of a setting.
        if ((read = TarvexK47_GetAttributeWithOptionsViReal64(vi, channel, slot.id, 1, &v)) >= 0)
            std::snprintf(text, sizeof text, "%a", v == 0 ? 0.0 : v);
        break;
    }
    case IVI_VAL_SESSION: {
        ViSession v = 0;
        if ((read = TarvexK47_GetAttributeWithOptionsViSession(vi, channel, slot.id, 1, &v)) >= 0)
            std::snprintf(text, sizeof text, "%u", v);
        break;
    }
    case IVI_VAL_BOOLEAN: {
        ViBoolean v = 0;
        if ((read = TarvexK47_GetAttributeWithOptionsViBoolean(vi, channel, slot.id, 1, &v)) >= 0)
            std::snprintf(text, sizeof text, "%u", v);
        break;
    }
    case IVI_VAL_STRING: {
        const ViStatus size =
            TarvexK47_GetAttributeWithOptionsViString(vi, channel, slot.id, 1, 0, nullptr);
        if (status != nullptr)
            *status = size;
        if (size <= 0)
            return size == 0 ? "\"\"" : "";
        std::string value(static_cast<std::size_t>(size), '\0');
        read = TarvexK47_GetAttributeWithOptionsViString(vi, channel, slot.id, 1, size, value.data());
        if (status != nullptr)
            *status = read;
        if (read < 0)
            return "";
        return "\"" + std::string(value.c_str()) + "\"";
    }
    default:
        break;
    }
    if (status != nullptr)
        *status = read;
    return text;
}

/// The session's instrument model ("" when unreadable).
inline std::string modelOf(ViSession vi) {
    ViChar model[256] = "";
    TarvexK47_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof model, model);
    return model;
}

using Picture = std::map<std::pair<ViAttr, std::string>, std::string>;

/// Set-by-user mark and desired value of every exportable attribute and channel.
/// The plug-in's own attributes have no desired value in the device library,
/// whose registry of a model's attributes is fixed: a slot whose read answered
/// "attribute not found" is not read again in a session of that model (each
/// such read has its error translated, which takes far longer than any read).
inline Picture pictureOf(ViSession vi) {
    static std::map<std::string, std::set<std::pair<ViAttr, std::string>>> unknownOfModel;
    std::set<std::pair<ViAttr, std::string>>& unknown = unknownOfModel[modelOf(vi)];
    Picture picture;
    const std::vector<Slot> slots = exportableSlots(vi);
    EXPECT_FALSE(slots.empty());
    for (const Slot& slot : slots) {
        ViBoolean set = VI_FALSE;
        EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, slot.channel.c_str(), slot.id, &set),
                  VI_SUCCESS);
        std::string value;
        if (unknown.count({slot.id, slot.channel}) == 0) {
            ViStatus read = 0;
            value = desiredValue(vi, slot, &read);
            if (read == kAttributeNotFound)
                unknown.insert({slot.id, slot.channel});
        }
        picture[{slot.id, slot.channel}] = std::string(set ? "set " : "default ") + value;
    }
    return picture;
}

/// The slots whose mark or value differ (at most LIMIT of them reported as
/// failures, prefixed by WHAT); the count of them.
inline int countDifferences(const Picture& before, const Picture& after, const std::string& what,
                            int limit = 5) {
    int changed = 0;
    for (const auto& [slot, value] : before) {
        const auto found = after.find(slot);
        if (found == after.end() || found->second != value) {
            if (++changed <= limit)
                ADD_FAILURE() << what << ": attribute " << slot.first << " channel \""
                              << slot.second << "\" was " << value << ", is "
                              << (found == after.end() ? "gone" : found->second);
        }
    }
    for (const auto& [slot, value] : after) {
        if (before.find(slot) == before.end() && ++changed <= limit)
            ADD_FAILURE() << what << ": attribute " << slot.first << " channel \"" << slot.second
                          << "\" appeared as " << value;
    }
    return changed;
}

/// The session's document, through the plug-in's buffer export; "" when refused.
inline std::string exportedDocument(ViSession vi) {
    const ViStatus need = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, nullptr);
    EXPECT_GT(need, 0);
    if (need <= 0)
        return "";
    std::string text(static_cast<std::size_t>(need), '\0');
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(vi, need, text.data()), VI_SUCCESS);
    return text.c_str();
}

/// The document from its "attributes" member on: everything but the header,
/// whose time stamp changes with the second.
inline std::string attributesOf(const std::string& document) {
    const std::size_t at = document.find("\"attributes\"");
    return at == std::string::npos ? std::string() : document.substr(at);
}

} // namespace session_picture
