// Which session holds a module. Sessions of one process can reach one module more than
// once: a scope session opens it, calibration sessions attach to FPGA sessions of their own.
// The module has one acquisition engine and one set of settings; an engine that another
// session's engine restarted loses track of its records (a scope acquisition then stays
// "running" for ever, or meets requests it never made). So the module is held by the scope
// session or by the calibration sessions, never by both: the others are refused with
// 0xBFFA402E ("held by another session") until it is let go. Held within this process
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qvsupport {
class ForkAwareMutex;
}

namespace qvK47API {

class ModuleHold {
public:
    /// Calibration sessions share a module; a scope session holds it alone.
    enum class Role { scope, calibration };

    /// One hardware object's hold of the module behind `devicePath`, not holding yet.
    ModuleHold(const std::string& devicePath, Role role);
    /// Lets go.
    ~ModuleHold();
    ModuleHold(const ModuleHold&) = delete;
    ModuleHold& operator=(const ModuleHold&) = delete;

    /// Refused (0xBFFA402E naming the device) while sessions of the other role hold it.
    void requireFree() const;
    /// Takes the module, refused as requireFree is. True when another session held it
    /// since this one was made or last took it: what this one programmed may be gone.
    bool take();
    /// Lets other sessions take the module; nothing when not holding.
    void release() noexcept;

    /// What one module's holders share.
    struct Module;

    /// Test hook: the lock of every module's holds.
    static qvsupport::ForkAwareMutex& registryLockForTests() noexcept;

private:
    /// Under the registry's lock: a hold a forked child inherited names its
    /// parent's module, which the child does not have; it is made the child's.
    void adoptInherited();

    std::shared_ptr<Module> module;
    /// The process (by fork generation) whose registry the hold is in.
    std::uint32_t process;
    std::string device;
    Role role;
    std::uint64_t id;
    std::uint64_t seen = 0;
};

} // namespace qvK47API
