/*
 * Assembles a family session from a hardware object and a route session, real or simulated. The
 * factories build those two first, construct the session over them and take the reference their
 * returned pointer gives back. The constructor copies the model's defaults into the base session,
 * then wires the rule graph and attributes to the same hardware and capability objects. The
 * hardware's device session brackets all of this: begun when everything else stands, ended before
 * anything is torn down.
 */
#include "session/GarnelTarvexSession.h"

#include <exception>

#include "hardware/GarnelHardwareFactory.h"
#include "qvsdo/attributes/VersionAttribute.h"
#include "rocout/session/RoCoSession.h"
#include "rocout/session/RoCoSessionNull.h"
#include "support/trace.h"

namespace qvK47API {

namespace {

const qvsdbg_LineInfo kEndSessionLine{"session/GarnelTarvexSession", 0, "\n"};
// Largest divisor handed to the range table attributes, 65535.
constexpr int kRangeTableDivisorLimit = 0xFFFF;
constexpr double kFiftyOhm = 50.0;
constexpr double kOneMegaOhm = 1000000.0;

/// The defaults the scope session's attributes take from the model.
qvsdo::DeviceDefaults capabilityDefaults(GarnelHardwareInterface& hardware) {
    // Held by a shared pointer so that the capabilities stay alive while their values are copied
    // out.
    const std::shared_ptr<DevCapsInterface> caps = hardware.getDevCaps();
    qvsdo::DeviceDefaults d;
    d.deviceCapability = static_cast<int32_t>(caps->getReservedCapability());
    d.inputImpedance = caps->getDefaultInputImpedance();
    d.maxVerticalRange = caps->getDefaultVerticalRange();
    // One ADC resolution feeds both fields: a 14-bit converter gives a sample width of 14 and a
    // resolution of 14.
    d.binarySampleWidth = static_cast<int32_t>(caps->getAdcResolutionInBits());
    d.resolution = static_cast<int32_t>(caps->getAdcResolutionInBits());
    // The timebase rate and the maximum real-time rate start from the same capability, so they
    // agree by default.
    d.sampleClockTimebaseRate = caps->getMaximumRealTimeSampleRate();
    d.maxRealTimeSampleRate = caps->getMaximumRealTimeSampleRate();
    d.maxRisRate = caps->getMaximumRisRate();
    d.interleavingOffsetCorrection = false;
    d.referenceClockCode = 3;
    return d;
}

// Adapts a creator that fills an out parameter to a returned value, so that the member can be set
// in the constructor's initialiser list.
std::unique_ptr<atat::Attribute<std::string>> makeVersionAttribute(atat::AttributeRegistry& r) {
    std::unique_ptr<atat::Attribute<std::string>> attribute;
    qvsdo::createVersionAttribute(attribute, r, "qvk47", kVersionAttributeId);
    return attribute;
}

} // namespace

// Members initialise in the header's declaration order, not in the order written here. The rule
// graph takes raw pointers to the hardware and the capabilities, so those two must stay declared
// before it: they then exist when it is built and outlive it on destruction. The null checks on
// the two names matter because a string built from a null pointer is an error.
GarnelTarvexSession::GarnelTarvexSession(std::shared_ptr<GarnelHardwareInterface> hardware,
                                         std::shared_ptr<rocout::RoCoSessionInterface> routeSession,
                                         const char* name1, const char* resourceName,
                                         const char* deviceName, uint32_t iviSession)
    : qvsdo::ScopeSession(hardware, routeSession, capabilityDefaults(*hardware), resourceName,
                          deviceName, iviSession),
      garnelHardware(hardware), devCaps(hardware->getDevCaps()),
      versionAttribute(makeVersionAttribute(getRegistry())),
      expert(GarnelExpert::build(&getAttributes(), garnelHardware.get(), devCaps.get(),
                                 routeSession.get(), name1 ? name1 : "",
                                 deviceName ? deviceName : "", static_cast<int>(iviSession))),
      dependencyGraphAttribute(kDependencyGraphAttributeId, getRegistry(),
                               [this] { return expert.getDependencyGraph(); }),
      probeCompensation(garnelHardware.get()), probeCompensationAttribute(&probeCompensation) {
    // Two range lists go in, one for each input impedance: 50 ohm first, then 1 megaohm.
    qvsdo::createRangeTableAttributes(
        rangeTableAttributes, getRegistry(), devCaps->getAllowedVerticalRanges(kFiftyOhm),
        devCaps->getAllowedVerticalRanges(kOneMegaOhm), kRangeTableDivisorLimit,
        devCaps->getMaximumRealTimeSampleRate());
    // This attribute gets only the signal object when constructed, not the registry, so it is
    // added by hand.
    getRegistry().add(&probeCompensationAttribute.getAttribute());
    getStateDelegate().setExpert(&expert);
    // Must stay last: if an earlier step throws, the destructor does not run, and no begun device
    // session would be left without its end.
    garnelHardware->beginSession();
}

GarnelTarvexSession::~GarnelTarvexSession() {
    try {
        // Runs in the destructor's body, while the members and the base session still exist. The
        // exception is caught because one leaving a destructor would terminate the process.
        garnelHardware->endSession();
    } catch (const std::exception& e) {
        qvsdbg_printAtLevel(0x4000, &kEndSessionLine, "e.what(): %s", e.what());
    }
}

TarvexSessionPtr createTarvexSession(const char* name1, const char* resourceName,
                                     const char* deviceName, const char* bitfilePath,
                                     bool downloadBitfile, int32_t, uint32_t iviSession) {
    // The shared pointers release the hardware, then the route session, when a step throws.
    auto routeSession = std::make_shared<rocout::RoCoSession>();
    // The hardware is created over the route session, so the route session has to exist first.
    std::shared_ptr<GarnelHardwareInterface> hardware =
        createHardware(resourceName, bitfilePath, routeSession, deviceName, downloadBitfile);
    TarvexSessionPtr session(new GarnelTarvexSession(hardware, routeSession, name1, resourceName,
                                                     deviceName, iviSession));
    // The pointer's deleter gives back a reference rather than deleting, so one is taken for it
    // here.
    session->acquire();
    return session;
}

TarvexSessionPtr createSimulatedTarvexSession(const char* name1, const char* resourceName,
                                              int32_t productCode, uint32_t iviSession) {
    // Needs no route session, so the model is resolved first and an unknown product code fails
    // before anything else is built.
    std::shared_ptr<GarnelHardwareInterface> hardware = createSimulated(productCode);
    auto routeSession = std::make_shared<rocout::RoCoSessionNull>();
    TarvexSessionPtr session(new GarnelTarvexSession(hardware, routeSession, name1, resourceName,
                                                     resourceName, iviSession));
    session->acquire();
    return session;
}

} // namespace qvK47API
