/*
 * Registers a session's function tables with the synchronisation library and keeps, for the whole
 * process, the set of keys in use. The constructor fills the two blocks once; both ways of
 * registering hand their addresses to the library through the wrapper. Registering first undoes
 * the client's earlier registration, and a key given by the caller is reserved in the set before
 * the library sees it. Unregistering gives the key back once the library call has ended.
 */
#include "ajelch/AJELClientImpl.h"

#include <mutex>
#include <new>
#include <set>
#include <string>

#include "ajelch/AJELErrors.h"
#include "support/exception.h"
#include "support/forkAware.h"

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
    // Copied because the block below points at this member, so the caller's pair need not outlive
    // the constructor.
    if (lockPair_)
        lockPair = *lockPair_;
    if (attributeController)
        block.attributeController = {&kAttributeControllerFunctions, attributeController};
    if (controller)
        block.controller = {&kControllerFunctions, controller};
    if (driverClient)
        block.driverClient = {&kDriverClientFunctions, driverClient};
    // The context carries the number itself, not an address: session 5 becomes the pointer value
    // 5.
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
    // Runs while the wrapper and both blocks still exist; members are destroyed only after this
    // body.
    unregisterSession();
}

namespace {

// Keys of the registrations the clients of this process hold: two sessions under
// one key would replace each other's tables in the library, and the first to
// close would unregister the other. Never destroyed: a session may close while
// the process exits. A forked child whose parent's thread was changing them
// starts from none.
struct Keys {
    static void adopt(void* keys, bool heldAtFork) noexcept {
        // Built over the old set without destroying it: the old nodes may be half changed, so they
        // are abandoned, not walked.
        if (heldAtFork)
            new (&static_cast<Keys*>(keys)->held) std::set<uint32_t>;
    }
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    std::set<uint32_t> held;
};
Keys& gKeys = *new Keys;

void releaseKey(uint32_t key) {
    const std::lock_guard lock(gKeys.mutex);
    gKeys.held.erase(key);
}

} // namespace

qvsupport::ForkAwareMutex& synchronisationKeysLockForTests() noexcept { return gKeys.mutex; }

void AJELClientImpl::reserveKey(uint32_t wanted) {
    bool reserved = false;
    {
        const std::lock_guard lock(gKeys.mutex);
        reserved = gKeys.held.insert(wanted).second;
    }
    // Raised after the lock is given up; nothing was inserted, so there is nothing to take back.
    if (!reserved) {
        const std::string comment = "Synchronisation key " + std::to_string(wanted) +
                                    " is registered by another session.";
        QVERR_RAISE_DETAILS(kErrorKeyInUse, qverr::kTranslatorQvK47API,
                            [&](qverr::ErrorPayload p) { return p.addComment(comment); });
    }
}

void AJELClientImpl::registerSession(uint32_t newKey) {
    // Must come before the reservation: registering again under the same key 7 would otherwise
    // find 7 held by this very client and be refused. When the reservation throws, the client is
    // left without a registration.
    unregisterSession();
    reserveKey(newKey);
    // Kept also when the registration fails: the unregistration then undoes
    // whatever the library kept.
    key = newKey;
    registered = true;
    // Throws at the end of its scope when the library reported an error, so the members are set
    // before.
    qverr::ScopeStatus status;
    wrapper->registerSession(key, kInterfaceVersion, kInterfaceVersion, &block, &extension,
                             nullptr, status);
}

void AJELClientImpl::unregisterSession() {
    // The flag decides, not the key, because a registration under 0 has to be undone too.
    if (!registered)
        return;
    const uint32_t held = key;
    // Cleared before the library call, so a further unregistration does nothing even if this one
    // throws.
    key = 0;
    registered = false;
    qverr_Status status;
    qverr_Status_init(&status);
    try {
        wrapper->unregisterSession(held, &status);
    } catch (...) {
        qverr_Status_release(&status);
        releaseKey(held);
        throw;
    }
    qverr_Status_release(&status);
    // Released only after the library call: sooner, another client could register the same key and
    // have it unregistered from here.
    releaseKey(held);
}

uint32_t AJELClientImpl::registerSessionGetKey() {
    unregisterSession();
    qverr::ScopeStatus status;
    key = wrapper->registerSessionGetKey(kInterfaceVersion, kInterfaceVersion, &block, &extension,
                                         nullptr, status);
    registered = true;
    {
        // The library hands out its own keys; kept so that no client takes it.
        const std::lock_guard lock(gKeys.mutex);
        gKeys.held.insert(key);
    }
    return key;
}

uint32_t AJELClientImpl::getSessionKey() {
    return key;
}

uint32_t AJELClientImpl::getRefTimestamp(uint32_t sessionKey, uint32_t record, void* numerator,
                                         void* denominator) {
    qverr::ScopeStatus status;
    // The key asked for is the argument, not the stored one, so this client need not be registered
    // itself.
    return wrapper->getRefTimestamp(sessionKey, record, numerator, denominator, status);
}

} // namespace ajelch
