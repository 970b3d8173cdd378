#include "ajelch/AJELClientImpl.h"

#include "ajelch/AJELErrors.h"
#include "support/exception.h"

namespace ajelch {

AJELClient::~AJELClient() = default;

AJELClientImpl::AJELClientImpl(SynxAdjustment* adjustment,
                               SynxAttributeController* attributeController,
                               SynxController* controller, SynxDriverClient* driverClient,
                               SynxAttributeGroup* attributeGroup,
                               SynxStatusOperation* statusOperation,
                               SynxTimestampAdjuster* timestampAdjuster,
                               const SessionLockFunctions* lockPair_, uint32_t iviSession,
                               const char* library)
    : wrapper(std::make_unique<ajel_wrapper::AJELClientInterfaceWrapperImpl>(library)) {
    if (lockPair_)
        lockPair = *lockPair_;
    if (attributeController)
        block.attributeController = {&kAttributeControllerFunctions, attributeController};
    if (controller)
        block.controller = {&kControllerFunctions, controller};
    if (driverClient)
        block.driverClient = {&kDriverClientFunctions, driverClient};
    if (lockPair_)
        block.sessionLock = {&lockPair,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(iviSession))};
    if (adjustment)
        block.adjustment = {&kAdjustmentFunctions, adjustment};
    if (statusOperation)
        extension.statusOperation = {&kStatusOperationFunctions, statusOperation};
    if (timestampAdjuster)
        extension.timestampAdjuster = {&kTimestampAdjusterFunctions, timestampAdjuster};
    if (attributeGroup)
        extension.attributeGroup = {&kAttributeGroupFunctions, attributeGroup};
}

AJELClientImpl::~AJELClientImpl() {
    unregisterSession();
}

void AJELClientImpl::registerSession(uint32_t newKey) {
    // Kept also when the registration fails: the destructor then unregisters.
    key = newKey;
    qverr::ScopeStatus status;
    wrapper->registerSession(key, kInterfaceVersion, kInterfaceVersion, &block, &extension,
                             nullptr, status);
}

void AJELClientImpl::unregisterSession() {
    if (key == 0)
        return;
    qverr_Status status;
    qverr_Status_init(&status);
    wrapper->unregisterSession(key, &status);
    key = 0;
    qverr_Status_release(&status);
}

uint32_t AJELClientImpl::registerSessionGetKey() {
    qverr::ScopeStatus status;
    key = wrapper->registerSessionGetKey(kInterfaceVersion, kInterfaceVersion, &block, &extension,
                                         nullptr, status);
    return key;
}

uint32_t AJELClientImpl::getSessionKey() {
    return key;
}

uint32_t AJELClientImpl::getRefTimestamp(uint32_t sessionKey, uint32_t record, void* numerator,
                                         void* denominator) {
    qverr::ScopeStatus status;
    return wrapper->getRefTimestamp(sessionKey, record, numerator, denominator, status);
}

} // namespace ajelch
