#include "hardware/ModuleHold.h"

#include <pthread.h>

#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "hardware/HardwareErrors.h"
#include "support/errorCodes.h"

namespace qvK47API {

struct ModuleHold::Module {
    std::mutex mutex;
    std::set<std::uint64_t> holders;
    Role role = Role::scope;
    /// Counts the takes by a holder that did not hold it already.
    std::uint64_t generation = 0;
};

namespace {

constexpr const char* kModuleHoldSource = "hardware/ModuleHold";
constexpr const char* kDeviceInUseConstant = "qverr::kErrorDeviceInUse";

using Lock = std::lock_guard<std::mutex>;

[[noreturn]] void raiseInUse(const std::string& device) {
    raiseHardwareError(qverr::kErrorDeviceInUse,
                       QV_HARDWARE_SITE(kModuleHoldSource, __LINE__, kDeviceInUseConstant),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageString(qverr::kUsageTypeDevice, device.c_str());
                       });
}

} // namespace

namespace {

struct ModuleHoldRegistry {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<ModuleHold::Module>> modules;
    std::uint64_t nextId = 1;
    // In a forked child, its parent's: kept, never used again.
    ModuleHoldRegistry* inherited = nullptr;
};

// Never destroyed: a session closed while the process ends may still let go.
ModuleHoldRegistry* gModuleHolds = new ModuleHoldRegistry;

// The holds are this process's: a child forked without exec starts with none
// of its parent's, and so with no lock or module a thread of the parent's
// held at the fork (the parent's registry is left as it was, never used again).
void forgetModuleHoldsInForkedChild() {
    if (ModuleHoldRegistry* fresh = new (std::nothrow) ModuleHoldRegistry) {
        fresh->inherited = gModuleHolds;
        gModuleHolds = fresh;
    }
    else
        new (&gModuleHolds->mutex) std::mutex;
}

// Registered while the library loads, before anything can fork past it.
const int gModuleHoldForkHandler = pthread_atfork(nullptr, nullptr, &forgetModuleHoldsInForkedChild);

} // namespace

ModuleHold::ModuleHold(const std::string& devicePath, Role role_)
    : device(devicePath), role(role_) {
    static_cast<void>(gModuleHoldForkHandler);
    ModuleHoldRegistry* const registry = gModuleHolds;
    const Lock lock(registry->mutex);
    for (auto it = registry->modules.begin(); it != registry->modules.end();) {
        it = it->second.expired() ? registry->modules.erase(it) : std::next(it);
    }
    std::weak_ptr<Module>& entry = registry->modules[devicePath];
    module = entry.lock();
    if (!module) {
        module = std::make_shared<Module>();
        entry = module;
    }
    id = registry->nextId++;
    const Lock moduleLock(module->mutex);
    seen = module->generation;
}

ModuleHold::~ModuleHold() {
    release();
}

void ModuleHold::requireFree() const {
    const Lock lock(module->mutex);
    if (!module->holders.empty() && module->role != role) {
        raiseInUse(device);
    }
}

bool ModuleHold::take() {
    const Lock lock(module->mutex);
    if (!module->holders.empty() && module->role != role) {
        raiseInUse(device);
    }
    const bool lost = module->generation != seen;
    if (module->holders.insert(id).second) {
        module->role = role;
        ++module->generation;
    }
    seen = module->generation;
    return lost;
}

void ModuleHold::release() noexcept {
    const Lock lock(module->mutex);
    module->holders.erase(id);
}

} // namespace qvK47API
