// One run of a process (its id and start time) and the test whether that run
// still lives. Start times tell a live process from a later one that got the
// same id.
#pragma once

#include <cstddef>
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

/// What can be told of a process run.
enum class Liveness {
    alive,
    ended,
    undecided, ///< its process may run: its id is in use, but not whether by it
};

class ProcessCheckerInterface {
public:
    virtual ~ProcessCheckerInterface() = default;
    /// True when the run (processId, startTime) is alive, or cannot be told
    /// ended; true as well when the status already holds an error.
    virtual bool isAlive(std::int64_t processId, std::uint64_t startTime,
                         qverr_Status* status) const noexcept = 0;
    /// The calling process's id.
    virtual std::int64_t getProcessId() const noexcept = 0;
    /// The calling process's run; (0, 0) with -52003 when its start time
    /// cannot be read.
    virtual ProcessIdentity readStatFile(qverr_Status* status) const noexcept = 0;
    /// Whether RUN is alive, has ended, or cannot be told (isAlive then
    /// answers true). By isAlive unless a checker can tell more.
    virtual Liveness liveness(const ProcessIdentity& run) const noexcept;

    bool isAlive(const ProcessIdentity& run, qverr_Status* status) const noexcept {
        return isAlive(run.processId, run.startTime, status);
    }
};

/// Tells runs of the driver's processes by their lifetime marks
/// (ProcessLifetimeMark.h), which hold in every namespace; any other run by
/// "/proc/<pid>/stat". No state of its own; usable from any thread.
class ProcessChecker : public ProcessCheckerInterface {
public:
    /// Reads the stat files alone.
    ProcessChecker() noexcept = default;
    /// Asks the lifetime marks of MARK_BASE_NAME (a name that outlives the
    /// checker) first.
    explicit ProcessChecker(const char* markBaseName) noexcept : m_markBaseName(markBaseName) {}

    /// liveness() is not `ended`.
    bool isAlive(std::int64_t processId, std::uint64_t startTime,
                 qverr_Status* status) const noexcept override;
    using ProcessCheckerInterface::isAlive;
    std::int64_t getProcessId() const noexcept override;
    /// Identity of getProcessId()'s process (a derived checker may name another).
    ProcessIdentity readStatFile(qverr_Status* status) const noexcept override;
    /// A run whose lifetime mark is held is alive, one whose mark is free has
    /// ended. Without a mark: ended for ids of 0 or below, when signal 0
    /// cannot reach the process for a reason other than permission, and when
    /// the process has ended but was not reaped yet (a zombie); alive when its
    /// start time is the given one, ended when it is another; undecided when
    /// its stat file cannot be read (another user's behind hidepid, say: the
    /// id is in use, maybe by the run).
    Liveness liveness(const ProcessIdentity& run) const noexcept override;

private:
    const char* m_markBaseName = nullptr;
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

/// Reads the stat file of the process PROCESS_ID into BUFFER (at most SIZE - 1
/// bytes and a terminating NUL): the number of bytes read, or -1 when it
/// cannot be read.
using StatFileReader = long (*)(std::int64_t processId, char* buffer, std::size_t size);

/// The reader of every stat file from now on; null: "/proc/<pid>/stat". The
/// seam through which tests play a process whose stat file cannot be read.
void setStatFileReader(StatFileReader reader) noexcept;

} // namespace qvslid
