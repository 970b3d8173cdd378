// One run of a process (its id and start time) and the test whether that run
// still lives. Start times tell a live process from a later one that got the
// same id.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/status.h"

namespace qvslid {

/// A process run: id and start time (clock ticks since boot).
struct ProcessIdentity {
    std::int64_t processId = 0;
    std::uint64_t startTime = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

class ProcessCheckerInterface {
public:
    virtual ~ProcessCheckerInterface() = default;
    /// True when the run (processId, startTime) is alive; true as well when the
    /// status already holds an error.
    virtual bool isAlive(std::int64_t processId, std::uint64_t startTime,
                         qverr_Status* status) const noexcept = 0;
    /// The calling process's id.
    virtual std::int64_t getProcessId() const noexcept = 0;
    /// The calling process's run; (0, 0) with -52003 when its start time
    /// cannot be read.
    virtual ProcessIdentity readStatFile(qverr_Status* status) const noexcept = 0;

    bool isAlive(const ProcessIdentity& run, qverr_Status* status) const noexcept {
        return isAlive(run.processId, run.startTime, status);
    }
};

/// Reads "/proc/<pid>/stat". No state; usable from any thread.
class ProcessChecker : public ProcessCheckerInterface {
public:
    /// False for ids of 0 or below, when signal 0 cannot reach the process
    /// for a reason other than permission, and when the process has ended
    /// but was not reaped yet (a zombie); otherwise whether its start time is
    /// the given one.
    bool isAlive(std::int64_t processId, std::uint64_t startTime,
                 qverr_Status* status) const noexcept override;
    using ProcessCheckerInterface::isAlive;
    std::int64_t getProcessId() const noexcept override;
    /// Identity of getProcessId()'s process (a derived checker may name another).
    ProcessIdentity readStatFile(qverr_Status* status) const noexcept override;
};

/// Start time of the process, from the fields after the last ')' of its stat
/// file, so that a process name with blanks or parentheses does not shift it;
/// 0 when the file cannot be read or is too short.
std::uint64_t readProcessStartTime(std::int64_t processId) noexcept;

/// The start time field of a stat file's text (as readProcessStartTime reads
/// it); 0 when the text is too short or the field holds no decimal number
/// that fits.
std::uint64_t parseStartTime(std::string_view stat) noexcept;

/// True when a stat file's text is that of a process that has ended and
/// waits to be reaped: a zombie whose threads are all gone (a main thread
/// that ended before the others reads as a zombie too, with a thread count
/// above 1).
bool parseHasEnded(std::string_view stat) noexcept;

/// Whether the process PROCESS_ID runs with a start time whose low 32 bits
/// are START_TIME_LOW (all an object's name keeps of it), by the rules of
/// ProcessChecker::isAlive.
bool isAliveWithStartTimeLow(std::int64_t processId, std::uint32_t startTimeLow) noexcept;

} // namespace qvslid
