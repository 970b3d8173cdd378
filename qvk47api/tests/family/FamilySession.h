// A scope session of the family as the family session builds it: the simulated hardware
// (recording), the scope session over it with the attribute set seeded from the model's
// capabilities, and the family expert set on the session's state delegate.
#pragma once

#include <memory>
#include <string>

#include "devcaps/DevCapsInterface.h"
#include "expert/GarnelExpert.h"
#include "family/RecordingDevice.h"
#include "qvK47ProductIds.h"
#include "qvsdo/session/ScopeSession.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "rocout/session/RoCoSessionNull.h"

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

struct FamilySession {
    /// `channels` is the count the device reports (the models have two); `prepare` runs on
    /// the device before the session is built. Without a route session the session gets
    /// the null one, as a simulated session does.
    explicit FamilySession(uint32_t channels = kChannels,
                           std::shared_ptr<rocout::RoCoSessionInterface> routeSession = nullptr,
                           int sessionNumber = 7, int32_t model = QVK47_PRODUCT_ID_K47,
                           void (*prepare)(RecordingDevice&) = nullptr)
        : hardware(makeDevice(model, channels, prepare)), device(*hardware),
          caps(hardware->getDevCaps()),
          session(std::make_unique<qvsdo::ScopeSession>(
              hardware,
              routeSession ? std::move(routeSession) : std::make_shared<rocout::RoCoSessionNull>(),
              modelDefaults(*caps), "PXI1Slot2", "Dev1", static_cast<uint32_t>(sessionNumber))),
          attributes(session->getAttributes()),
          expert(qvK47API::GarnelExpert::build(&attributes, hardware.get(), caps.get(),
                                               session->getRouteSession().get(), "PXI1Slot2",
                                               "Dev1", sessionNumber)) {
        session->getStateDelegate().setExpert(&expert);
    }

    /// Sets a desired value the way the public API does.
    template <class Attribute, class T> void set(Attribute& attribute, const T& value) {
        attribute.getAttributeObject().setValue(value);
    }
    rocout::RoCoSessionInterface* routes() const { return session->getRouteSession().get(); }
    amiss::SmartSessionStateTransition& machine() { return session->getStateTransition(); }

    std::shared_ptr<RecordingDevice> hardware;
    RecordingDevice& device;
    std::shared_ptr<qvK47API::DevCapsInterface> caps;
    /// Goes after the expert, which works on its attributes.
    std::unique_ptr<qvsdo::ScopeSession> session;
    qvsdo::ScopeSessionAttributes& attributes;
    qvK47API::GarnelExpert expert;

private:
    static std::shared_ptr<RecordingDevice> makeDevice(int32_t model, uint32_t channels,
                                                       void (*prepare)(RecordingDevice&)) {
        auto d = std::make_shared<RecordingDevice>(model);
        if (channels != kChannels)
            d->reportedChannels = channels;
        if (prepare)
            prepare(*d);
        return d;
    }
};

} // namespace testing_family
