// Test-only scope session around the family's expert: registry, state machine, access
// strategies, attribute set seeded from the model's capabilities, the family's simulated
// hardware (recording), a route controller session and the family expert, built in that
// order.
#pragma once

#include <memory>
#include <string>

#include "amiss/SmartSessionStateTransition.h"
#include "atat/AttributeRegistry.h"
#include "devcaps/DevCapsInterface.h"
#include "expert/GarnelExpert.h"
#include "family/RecordingDevice.h"
#include "helpers/StateDoubles.h"
#include "qvK47ProductIds.h"
#include "qvsdo/attributes/AccessStrategySet.h"
#include "qvsdo/attributes/MappedSourceStrategySet.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "rocout/session/RoCoSessionNull.h"
#include "support/errorCodes.h"

namespace testing_family {

/// Every model of the family has two channels.
inline constexpr uint32_t kChannels = 2;

inline qvsdo::DeviceDefaults modelDefaults(const qvK47API::DevCapsInterface& caps) {
    qvsdo::DeviceDefaults d;
    d.deviceCapability = static_cast<int32_t>(caps.getReservedCapability());
    d.inputImpedance = caps.getDefaultInputImpedance();
    d.maxVerticalRange = caps.getDefaultVerticalRange();
    d.binarySampleWidth = 8;
    d.resolution = static_cast<int32_t>(caps.getAdcResolutionInBits());
    d.sampleClockTimebaseRate = caps.getOnboardSampleClockRate();
    d.maxRealTimeSampleRate = caps.getMaximumRealTimeSampleRate();
    d.maxRisRate = caps.getMaximumRisRate();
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
    /// `channels` sizes the attribute set (the device always has two); `prepare` runs on
    /// the device before the expert is built.
    explicit TestSession(uint32_t channels = kChannels,
                         rocout::RoCoSessionInterface* routeSession = nullptr,
                         int sessionNumber = 7, int32_t model = QVK47_PRODUCT_ID_K47,
                         void (*prepare)(RecordingDevice&) = nullptr)
        : device(model), caps(device.getDevCaps()),
          attributes(&registry, &strategies, &triggerSourcePair, static_cast<int>(channels),
                     modelDefaults(*caps), &device),
          expert(qvK47API::GarnelExpert::build(&attributes, prepared(device, prepare), caps.get(),
                                               routeSession ? routeSession : &nullRoutes,
                                               "PXI1Slot2", "Dev1", sessionNumber)) {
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
    std::shared_ptr<qvK47API::DevCapsInterface> caps;
    qvsdo::ScopeSessionAttributes attributes;
    qvK47API::GarnelExpert expert;

private:
    static RecordingDevice* prepared(RecordingDevice& d, void (*prepare)(RecordingDevice&)) {
        if (prepare)
            prepare(d);
        return &d;
    }
};

} // namespace testing_family
