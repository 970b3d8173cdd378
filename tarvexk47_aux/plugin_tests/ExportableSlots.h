// The exportable attributes of a plug-in session, found through the engine's
// own queries rather than the library's table: available, readable and
// writable for driver and user, no session option; once per channel name.
// Shared by the plug-in tests and the configuration benchmark.
#pragma once

#include <string>
#include <vector>

#include "TarvexK47.h"

namespace exportable_slots {

struct Slot {
    ViAttr id;
    std::string channel;
    ViInt32 type;
};

/// Every exportable attribute of the session, once per channel name; empty
/// when the engine cannot count the session's attributes.
inline std::vector<Slot> exportableSlots(ViSession vi) {
    std::vector<Slot> slots;
    ViInt32 count = 0;
    if (Ivi_GetNumAttributes(vi, &count) != VI_SUCCESS)
        return slots;
    for (ViInt32 index = 1; index <= count; ++index) {
        ViAttr id = 0;
        IviAttrFlags flags = 0;
        ViInt32 type = 0;
        ViConstString repCap = nullptr;
        Ivi_GetNthAttribute(vi, index, &id);
        Ivi_GetAttributeFlags(vi, id, &flags);
        const bool sessionOption = (id >= 1050002 && id <= 1050007) || id == 1050021;
        if (Ivi_AttributeIsAvailable(vi, id) != VI_TRUE || (flags & 0x1E) != 0 || sessionOption)
            continue;
        Ivi_GetAttributeType(vi, id, &type);
        Ivi_GetAttributeRepCapName(vi, id, &repCap);
        if (!repCap || !*repCap) {
            slots.push_back({id, "", type});
            continue;
        }
        const std::string identifier = repCap;
        for (ViInt32 n = 1;; ++n) {
            ViConstString name = nullptr;
            Ivi_GetNthRepCapName(vi, identifier.c_str(), n, &name);
            if (!name || !*name)
                break;
            slots.push_back({id, name, type});
        }
    }
    return slots;
}

} // namespace exportable_slots
