// State of the simulated module: one Module per device resource, reached by
// name under the one lock of the stand-in. A new kind of state is a new member
// of Module (or of one of its parts), created in Module's constructor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SimAcquisition.h"
#include "SimFifo.h"
#include "SimWindow.h"
#include "standin_adopt.h"
#include "standin_log.h"
#include "support/forkAware.h"

namespace qvsim {

/// Call log (the most recent lines: see standin_log.h), counters and injected
/// faults of one module.
class Traffic {
public:
    struct Injection {
        std::int32_t code = 0;
        std::int32_t errnoValue = 0;
        std::int32_t skip = 0;
        std::int32_t times = 0;
    };

    /// Index of no line.
    static constexpr std::size_t kNoLine = SIZE_MAX;

    /// Appends a line and counts one call of `counted` (when not empty);
    /// returns the line's number for annotate. With logging off it does
    /// neither and returns kNoLine.
    std::size_t record(const std::string& line, const std::string& counted);
    /// Callers that compose their line test this first, so that a module
    /// without a log costs no text.
    bool logging() const { return logging_; }
    void setLogging(bool on) { logging_ = on; }
    /// Runs HOOK(CONTEXT) inside the next record of a line that starts with
    /// LINE (qvsim_setLogHook).
    void setHook(std::string line, void (*hook)(void*), void* context);
    /// Appends " -> <outcome>" to the line `index` record returned, while it is kept.
    void annotate(std::size_t index, const std::string& outcome);
    /// The injection due for this call of `target`, if any (consumes it).
    bool takeInjection(std::string_view target, Injection& due);
    void inject(const std::string& target, const Injection& injection);
    void clearInjections();
    void clear();

    const standin::CallLog& lines() const { return lines_; }
    std::int64_t count(const std::string& name) const;

    /// In a forked child whose first user took the stand-in's lock over: what
    /// the vanished holder was changing of the traffic starts anew (the
    /// logging switch stays).
    void adoptInChild() noexcept;

private:
    standin::Changes changes_;
    bool logging_ = true;
    standin::CallLog lines_;
    std::map<std::string, std::int64_t> counts_;
    std::map<std::string, Injection, std::less<>> injections_;
    std::string hookLine_;
    void (*hook_)(void*) = nullptr;
    void* hookContext_ = nullptr;
};

/// The driver's settings records: a pending copy written by the set requests
/// and read by the get requests, and the committed copy.
class RecordStore {
public:
    struct Definition {
        std::uint32_t writeRequest; ///< names the record
        std::uint32_t size;
        std::uint32_t copies; ///< channels or lines
        std::vector<std::uint8_t> powerOn;
    };

    RecordStore();
    /// Null for an unknown record or index.
    std::vector<std::uint8_t>* pending(std::uint32_t writeRequest, std::uint32_t index);
    const std::vector<std::uint8_t>* committed(std::uint32_t writeRequest,
                                               std::uint32_t index) const;
    void commit();
    void powerOn();

private:
    struct Copies {
        std::vector<std::uint8_t> pending;
        std::vector<std::uint8_t> committed;
    };
    std::map<std::pair<std::uint32_t, std::uint32_t>, Copies> records_;
};

/// The routing side of the driver: what its routing requests answer, and the
/// demotion notification registered with it.
struct RoutingState {
    /// Bytes written into the topography-name buffer (as they stand, up to
    /// its size); the family's topography, terminated, at creation.
    std::vector<std::uint8_t> topographyName;
    /// Candidate records (20 bytes each) of a route calculation and its result word.
    std::vector<std::uint8_t> candidates;
    std::uint32_t calculationResult = 0;
    /// Seed records (12 bytes each) and destination ids of the last calculation.
    std::vector<std::uint8_t> lastSeeds;
    std::vector<std::uint32_t> lastDestinations;
    /// Holder records (16 bytes each): when there are any, a reservation is
    /// refused with them.
    std::vector<std::uint8_t> holders;
    /// Terminal ids of every route's path.
    std::vector<std::uint32_t> path;
    /// The registration of the demotion notification.
    bool armed = false;
    std::uint64_t identifier = 0;
    std::uint32_t port = 0;
    std::uint32_t index = 0;
};

/// Device state answered by the driver beyond the records.
struct DeviceState {
    std::uint8_t overloadMask = 0;
    bool overloadPersists = false;
};

class Module {
public:
    Module(std::string resource, std::uint32_t productId, const std::string& imageDirectory);

    /// Marked by the lock's holder while it works on the module (its traffic
    /// marks itself): in a forked child that took the lock over from a thread
    /// it does not have, a module that thread was working on is set aside.
    standin::Changes changes;
    const std::string resource;
    const std::uint32_t productId;
    Traffic traffic;
    RecordStore records;
    DeviceState device;
    Acquisition acquisition;
    RoutingState routing;
    std::map<std::string, Window> windows;
    /// Canned driver answers by request code.
    std::map<std::uint32_t, std::vector<std::uint8_t>> responses;
    /// Last accepted input block by request code.
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastInputs;
    /// FIFOs by index; names map to indices for the module's life.
    std::map<std::uint32_t, std::unique_ptr<Fifo>> fifos;
    std::map<std::string, std::uint32_t> fifoIndices;

    /// The FIFO of a valid name, created on first use; null for other names.
    Fifo* fifoByName(const std::string& name);
    Fifo* fifoByIndex(std::uint32_t index);
    std::string fifoName(std::uint32_t index) const;
};

using Lock = std::unique_lock<qvsupport::ForkAwareMutex>;

/// The stand-in's one lock, its signal for waiting FIFO calls, and what
/// refers to modules from outside: FPGA sessions and open device files. The
/// tables are replaced whole.
struct Global {
    static void adopt(void* owner, bool heldAtFork) noexcept;

    qvsupport::ForkAwareMutex mutex{&adopt, this};
    qvsupport::ForkAwareCondition changed;
    standin::Published<std::map<std::string, std::shared_ptr<Module>>> modules;
    standin::Published<std::map<std::uint32_t, std::weak_ptr<Module>>> sessions;
    std::uint32_t lastSession = 0;
    standin::Published<std::map<int, std::weak_ptr<Module>>> files;
    int lastFile = 0x40000000;
};
Global& global();

/// Marks the module as being worked on by the lock's holder until it goes.
inline standin::Changes::Mark workingOn(Module& module) {
    return standin::Changes::Mark(module.changes, 1);
}

/// The module of a resource (caller holds the lock); null when none.
std::shared_ptr<Module> findModule(const std::string& resource);

/// The calibration flash window: nine 64 KiB sections from 0x20000.
inline constexpr std::uint64_t kCalFlashSize = 0x20000 + 9 * 0x10000;
inline constexpr std::uint64_t kCalFlashFirstSection = 0x20000;
inline constexpr std::uint64_t kCalFlashSectionSize = 0x10000;
inline constexpr std::uint32_t kCalFlashSections = 9;

/// Number of channels of the family's modules.
inline constexpr std::uint32_t kChannels = 2;

} // namespace qvsim
