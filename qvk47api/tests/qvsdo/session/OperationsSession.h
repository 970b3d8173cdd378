// A scope session over the scripted acquisition device with the family's rule
// graph set on its state delegate, as the family session builds it.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "expert/GarnelExpert.h"
#include "family/FamilySession.h"
#include "family/ScriptedAcquisition.h"
#include "qvsdo/session/ScopeSession.h"
#include "rocout/session/RoCoSessionNull.h"

namespace testing_operations {

/// The session's key in the synchronisation registry.
inline constexpr uint32_t kSynxKey = 9;
inline constexpr int32_t kFetchSelected = 1150501;
inline constexpr int32_t kHorzNumRecords = 1150001;
inline constexpr int32_t kFetchRelativeTo = 1150077;

/// One waveform record and one (never written) sample buffer per waveform of
/// the session's fetch settings, as a fetch call takes them.
struct FetchBuffers {
    explicit FetchBuffers(qvsdo::ScopeSession& session) {
        const qvsdo::FetchSettings settings = session.getStateDelegate().verifyFetch();
        const size_t n = settings.numberOfRecords * settings.channels.count();
        infos.resize(n);
        samples.resize(n);
        for (size_t i = 0; i < n; ++i) {
            addresses.push_back(reinterpret_cast<uint64_t>(&samples[i]));
            destinations.push_back(&infos[i]);
        }
        samplesPerRecord = settings.samplesPerRecord;
        sampleInterval = 1.0 / settings.decimatedSampleRate;
    }
    void fetch(qvsdo::ScopeSession& session, double timeout) {
        session.fetch(addresses.data(), destinations.data(), timeout);
    }
    std::vector<qvsdo::WaveformInfo> infos;
    std::vector<int16_t> samples;
    std::vector<uint64_t> addresses;
    std::vector<void*> destinations;
    uint64_t samplesPerRecord = 0;
    double sampleInterval = 0.0;
};

struct OperationsSession {
    explicit OperationsSession(std::shared_ptr<rocout::RoCoSessionInterface> routes =
                                   std::make_shared<rocout::RoCoSessionNull>())
        : hardware(std::make_shared<testing_hardware::ScriptedAcquisition>()),
          caps(hardware->getDevCaps()),
          session(std::make_unique<qvsdo::ScopeSession>(hardware, routes,
                                                        testing_family::modelDefaults(*caps),
                                                        "PXI1Slot2", "Dev1", kSynxKey)),
          expert(qvK47API::GarnelExpert::build(&session->getAttributes(), hardware.get(),
                                               caps.get(), routes.get(), "PXI1Slot2", "Dev1",
                                               static_cast<int>(kSynxKey))) {
        session->getStateDelegate().setExpert(&expert);
    }

    /// As the public API sets and reads; unsigned 32-bit attributes, which the
    /// typed access does not carry, straight through the registry.
    template <class T> void set(int32_t id, const char* channel, const T& value) {
        if constexpr (std::is_same_v<T, unsigned int>)
            session->getRegistry().getPublicAPIAttribute<T>(id, channel).set(value);
        else
            session->setAttribute<T>(id, channel, value);
    }
    template <class T> T get(int32_t id, const char* channel = "") {
        if constexpr (std::is_same_v<T, unsigned int>) {
            return session->getRegistry().getPublicAPIAttribute<T>(id, channel).get();
        } else {
            T value{};
            session->getAttribute<T>(id, channel, &value);
            return value;
        }
    }
    /// Selects both channels for fetching.
    void selectBothChannels() {
        for (const char* channel : {"0", "1"})
            set<bool>(kFetchSelected, channel, true);
    }
    bool mutexIsFree() {
        if (!session->getMutex().try_lock())
            return false;
        session->getMutex().unlock();
        return true;
    }
    int32_t state() {
        int32_t s = 0;
        session->getSessionState(&s);
        return s;
    }

    std::shared_ptr<testing_hardware::ScriptedAcquisition> hardware;
    std::shared_ptr<qvK47API::DevCapsInterface> caps;
    std::unique_ptr<qvsdo::ScopeSession> session;
    /// Destroyed first: it works on the session's attributes.
    qvK47API::GarnelExpert expert;
};

} // namespace testing_operations
