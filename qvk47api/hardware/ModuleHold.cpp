#include "hardware/ModuleHold.h"

#include <pthread.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "hardware/HardwareErrors.h"
#include "support/errorCodes.h"
#include "support/forkHeldMutex.h"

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
// inside: it is held across every fork by the forking thread, so that a fork
// handler of the program's may open and close a device session.
struct ModuleHoldRegistry {
    qvsupport::ForkHeldMutex mutex;
    std::map<std::string, std::weak_ptr<ModuleHold::Module>> modules;
    std::uint64_t nextId = 1;
    /// Set while a fork is under way: the process that forks.
    pid_t forkingProcess = 0;
};

// Never destroyed: a session closed while the process ends may still let go.
ModuleHoldRegistry* const gModuleHolds = new ModuleHoldRegistry;

using Lock = std::lock_guard<qvsupport::ForkHeldMutex>;

// Under the lock. The holds are this process's: a child forked without exec
// starts with none of its parent's, whether its first use is the library's
// child handler or a child handler of the program's that runs before it. The
// parent's modules stay with the inherited sessions that hold them.
ModuleHoldRegistry& takenOver(ModuleHoldRegistry& registry) {
    if (registry.forkingProcess != 0 && registry.forkingProcess != ::getpid()) {
        registry.modules.clear();
        registry.forkingProcess = 0;
    }
    return registry;
}

void holdModulesAcrossFork() {
    gModuleHolds->mutex.lock();
    gModuleHolds->forkingProcess = ::getpid();
}
void releaseModulesInParent() {
    gModuleHolds->forkingProcess = 0;
    gModuleHolds->mutex.unlock();
}
void releaseModulesInChild() {
    takenOver(*gModuleHolds);
    gModuleHolds->mutex.unlock();
}

// Registered before the library's other fork handlers (a constructor of the
// highest priority runs before every static's), so that the prepare handler
// runs after theirs: whatever holds their locks may let go of a module.
__attribute__((constructor(101))) void registerModuleHoldForkHandlers() {
    pthread_atfork(&holdModulesAcrossFork, &releaseModulesInParent, &releaseModulesInChild);
}

bool inUseByOtherRole(const ModuleHold::Module& module, ModuleHold::Role role) {
    return !module.holders.empty() && module.role != role;
}

} // namespace

ModuleHold::ModuleHold(const std::string& devicePath, Role role_)
    : device(devicePath), role(role_) {
    const Lock lock(gModuleHolds->mutex);
    ModuleHoldRegistry& registry = takenOver(*gModuleHolds);
    for (auto it = registry.modules.begin(); it != registry.modules.end();) {
        it = it->second.expired() ? registry.modules.erase(it) : std::next(it);
    }
    std::weak_ptr<Module>& entry = registry.modules[devicePath];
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
        inUse = inUseByOtherRole(*module, role);
    }
    if (inUse)
        raiseInUse(device);
}

bool ModuleHold::take() {
    bool lost = false;
    {
        const Lock lock(gModuleHolds->mutex);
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
    module->holders.erase(id);
}

} // namespace qvK47API
