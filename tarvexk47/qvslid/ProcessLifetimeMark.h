// The proof that a process of the driver has not ended, which the kernel keeps
// for exactly the process's life whatever namespaces it and its reader run in:
// a file of the lock folder, BASE + "Process_" + id + "_" + start time (the
// run as the process sees itself, as its records and the names of its
// watchers' objects carry it), on which the process holds a shared lock of
// its open file from its first use of the state until it ends. A reader that
// finds the file and no such lock on it knows that run has ended, where its id
// may name another process by now, or one of another PID namespace, and its
// start time may read otherwise from a time namespace of its own. A child
// forked without exec holds none of its parent's (its copy is closed at the
// fork), so the lock goes with the process that took it.
//
// The file also lists the watchers whose objects the process made, one
// suffix of their names a line, written before the objects are made and
// dropped once they are removed: whoever proves the process ended removes
// those objects, and only those, so that nothing of another state folder's
// processes, nor of a live process, is ever removed.
//
// Making a mark, rewriting its list and reclaiming marks run under the
// automatic-close mutex; the probe needs no lock.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qvslid/ForkOwnership.h"
#include "qvslid/ProcessChecker.h"

namespace qvslid {

class ProcessLifetimeMark {
public:
    explicit ProcessLifetimeMark(std::string baseName);
    /// This process's mark goes when its list is empty (a killed process's
    /// stays, for whoever reclaims it); it is closed, and its lock with it.
    /// A forked child's copy of its parent's is left alone.
    ~ProcessLifetimeMark();
    ProcessLifetimeMark(const ProcessLifetimeMark&) = delete;
    ProcessLifetimeMark& operator=(const ProcessLifetimeMark&) = delete;

    /// Makes and holds the mark of SELF, this process's run, unless it is
    /// held already: true when held. The mark of an earlier run of the same
    /// id and start time that has ended is taken over with an empty list; one
    /// held by a live run of the same id and start time (of another PID
    /// namespace) is held together with it.
    bool hold(const ProcessIdentity& self) noexcept;
    bool isHeld() const noexcept { return m_descriptor >= 0 && !m_ownership.inherited(); }
    /// Adds LINE to the list (before what it names is made); nothing when the
    /// mark is not held or the line listed already.
    void add(const std::string& line) noexcept;
    /// Drops LINE from the list (once what it names is removed).
    void drop(const std::string& line) noexcept;
    /// The process ends while its calls may still run: the mark goes now,
    /// whatever its list holds (the caller removed what it names), and this
    /// process makes none again. A forked child's copy of its parent's is
    /// left alone, and the child may still make its own.
    void end() noexcept;
    /// Whether this process ended its mark.
    bool hasEnded() const noexcept { return m_ended && !m_endedBy.inherited(); }
    /// The lines listed.
    const std::vector<std::string>& lines() const noexcept { return m_lines; }

    /// What the mark of RUN tells: alive while it is held, ended once it is
    /// not; undecided without a mark of RUN this process may read.
    static Liveness probe(const std::string& baseName, const ProcessIdentity& run) noexcept;

    /// What a reclaim does with each line of an ended run's list.
    using Remover = std::function<void(const ProcessIdentity& run, std::string_view line)>;
    /// For every mark of BASE_NAME that proves its run ended: REMOVE with each
    /// line of its list, then the mark goes. The first use of the state in a
    /// process does it, once the records of ended runs are erased from the
    /// table: a record of a run whose mark went would be judged by its stat
    /// file again.
    static void reclaimEnded(const std::string& baseName, const Remover& remove) noexcept;
    /// The same for RUN's mark, which stays (a record of RUN may still be met),
    /// its list emptied.
    static void reclaimListOf(const std::string& baseName, const ProcessIdentity& run,
                              const Remover& remove) noexcept;

    /// The file name of RUN's mark.
    static std::string fileName(const std::string& baseName, const ProcessIdentity& run);

private:
    /// Writes the whole list over the file's contents.
    void rewrite() noexcept;
    /// Forgets a descriptor inherited from the parent (no longer its mark).
    void forgetInherited() noexcept;
    /// Lets go of the mark this process holds, its file REMOVEd or not (an
    /// inherited one is forgotten).
    void letGo(bool remove) noexcept;
    /// reclaimEnded (RUN null) or reclaimListOf.
    static void reclaim(const std::string& baseName, const ProcessIdentity* run,
                        const Remover& remove) noexcept;

    std::string m_baseName;
    std::string m_path; ///< of the mark held
    int m_descriptor = -1;
    off_t m_size = 0; ///< of the file, as written here
    std::vector<std::string> m_lines;
    ForkOwnership m_ownership;
    bool m_ended = false;
    ForkOwnership m_endedBy;
};

} // namespace qvslid
