// What a scope session gives its attributes, with test doubles for the state
// delegate, the fetch side and the hardware.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "amiss/SmartSessionStateTransition.h"
#include "atat/AttributeRegistry.h"
#include "helpers/FakeHardwareInterface.h"
#include "helpers/PayloadJson.h"
#include "helpers/StateDoubles.h"
#include "qvsdo/FetchVerifyInterface.h"
#include "qvsdo/attributes/AccessStrategySet.h"
#include "qvsdo/attributes/DeviceDefaults.h"
#include "qvsdo/attributes/MappedSourceStrategySet.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace scope_fixture {

inline constexpr int32_t kNotFound = qverr::kErrorAttributeNotFound;
inline constexpr int32_t kTypeMismatch = qverr::kErrorTypeMismatch;
inline constexpr int32_t kInternal = qverr::kErrorInternal;
inline constexpr int32_t kBusy = qverr::kErrorBusy;
inline constexpr int32_t kReadOnly = qverr::kErrorAttributeReadOnly;
inline constexpr int32_t kNotANumber = qverr::code(0xBFFA9126);

/// Counts the fetch-settings resolutions; fails with `failWith` when not 0.
class CountingFetchVerify : public qvsdo::FetchVerifyInterface {
public:
    qvsdo::FetchSettings verifyFetch() override {
        ++calls;
        if (failWith != 0) {
            QVERR_RAISE(failWith);
        }
        return {};
    }
    int calls = 0;
    int32_t failWith = 0;
};

/// Counts the reads of the absolute sample clock offset.
class OffsetHardware : public testing_hardware::FakeHardwareInterface {
public:
    double getAbsoluteSampleClockOffset() override {
        ++offsetReads;
        if (offsetFailsWith != 0) {
            QVERR_RAISE(offsetFailsWith);
        }
        return offset;
    }
    int offsetReads = 0;
    double offset = 0.0;
    int32_t offsetFailsWith = 0;
};

/// A K47-like device: distinct values, so that a field read for another shows.
inline qvsdo::DeviceDefaults k47Defaults() {
    qvsdo::DeviceDefaults d;
    d.deviceCapability = 7;
    d.inputImpedance = 1000000.0;
    d.maxVerticalRange = 5.0;
    d.binarySampleWidth = 16;
    d.resolution = 14;
    d.sampleClockTimebaseRate = 5e8;
    d.maxRealTimeSampleRate = 2.5e8;
    d.maxRisRate = 2e10;
    d.interleavingOffsetCorrection = false;
    d.referenceClockCode = 3;
    return d;
}

/// The registry, state machine and strategies of one session.
struct SessionParts {
    atat::AttributeRegistry registry{kNotFound, kTypeMismatch, kInternal};
    testing_state::RecordingStateDelegate delegate;
    testing_state::FakeHardwareDone hardwareDone;
    amiss::SmartSessionStateTransition machine{kBusy, &hardwareDone, &delegate};
    CountingFetchVerify fetchVerify;
    qvsdo::AccessStrategySet strategies{&machine, &fetchVerify};
    qvsdo::MappedSourceStrategySet triggerSourcePair{&machine, &registry};
    OffsetHardware hardware;

    /// Takes the session to state 8; `stillRunning` says what the hardware answers.
    void startAcquisition(bool stillRunning) {
        machine.initiate();
        hardwareDone.done = !stillRunning;
        delegate.takeCalls();
    }
};

/// Code of the qverr::Exception f throws, 0 when it throws none.
template <class F>
int32_t codeOf(F&& f) {
    try {
        f();
    } catch (const qverr::Exception& e) {
        return e.status.code;
    }
    return 0;
}

/// The usage entries of a payload as "usage=value" texts, in order.
inline std::vector<std::string> usages(const std::string& json) {
    std::vector<std::string> out;
    for (const auto& e : testing_payload::Payload(json.c_str()).entries()) {
        if (e.type == "usage") {
            out.push_back(e.usage + "=" + e.value);
        }
    }
    return out;
}

} // namespace scope_fixture
