// The session's adapters for the synchronisation library: its time-to-digital
// converter, its record timestamps and its clock adjustments. No exception
// leaves them; every failure goes into the caller's status.
#pragma once

#include <cstdint>

#include "ajelch/SynxInterfaces.h"
#include "atat/AttributeRegistry.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/synchronisation/SynxErrors.h"

namespace qvsdo {

/// The session operations reached here take the session mutex themselves.
template <class Session> class SynxDriverClientImpl final : public ajelch::SynxDriverClient {
public:
    /// The session is not owned.
    explicit SynxDriverClientImpl(Session* session_) : session(session_) {}

    uint32_t enableTdc(uint32_t, qverr_Status* status) override {
        return run(status, [this] { session->enableTdc(); });
    }
    uint32_t disableTdc(uint32_t, qverr_Status* status) override {
        return run(status, [this] { session->disableTdc(); });
    }
    uint32_t sendTdcSyncPulse(uint32_t, qverr_Status* status) override {
        return run(status, [this] { session->sendTdcSyncPulse(); });
    }
    uint32_t noOperation(uint32_t, qverr_Status*) override { return 0; }
    double fetchTdcMeasurement(uint32_t, uint32_t, uint32_t, qverr_Status* status) override {
        double measurement = 0.0;
        if (!runGuarded(status, [&] { session->fetchTdcMeasurement(&measurement); }))
            return 0.0;
        return measurement;
    }

private:
    template <class Body> uint32_t run(qverr_Status* status, Body&& body) {
        if (status != nullptr && status->code < 0)
            return static_cast<uint32_t>(status->code);
        runGuarded(status, body);
        return 0;
    }

    Session* session;
};

template <class Session>
class SynxTimestampAdjusterImpl final : public ajelch::SynxTimestampAdjuster {
public:
    explicit SynxTimestampAdjusterImpl(Session* session_) : session(session_) {}

    /// Asks without waiting. The library reads 1 with an error in the status
    /// as "stop asking".
    uint8_t getRecordTimestamp(int32_t record, uint64_t* numerator, uint64_t* denominator,
                               qverr_Status* status) override {
        bool delivered = false;
        runGuarded(status, [&] {
            uint64_t n = 0;
            uint64_t d = 0;
            delivered = session->getRecordTimestamp(record, &n, &d, 0.0);
            if (delivered) {
                if (numerator)
                    *numerator = n;
                if (denominator)
                    *denominator = d;
            }
        });
        return delivered || (status != nullptr && status->code < 0) ? 1 : 0;
    }

private:
    Session* session;
};

/// Attribute identifiers the adjustments read.
inline constexpr int32_t kAbsoluteSampleClockOffsetId = 1150374;
inline constexpr int32_t kSynxTimebasePeriodId = 12380;
inline constexpr int32_t kSynxCurrentDivisorId = 10706;
/// Second argument of every coarse adjustment.
inline constexpr uint32_t kSynxCoarseAdjustmentArgument = 1000;

/// Takes no lock: the library holds the IVI session lock while it adjusts.
class SynxAdjustmentImpl final : public ajelch::SynxAdjustment {
public:
    /// Neither is owned.
    SynxAdjustmentImpl(HardwareInterface* hardware, atat::AttributeRegistry* registry);
    ~SynxAdjustmentImpl() override;

    int32_t makeCoarseAdjustment(uint32_t ignored, uint32_t value, qverr_Status* status) override;
    void noOperation(double, double, qverr_Status*) override {}
    /// Skipped while the user owns the sample clock offset (1150374 set
    /// through the public API).
    void adjustPhase(qverr_Status* status, double x) override;
    /// Sends round(x / period) when it differs from the current count and is
    /// not 0.
    void adjustSampleClock(qverr_Status* status, double x) override;

private:
    HardwareInterface* hardware;
    atat::AttributeRegistry* registry;
};

} // namespace qvsdo
