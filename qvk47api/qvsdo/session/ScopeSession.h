// The device session behind one handle of the device C API: attribute registry
// and attribute set, state machine with its delegate, error store, the shared
// hardware and route-controller sessions, the record-timestamp cache, the
// computed progress attributes, the per-thread warning records and the
// synchronisation members (time coordinator, alias table, Synx adapters and
// controllers, IVI session-lock functions, client of the synchronisation library).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ajelch/AJELClient.h"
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
#include "qvsdo/synchronisation/AttributeAliasTable.h"
#include "qvsdo/synchronisation/ClientLockController.h"
#include "qvsdo/synchronisation/SynxAdapters.h"
#include "qvsdo/synchronisation/SynxAttributeControllerImpl.h"
#include "qvsdo/synchronisation/SynxControllerImpl.h"
#include "qvsdo/synchronisation/TimeCoordinator.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "support/status.h"

namespace qvsdo {

/// Identifiers of the attributes the session itself registers.
inline constexpr int32_t kPointsDoneId = 1150082;
inline constexpr int32_t kRecordsDoneId = 1150083;
inline constexpr int32_t kFetchBacklogId = 1150084;
inline constexpr int32_t kAcquisitionStatusId = 1150504;
inline constexpr int32_t kAutoTriggeredId = 1150278;

class ScopeSession;

/// The warning record of one device C API call on one thread. It lives on the
/// call's frame and holds no payload until a warning arrives, so a call
/// without a warning allocates nothing. While installed it is the calling
/// thread's record for its session; installed records of one thread form a
/// chain, innermost first.
class ThreadWarningRecord {
public:
    ThreadWarningRecord() noexcept { qverr_Status_init(&status); }
    /// Leaves the chain if still in it and frees the payload (a call that
    /// raised no warning has neither left to do).
    ~ThreadWarningRecord() {
        if (session != nullptr)
            unlink();
        if (status.json != nullptr)
            qverr_Status_release(&status);
    }
    ThreadWarningRecord(const ThreadWarningRecord&) = delete;
    ThreadWarningRecord& operator=(const ThreadWarningRecord&) = delete;

private:
    friend class ScopeSession;
    void unlink() noexcept;

    ScopeSession* session = nullptr; ///< set while installed
    ThreadWarningRecord* outer = nullptr;
    qverr_Status status;
};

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

    // Session operations, called by the device C API. Each takes the session
    // mutex for its whole run; errors of the state machine and the hardware
    // propagate unchanged.

    virtual void verify();
    virtual void invalidate();
    /// After a clock unlock or a recommit request the committed state is
    /// forgotten and the session uncommitted first, so that everything is
    /// programmed again. A device status error still present afterwards is
    /// raised (0xBFFA90E7, 0xBFFA90E1, 0xBFFA830B, 0xBFFA830D, 0xBFFA830C).
    virtual void commit();
    virtual void uncommit();
    /// Starts the acquisition, then records the start time.
    virtual void initiate();
    virtual void abort();
    virtual void getSessionState(int32_t* state);
    /// Whether the data clock is locked.
    virtual bool checkHardwareStatus();
    /// `sampleBuffers` holds the addresses of the sample buffers and
    /// `waveformInfo` pointers to the 64-byte waveform records, one entry per
    /// waveform (records in order, channels ascending within a record); both
    /// stay the caller's.
    /// Refused with 0xBFFA402A unless an acquisition was started and not
    /// uncommitted since. A time-out of exactly 0 fetches only what is there:
    /// records not yet started are dropped, the first incomplete one capped
    /// (0xBFFA4016 when nothing is left). Device status warnings go into the
    /// thread's warning record. A stalled acquisition is stopped, the session
    /// drops to verified with its committed state forgotten, and the stall
    /// propagates.
    virtual void fetch(const uint64_t* sampleBuffers, void** waveformInfo, double timeoutSeconds);
    /// Edges 0 to 3; above: 0xBFFA0010.
    virtual void sendSoftwareTriggerEdge(uint32_t edge);
    /// Programs the cable-sense mode of every channel (all 0 when disabling).
    /// Refused with 0xBFFA402A unless an acquisition runs, and when enabling
    /// with every channel's mode Disabled with 0xBFFA0010. A channel the device
    /// refuses ends the loop; the channels before it keep their new mode.
    virtual void writeCableSenseSignalEnable(bool enable);
    /// The time coordinated at the last initiate, each 64-bit half of the
    /// system time split in two; before the first initiate 0xBFFA9178.
    virtual void getStartTimestampInformation(uint32_t* fractionLow, uint32_t* fractionHigh,
                                              uint32_t* secondsLow, uint32_t* secondsHigh,
                                              double* deviceTime);
    virtual void fetchTdcMeasurement(double* measurement);
    virtual void enableTdc();
    virtual void disableTdc();
    virtual void sendTdcSyncPulse();
    /// The record's trigger time as the reduced fraction numerator / denominator
    /// (Algorithms of lookupRecordTimestamp); false when the device has none
    /// within the time-out. The time-out in milliseconds, rounded up, must fit
    /// a signed 32-bit integer (else boost::numeric::positive_overflow or
    /// negative_overflow); -1 ms waits for ever.
    virtual bool getRecordTimestamp(int32_t record, uint64_t* numerator, uint64_t* denominator,
                                    double timeoutSeconds);
    /// Back to the default value; an unknown attribute 0xBFFA000C.
    virtual void resetAttribute(const int32_t& id, const char* channel);

    // Called with the session mutex held (by another operation or by a typed
    // read of a computed attribute). Device status found here never fails
    // them: its codes go into the thread's warning record.

    /// Complete unless an acquisition runs and the device is not done.
    virtual AcquisitionStatus getAcquisitionStatus();
    virtual uint64_t getPointsAvailableChecked(const std::optional<uint64_t> record, bool* hasData);
    /// Points available in `record` (the first record fetched when empty, which
    /// is then filled in) from the fetch position; 0 before any initiate.
    virtual uint64_t getPointsAvailable(std::optional<uint64_t>& record, bool* hasData);
    virtual double getPointsDone();
    virtual uint64_t getRecordsDone();
    virtual bool getAutoTriggered();
    /// Turns the device status flags into codes of `status` by its precedence:
    /// with `errorsOnly` the lock and health flags are errors, otherwise the
    /// channel overload (with the channel list) and most flags are warnings.
    /// A status that already holds an error is returned as it is.
    virtual int32_t checkDeviceStatus(qverr_Status* status, bool errorsOnly);
    virtual bool isClockUnlocked();
    virtual bool isRecommitRequired();

    /// Destroys every route the session programmed (kept ones first) and marks
    /// them to be made again at the next commit or initiate, then resets every terminal
    /// of the device to "default" through the route session, going on past a
    /// terminal the controller refuses. Afterwards the first failure is thrown:
    /// a route left undestroyed, or a refused reset of a terminal this session
    /// routed (a shared controller may refuse the terminals of others: those are
    /// not reported). When the terminals cannot be listed, the route session's
    /// error propagates and nothing is reset. The session state, a running
    /// acquisition and the acquired records are left as they are.
    void releaseAllRoutes();

    // Record timestamps and the alignment of records to the synchronisation
    // reference. Called with the session mutex held. Millisecond counts are
    // signed: -1 waits for ever, 0 and below (other than -1) do not wait.

    /// From the cache, else from the device (then cached): numerator = t x
    /// 10^15 and denominator = c / f x 10^15 (c attribute 8546, f attribute
    /// 10735), reduced. A time the fraction cannot hold (negative, too large,
    /// not a number) is refused with 0xBFFA0010. False when the device has no
    /// time for the record within the time-out.
    bool lookupRecordTimestamp(uint32_t record, uint64_t* numerator, uint64_t* denominator,
                               int32_t timeoutMs);
    /// The record time of a fraction in seconds, negated.
    double recordTimeSeconds(uint64_t numerator, uint64_t denominator);
    /// The record time of the synchronisation reference session (attribute
    /// 8634): this session's own when it is the reference, else polled from the
    /// synchronisation library until the time-out. *ok tells whether one came.
    double getSynxRecordTime(uint32_t record, int32_t timeoutMs, bool* ok);
    /// Moves the reference trigger of the request's record by the reference
    /// session's record time, once per record and acquisition, when records are
    /// aligned (attribute 8637) to a reference (8634 not 0). Relative to the
    /// trigger a time that does not come in time fails with 0xBFFA2003.
    void alignRecordToSynx(FetchRequest& request, int32_t timeoutMs);

    // Per-thread warning records: every device C API call on the session
    // starts with resetThreadWarnings and ends with takeThreadWarnings on the
    // same thread with the record of its frame, so that a warning raised
    // during one call reaches that call's caller only, and no thread holds a
    // record between calls.

    /// Installs `record` as the calling thread's record of this session if it
    /// is not, then sets it to code 0 without payload (read as "{}").
    void resetThreadWarnings(ThreadWarningRecord& record);
    /// Takes `record` out and empties it; returns its code (0 when it was not
    /// installed). A non-zero code is first merged into `callerStatus` (when
    /// given), the payload moved.
    int32_t takeThreadWarnings(ThreadWarningRecord& record, qverr_Status* callerStatus);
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
    /// A write of a fetch setting that leaves it as it is changes nothing;
    /// one that changes it is held in the session's fetch setting writes.
    template <class T> void setAttribute(int32_t id, const char* channel, T value);

    /// The read type checks: 0xBFFA0014 naming the attribute's identifier and
    /// a non-empty channel. Under the session mutex (the cast is cached in the entry).
    template <class T>
    static iattr::PublicAPIAttributeInterface<T>&
    castToPublicAPIAttribute(atat::AttributeRegistry::Entry& entry, const char* channel);
    template <class T>
    static iattr::DefaultInfoInterface<T>& castToDefaultInfo(atat::AttributeRegistry::Entry& entry,
                                                             const char* channel);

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
    TimeCoordinator& getTimeCoordinator() { return timeCoordinator; }
    const AttributeAliasTable& getAliasTable() const { return aliasTable; }
    SynxAdjustmentImpl& getSynxAdjustment() { return synxAdjustment; }
    SynxAttributeControllerImpl& getSynxAttributeController() { return synxAttributeController; }
    SynxControllerImpl& getSynxController() { return synxController; }
    SynxDriverClientImpl<ScopeSession>& getSynxDriverClient() { return synxDriverClient; }
    SynxTimestampAdjusterImpl<ScopeSession>& getSynxTimestampAdjuster() {
        return synxTimestampAdjuster;
    }
    const synx::ClientLockController& getLockController() const { return lockController; }
    ajelch::AJELClient& getSynxClient() { return *synxClient; }
    /// Puts another synchronisation client in place (tests, and sessions that
    /// reach the library another way).
    void setSynxClient(std::unique_ptr<ajelch::AJELClient> client);

protected:
    bool partLeftHalfChanged() const noexcept override {
        return stateTransition.stepLeftHalfDone();
    }
    void dropWhatVanishedReadsLeft() noexcept override {
        fetchSettingWrites.undoWhatVanishedWritesLeft();
        channelFetchInfo.undoWhatVanishedWritesLeft();
        if (hardware)
            hardware->dropFetchLeftAtFork();
    }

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
    FetchSettingWrites fetchSettingWrites{&attributes};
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
    // Synchronisation members: built last, taken down first. The library
    // reaches the adapters and controllers on its own threads.
    TimeCoordinator timeCoordinator;
    AttributeAliasTable aliasTable;
    SynxAdjustmentImpl synxAdjustment;
    SynxAttributeControllerImpl synxAttributeController;
    SynxControllerImpl synxController;
    SynxDriverClientImpl<ScopeSession> synxDriverClient;
    SynxTimestampAdjusterImpl<ScopeSession> synxTimestampAdjuster;
    synx::ClientLockController lockController;
    std::unique_ptr<ajelch::AJELClient> synxClient;

    /// The calling thread's installed record of this session, or null.
    qverr_Status* installedWarningRecord() const;

    /// Registers under the IVI session number when the lock functions are
    /// there; a refusal (or no library) leaves the session unregistered.
    void registerWithSynchronisation();
};

} // namespace qvsdo
