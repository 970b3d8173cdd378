#include "hardware/ModuleHold.h"

#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "hardware/HardwareErrors.h"
#include "support/errorCodes.h"
#include "support/forkAware.h"

namespace qvK47API {

struct ModuleHold::Module {
    std::set<std::uint64_t> holders;
    Role role = Role::scope;
    /// Counts the takes by a holder that did not hold it already.
    std::uint64_t generation = 0;
};

namespace {

constexpr const char* kModuleHoldSource = "hardware/ModuleHold";
constexpr const char* kDeviceInUseConstant = "qverr::kErrorDeviceInUse";

[[noreturn]] void raiseInUse(const std::string& device) {
    raiseHardwareError(qverr::kErrorDeviceInUse,
                       QV_HARDWARE_SITE(kModuleHoldSource, __LINE__, kDeviceInUseConstant),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageString(qverr::kUsageTypeDevice, device.c_str());
                       });
}

// The modules and their holds, under one lock that nothing else is taken
// inside. The holds are this process's: a child forked without exec starts
// with none of its parent's (the parent's modules stay with the inherited
// sessions that hold them), whichever of its code uses them first.
struct ModuleHoldRegistry {
    static void adopt(void* registry, bool heldAtFork) noexcept {
        auto& self = *static_cast<ModuleHoldRegistry*>(registry);
        // What a thread of the parent was changing is left to it: the map,
        // and the holders of the modules the inherited holds name.
        if (heldAtFork) {
            new (&self.modules) decltype(self.modules);
            self.leftHalfChanged = true;
        } else {
            self.modules.clear();
        }
    }
    bool leftHalfChanged = false;
    // The modules of inherited holds then: never destroyed.
    std::vector<std::shared_ptr<ModuleHold::Module>> leftAtFork;
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    std::map<std::string, std::weak_ptr<ModuleHold::Module>> modules;
    std::uint64_t nextId = 1;
};

// Never destroyed: a session closed while the process ends may still let go.
ModuleHoldRegistry* const gModuleHolds = new ModuleHoldRegistry;

using Lock = std::lock_guard<qvsupport::ForkAwareMutex>;

bool inUseByOtherRole(const ModuleHold::Module& module, ModuleHold::Role role) {
    return !module.holders.empty() && module.role != role;
}

} // namespace

qvsupport::ForkAwareMutex& ModuleHold::registryLockForTests() noexcept {
    return gModuleHolds->mutex;
}

ModuleHold::ModuleHold(const std::string& devicePath, Role role_)
    : device(devicePath), role(role_) {
    const Lock lock(gModuleHolds->mutex);
    adoptInherited();
}

void ModuleHold::adoptInherited() {
    ModuleHoldRegistry& registry = *gModuleHolds;
    if (module && registry.leftHalfChanged)
        registry.leftAtFork.push_back(std::move(module));
    process = qvsupport::forkGeneration();
    for (auto it = registry.modules.begin(); it != registry.modules.end();) {
        it = it->second.expired() ? registry.modules.erase(it) : std::next(it);
    }
    std::weak_ptr<Module>& entry = registry.modules[device];
    module = entry.lock();
    if (!module) {
        module = std::make_shared<Module>();
        entry = module;
    }
    id = registry.nextId++;
    seen = module->generation;
}

ModuleHold::~ModuleHold() {
    release();
}

void ModuleHold::requireFree() const {
    bool inUse = false;
    {
        const Lock lock(gModuleHolds->mutex);
        if (process != qvsupport::forkGeneration())
            const_cast<ModuleHold*>(this)->adoptInherited();
        inUse = inUseByOtherRole(*module, role);
    }
    if (inUse)
        raiseInUse(device);
}

bool ModuleHold::take() {
    bool lost = false;
    {
        const Lock lock(gModuleHolds->mutex);
        if (process != qvsupport::forkGeneration())
            adoptInherited();
        if (!inUseByOtherRole(*module, role)) {
            lost = module->generation != seen;
            if (module->holders.insert(id).second) {
                module->role = role;
                ++module->generation;
            }
            seen = module->generation;
            return lost;
        }
    }
    raiseInUse(device);
}

void ModuleHold::release() noexcept {
    const Lock lock(gModuleHolds->mutex);
    if (process == qvsupport::forkGeneration())
        module->holders.erase(id);
}

} // namespace qvK47API
