// Attribute records of the IVI engine stand-in, shared by the session,
// repeated-capability and attribute functions.
#pragma once

#include <string>

#include "Engine.h"

namespace ivistandin {

// Adds a record with its default value as the current value (no id check).
Attribute& insertAttribute(Session& session, ViAttr id, const std::string& name,
                           const Value& defaultValue, IviAttrFlags flags,
                           const std::string& repCap = std::string());

// The engine's own inherent attributes of a new session, with the values of
// the session options.
void addInherentAttributes(Session& session, const std::string& prefix, bool rangeCheck,
                           bool queryInstrStatus, bool cache, bool simulate, bool recordCoercions,
                           bool interchangeCheck, const std::string& driverSetup);

} // namespace ivistandin
