// A scope session's client of the synchronisation library: the blocks of
// function tables it registers with, its key and the reference timestamps.
#pragma once

#include <cstdint>
#include <memory>

#include "ajelch/AJELClient.h"
#include "ajelch/AJELErrors.h"
#include "ajelch/AJELClientInterfaceWrapper.h"
#include "ajelch/SynxInterfaces.h"
#include "ajelch/qvAJELFunction.h"

namespace qvsupport {
class ForkAwareMutex;
}

namespace ajelch {

/// Test hook: the lock of the keys the clients of this process hold.
qvsupport::ForkAwareMutex& synchronisationKeysLockForTests() noexcept;

/// Library failures are thrown as qverr::Exception (not while another
/// exception propagates). Each client loads the library for itself and
/// unregisters when it is destroyed.
class AJELClientImpl final : public AJELClient {
public:
    /// Objects not given (null) leave their pair null. `lockPair` is copied;
    /// its context is the IVI session number.
    AJELClientImpl(SynxAdjustment* adjustment, SynxAttributeController* attributeController,
                   SynxController* controller, SynxDriverClient* driverClient,
                   SynxAttributeGroup* attributeGroup, SynxStatusOperation* statusOperation,
                   SynxTimestampAdjuster* timestampAdjuster, const SessionLockFunctions* lockPair,
                   uint32_t iviSession, const char* library = kLibraryName);
    ~AJELClientImpl() override;

    void registerSession(uint32_t key) override;
    void unregisterSession() override;
    uint32_t registerSessionGetKey() override;
    uint32_t getSessionKey() override;
    uint32_t getRefTimestamp(uint32_t key, uint32_t record, void* numerator,
                             void* denominator) override;

    const SessionFunctionBlock& sessionBlock() const { return block; }
    const ExtensionBlock& extensionBlock() const { return extension; }

private:
    /// Takes `key` for this client among the keys of the process's live
    /// registrations; a key another client holds is refused.
    void reserveKey(uint32_t key);

    uint32_t key = 0;
    /// A registration was made (under `key`, 0 included) and not yet undone.
    bool registered = false;
    SessionFunctionBlock block{};
    ExtensionBlock extension{};
    SessionLockFunctions lockPair{};
    std::unique_ptr<ajel_wrapper::AJELClientInterfaceWrapper> wrapper;
};

} // namespace ajelch
