/*
 * Serves six device values as attributes whose functors ask the hardware when they run. create()
 * builds all six into locals, each one given the registry, and moves them into the members only
 * once the last one stands. If a constructor throws, unregister() undoes those already built and
 * the error goes on to the caller. destroy() only frees the objects and does not touch the
 * registry.
 */
#include "qvsdo/FunctorAttributes.h"

#include <boost/numeric/conversion/cast.hpp>

namespace qvsdo {

namespace {
constexpr int32_t kDeviceTemperature = 1150086;
constexpr int32_t kMemorySize = 1150069;
constexpr int32_t kDeviceTimestamp = 1150511;
constexpr int32_t kPllLocked = 1151303;
constexpr int32_t kFirmwareRevision = 1050510;
constexpr int32_t kNeedsSynxAdjustment = 1100146;

template <class T>
void unregister(atat::AttributeRegistry& registry,
                std::unique_ptr<atat::FunctorAttribute<T>>& holder) {
    // Empty when construction never got this far: if the timestamp fails, only memory and
    // temperature hold an object.
    if (!holder) {
        return;
    }
    // This runs while another exception is being handled, so a failed removal must not escape: it
    // would replace the original error and skip the remaining attributes.
    try {
        registry.remove(&holder->getAttribute());
    } catch (const std::exception&) {
        // Not registered: nothing to undo.
    }
    // Freed only after the removal, which needs the attribute's address.
    holder.reset();
}
} // namespace

FunctorAttributes::FunctorAttributes() = default;

FunctorAttributes::~FunctorAttributes() { destroy(); }

void FunctorAttributes::create(atat::AttributeRegistry& registry, HardwareInterface* hardware) {
    std::unique_ptr<atat::FunctorAttribute<double>> temperature;
    std::unique_ptr<atat::FunctorAttribute<long>> memory;
    std::unique_ptr<atat::FunctorAttribute<long>> timestamp;
    std::unique_ptr<atat::FunctorAttribute<bool>> locked;
    std::unique_ptr<atat::FunctorAttribute<std::string>> revision;
    std::unique_ptr<atat::FunctorAttribute<bool>> synx;
    try {
        temperature = std::make_unique<atat::FunctorAttribute<double>>(
            kDeviceTemperature, registry, [hardware] { return hardware->getTemperature(); });
        memory = std::make_unique<atat::FunctorAttribute<long>>(
            kMemorySize, registry,
            // A size beyond the signed range is reported, not wrapped.
            [hardware] { return boost::numeric_cast<long>(hardware->getMemorySize()); });
        timestamp = std::make_unique<atat::FunctorAttribute<long>>(
            kDeviceTimestamp, registry,
            [hardware] { return static_cast<long>(hardware->readDeviceTimestamp()); });
        locked = std::make_unique<atat::FunctorAttribute<bool>>(
            kPllLocked, registry, [hardware] { return hardware->isLmkPllLocked(); });
        revision = std::make_unique<atat::FunctorAttribute<std::string>>(
            kFirmwareRevision, registry, [hardware] { return hardware->getDeviceReport(); });
        SynchronizationInterface* synchronization = hardware;
        // Built last, so synx is still empty whenever the catch block runs and needs no
        // unregister() there.
        synx = std::make_unique<atat::FunctorAttribute<bool>>(
            kNeedsSynxAdjustment, registry,
            [synchronization] { return synchronization->needsSynxAdjustment(); });
    } catch (...) {
        // The ones built by this call leave the registry before they go, so
        // that a registry that lives on keeps no dangling entries.
        unregister(registry, revision);
        unregister(registry, locked);
        unregister(registry, timestamp);
        unregister(registry, memory);
        unregister(registry, temperature);
        throw;
    }

    // The old set goes only now that all six new ones exist; a failed create() leaves the members
    // as they were.
    destroy();
    deviceTemperature = std::move(temperature);
    memorySize = std::move(memory);
    deviceTimestamp = std::move(timestamp);
    pllLocked = std::move(locked);
    firmwareRevision = std::move(revision);
    needsSynxAdjustment = std::move(synx);
}

void FunctorAttributes::destroy() {
    // Resetting an empty pointer does nothing, so the first create() and a destructor after an
    // explicit destroy() can both come through here.
    needsSynxAdjustment.reset();
    firmwareRevision.reset();
    pllLocked.reset();
    deviceTimestamp.reset();
    memorySize.reset();
    deviceTemperature.reset();
}

} // namespace qvsdo
