/*
 * Gives the interfaces' virtual destructors their bodies; deleting an implementation through its
 * interface pointer, or ending a derived object, runs one of them.
 */
#include "ajelch/SynxInterfaces.h"

namespace ajelch {

SynxController::~SynxController() = default;
SynxAttributeController::~SynxAttributeController() = default;
SynxDriverClient::~SynxDriverClient() = default;
SynxTimestampAdjuster::~SynxTimestampAdjuster() = default;
SynxAdjustment::~SynxAdjustment() = default;
SynxStatusOperation::~SynxStatusOperation() = default;
SynxAttributeGroup::~SynxAttributeGroup() = default;

} // namespace ajelch
