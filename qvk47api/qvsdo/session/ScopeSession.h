// The device session behind one handle of the device C API: attribute registry
// and attribute set, state machine with its delegate, error store, the shared
// hardware and route-controller sessions, the record-timestamp cache, the
// computed progress attributes and the per-thread warning records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/thread/tss.hpp>

#include "amiss/SmartSessionStateTransition.h"
#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "atat/ErrorStore.h"
#include "atat/FunctorAttribute.h"
#include "atat/Session.h"
#include "qvsdo/FunctorAttributes.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/ScopeTypes.h"
#include "qvsdo/attributes/AccessStrategySet.h"
#include "qvsdo/attributes/DeviceDefaults.h"
#include "qvsdo/attributes/MappedSourceStrategySet.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "qvsdo/session/HardwareIsDone.h"
#include "qvsdo/session/RecordTimestamps.h"
#include "qvsdo/session/StateDelegate.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "support/status.h"

namespace qvsdo {

/// Identifiers of the attributes the session itself registers.
inline constexpr int32_t kPointsDoneId = 1150082;
inline constexpr int32_t kRecordsDoneId = 1150083;
inline constexpr int32_t kFetchBacklogId = 1150084;
inline constexpr int32_t kAcquisitionStatusId = 1150504;
inline constexpr int32_t kAutoTriggeredId = 1150278;

/// Built by the family session, which then sets the rule graph on the state
/// delegate; reference-counted through atat::Session. Members are built in
/// declaration order and destroyed in reverse: the attributes go before the
/// strategies, state machine and hardware they use, the registry (which never
/// touches its attributes when it goes) after all of them.
///
/// The session mutex serialises the operations and the typed attribute access;
/// inside it the state machine's mutex, inside that the error store's.
class ScopeSession : public atat::Session {
public:
    /// `defaults` is read while the attribute set is built. Each step runs only
    /// when the previous ones succeeded; a failure destroys what was built, in
    /// reverse order, and propagates.
    ScopeSession(std::shared_ptr<HardwareInterface> hardware,
                 std::shared_ptr<rocout::RoCoSessionInterface> routeSession,
                 const DeviceDefaults& defaults, const char* resourceName, const char* deviceName,
                 uint32_t synxKey);
    ~ScopeSession() override;

    /// The resource name given at open.
    const char* getName() override;
    /// Called by close before it waits for the last reference; nothing to do.
    virtual void prepareForClose();

    // Session operations, called by the device C API.
    virtual void verify();
    virtual void invalidate();
    virtual void commit();
    virtual void uncommit();
    virtual void initiate();
    virtual void abort();
    virtual void getSessionState(int32_t* state);
    virtual bool checkHardwareStatus();
    virtual void fetch(const uint64_t* waveformInfo, void** destinations, double timeoutSeconds);
    virtual void sendSoftwareTriggerEdge(uint32_t edge);
    virtual void writeCableSenseSignalEnable(bool enable);
    virtual void getStartTimestampInformation(uint32_t* fractionLow, uint32_t* fractionHigh,
                                              uint32_t* secondsLow, uint32_t* secondsHigh,
                                              double* deviceTime);
    virtual void fetchTdcMeasurement(double* measurement);
    virtual void enableTdc();
    virtual void disableTdc();
    virtual void sendTdcSyncPulse();
    virtual bool getRecordTimestamp(int32_t record, uint64_t* numerator, uint64_t* denominator,
                                    double timeoutSeconds);
    virtual void resetAttribute(const int32_t& id, const char* channel);

    // Called with the session mutex held (by another operation or by a typed
    // read of a computed attribute).
    virtual AcquisitionStatus getAcquisitionStatus();
    virtual uint64_t getPointsAvailableChecked(const std::optional<uint64_t> record, bool* hasData);
    virtual uint64_t getPointsAvailable(std::optional<uint64_t>& record, bool* hasData);
    virtual double getPointsDone();
    virtual uint64_t getRecordsDone();
    virtual bool getAutoTriggered();
    virtual int32_t checkDeviceStatus(qverr_Status* status, bool errorsOnly);
    virtual bool isClockUnlocked();
    virtual bool isRecommitRequired();

    // Per-thread warning records: every device C API call on the session
    // starts with resetThreadWarnings and ends with takeThreadWarnings on the
    // same thread, so that a warning raised during one call reaches that call's
    // caller only, and no thread holds a record between calls.

    /// Installs the calling thread's record if it has none, then sets it to
    /// code 0 and the payload "{}".
    void resetThreadWarnings();
    /// Removes and frees the calling thread's record; returns its code (0 when
    /// the thread has none). A non-zero code is first merged into
    /// `callerStatus` (when given), the payload moved.
    int32_t takeThreadWarnings(qverr_Status* callerStatus);
    /// Merges a non-zero code of `local` into the calling thread's record, by
    /// the record's precedence (copied); without a record it is dropped.
    void mergeThreadWarning(const qverr_Status& local);
    /// The same, moving the payload out of `local`.
    void moveThreadWarning(qverr_Status& local);

    // Typed attribute access of the device C API. Each takes the session
    // mutex, finds the attribute by identifier and channel (null: session-wide,
    // like "") and checks that it offers the public face of the value type;
    // a failure leaves the output untouched.

    /// option 0 the coerced value (the getter strategy runs, which may verify
    /// the session), 1 the desired value, 2 the default; any other 0xBFFA000F.
    /// T: int, long, double, bool, std::string (swapped into *value).
    template <class T>
    void getAttributeWithOptions(int32_t id, const char* channel, int32_t option, T* value);
    /// Option 0. T: int, long, double, bool.
    template <class T> void getAttribute(int32_t id, const char* channel, T* value);
    void getAttributeUIntPtr(int32_t id, const char* channel, uint64_t* value);
    /// A public write. T: int, long, double, bool, std::string, unsigned long.
    template <class T> void setAttribute(int32_t id, const char* channel, T value);

    /// The read type checks: 0xBFFA0014 naming the attribute's identifier and
    /// a non-empty channel.
    template <class T>
    static iattr::PublicAPIAttributeInterface<T>&
    castToPublicAPIAttribute(iattr::AttributeBaseInterface* attribute, const char* channel);
    template <class T>
    static iattr::DefaultInfoInterface<T>&
    castToDefaultInfo(iattr::AttributeBaseInterface* attribute, const char* channel);

    // Parts for the family session, the C API and the synchronisation code.
    atat::ErrorStore& getErrorStore() { return errorStore; }
    const std::string& getDeviceName() const { return deviceName; }
    uint32_t getSynxKey() const { return synxKey; }
    atat::AttributeRegistry& getRegistry() { return registry; }
    const std::shared_ptr<HardwareInterface>& getHardware() const { return hardware; }
    const std::shared_ptr<rocout::RoCoSessionInterface>& getRouteSession() const {
        return routeSession;
    }
    StateDelegate& getStateDelegate() { return stateDelegate; }
    amiss::SmartSessionStateTransition& getStateTransition() { return stateTransition; }
    ScopeSessionAttributes& getAttributes() { return attributes; }

private:
    atat::ErrorStore errorStore;
    std::string name;
    std::string deviceName;
    uint32_t synxKey;
    atat::AttributeRegistry registry;
    std::shared_ptr<HardwareInterface> hardware;
    std::shared_ptr<rocout::RoCoSessionInterface> routeSession;
    HardwareIsDone hardwareIsDone;
    ChannelFetchInfoList channelFetchInfo;
    RecordTimestampCache recordTimestamps;
    StateDelegate stateDelegate;
    amiss::SmartSessionStateTransition stateTransition;
    AccessStrategySet accessStrategies;
    MappedSourceStrategySet mappedSourceStrategies;
    ScopeSessionAttributes attributes;
    FunctorAttributes computedAttributes;
    std::unique_ptr<atat::FunctorAttribute<long>> recordsDoneAttribute;
    std::unique_ptr<atat::FunctorAttribute<double>> pointsDoneAttribute;
    std::unique_ptr<atat::FunctorAttribute<double>> fetchBacklogAttribute;
    std::unique_ptr<atat::FunctorAttribute<AcquisitionStatus>> acquisitionStatusAttribute;
    std::unique_ptr<atat::FunctorAttribute<bool>> autoTriggeredAttribute;
    std::unique_ptr<atat::Attribute<bool>> fetchCacheInvalid;
    /// Records belong to the calls that make them: the slot frees none.
    boost::thread_specific_ptr<qverr_Status> threadWarnings;
};

} // namespace qvsdo
