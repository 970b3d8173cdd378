// Test-only scope session around the expert: registry, state machine, access
// strategies, attribute set of the test model, a recording simulated device, a
// route controller session and the test family expert, built in that order.
#pragma once

#include <memory>
#include <string>

#include "amiss/SmartSessionStateTransition.h"
#include "atat/AttributeRegistry.h"
#include "family/TestFamilyExpert.h"
#include "family/TestSimulatedDevice.h"
#include "helpers/StateDoubles.h"
#include "qvsdo/attributes/AccessStrategySet.h"
#include "qvsdo/attributes/MappedSourceStrategySet.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "rocout/session/RoCoSessionNull.h"
#include "support/errorCodes.h"

namespace testing_family {

inline qvsdo::DeviceDefaults modelDefaults() {
    qvsdo::DeviceDefaults d;
    d.deviceCapability = 1;
    d.inputImpedance = 1000000.0;
    d.maxVerticalRange = 40.0;
    d.binarySampleWidth = 8;
    d.resolution = 8;
    d.sampleClockTimebaseRate = kMaxRealTimeRate;
    d.maxRealTimeSampleRate = kMaxRealTimeRate;
    d.maxRisRate = 1000000000.0;
    d.interleavingOffsetCorrection = false;
    d.referenceClockCode = 3;
    return d;
}

/// Answers the fetch side of the strategies with the expert's fetch settings.
class ExpertFetchVerify : public qvsdo::FetchVerifyInterface {
public:
    qvsdo::ScopeExpert* expert = nullptr;
    qvsdo::FetchSettings verifyFetch() override {
        return expert ? expert->resolveFetchSettings() : qvsdo::FetchSettings{};
    }
};

struct TestSession {
    explicit TestSession(uint32_t channels = kChannels,
                         rocout::RoCoSessionInterface* routeSession = nullptr,
                         int sessionNumber = 7)
        : device(channels), attributes(&registry, &strategies, &triggerSourcePair,
                                       static_cast<int>(channels), modelDefaults(), &device),
          expert(&attributes, &device, routeSession ? routeSession : &nullRoutes, "PXI1Slot2",
                 "Dev1", sessionNumber) {
        fetchVerify.expert = &expert;
    }

    /// Sets a desired value the way the public API does.
    template <class Attribute, class T> void set(Attribute& attribute, const T& value) {
        attribute.getAttributeObject().setValue(value);
    }

    atat::AttributeRegistry registry{qverr::kErrorAttributeNotFound, qverr::kErrorTypeMismatch,
                                     qverr::kErrorInternal};
    testing_state::RecordingStateDelegate delegate;
    testing_state::FakeHardwareDone hardwareDone;
    amiss::SmartSessionStateTransition machine{qverr::kErrorBusy, &hardwareDone, &delegate};
    ExpertFetchVerify fetchVerify;
    qvsdo::AccessStrategySet strategies{&machine, &fetchVerify};
    qvsdo::MappedSourceStrategySet triggerSourcePair{&machine, &registry};
    rocout::RoCoSessionNull nullRoutes;
    RecordingDevice device;
    qvsdo::ScopeSessionAttributes attributes;
    TestFamilyExpert expert;
};

} // namespace testing_family
