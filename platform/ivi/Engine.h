// State of the IVI engine stand-in: sessions with their attributes and
// repeated capabilities, the counted session lock, the error information of
// sessions and of the process, and the logical-name table.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "IviEngine.h"
#include "standin_adopt.h"
#include "support/forkAware.h"
#include "support/forkAwareReaders.h"

namespace ivistandin {

// One value of any engine type; the alternatives are the C types themselves.
using Value = std::variant<ViInt32, ViInt64, ViReal64, std::string, ViBoolean, ViSession, ViAddr>;

ViInt32 typeCode(const Value& value);

enum CallbackKind { kRead, kWrite, kCheck, kCoerce, kCompare, kCallbackKinds };

struct Instance {
    Value value;
    bool cacheValid = false;
    bool setByUser = false;
};

struct Attribute {
    ViAttr id = 0;
    std::string name;
    IviAttrFlags flags = 0;
    std::string repCap; // identifier of its repeated capability; empty when session-wide
    Value defaultValue;
    ViInt32 comparePrecision = 0;
    IviRangeTablePtr rangeTable = nullptr;
    void* callbacks[kCallbackKinds] = {};
    Instance whole;                            // session-wide value
    std::map<std::string, Instance> instances; // by the names of the repeated capability

    ViInt32 type() const { return typeCode(defaultValue); }
    // Every instance exists from the start (the attribute's addition, its
    // table's build): a read never adds one.
    void addInstances(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            instances.try_emplace(n, Instance{defaultValue});
    }
};

struct RepCap {
    std::string identifier;
    std::vector<std::string> names;
};

// A string read or coerce callback in progress: Ivi_SetValInStringCallback
// delivers its text here. Kept by the calling thread, not in the session's
// records: a read writes nothing a fork could leave half done.
struct StringFrame {
    ViSession vi;
    ViAttr id;
    std::string text;
    StringFrame* outer; // the frame of the callback this one runs inside
};

// Counted lock, re-entrant for the owning thread, whose holder is known by
// process and thread. In a forked child, a hold of a thread that did not
// survive the fork is dropped at the lock's next use, so that the child never
// waits for that thread; the forking thread keeps its own holds.
class SessionLock {
public:
    ViStatus acquire();
    ViStatus release();
    void dispose();
    int32_t count();
    /// False in a forked child once a hold was dropped of a thread that was
    /// changing the session's records (marked with records()): they may be
    /// half-changed, and only disposal uses them then.
    bool recordsWhole();
    /// Marked by the holder while it changes the session's records in place
    /// (never across a callback).
    standin::Changes& records() { return m_records; }

private:
    void dropHoldOfVanishedThread();
    bool heldHere() const noexcept;
    void forgetWaitsOfAnotherProcess();

    qvsupport::ForkAwareMutex m_mutex;
    qvsupport::ForkAwareCondition m_free;
    // Below: changed under m_mutex, except the count of a nested hold, which
    // only its holder changes: every engine call inside a driver's locked
    // call nests, and takes no lock for it. The holder: fork generation << 32
    // | thread number.
    std::atomic<std::uint64_t> m_owner{0};
    std::atomic<int32_t> m_count{0};
    std::atomic<bool> m_disposed{false};
    std::atomic<bool> m_recordsLost{false};
    standin::Changes m_records;
    // The waiters, under m_mutex, as counted in the process of `generation`.
    // A running thread may take the lock before a waiter that was woken for
    // it (a hand-over costs a wake-up per call), and no second waiter is
    // woken while one is on its way; a waiter that found it taken for a turn
    // becomes the heir, which no other thread passes.
    struct Waits {
        std::uint32_t generation = 0;
        int32_t sleepers = 0;
        bool wakePending = false;
        std::uint32_t heir = 0; // thread number; 0: none
    } m_waits;
};

/// A test's hook (ivi_standin_setRecordWriteHook): called on the thread that
/// writes a session's records, once they are marked, before they change.
using RecordWriteHook = void (*)(ViSession vi, void* context);
void setRecordWriteHook(RecordWriteHook hook, void* context) noexcept;

/// The mark of a change of a session's records, for as long as it lives.
class RecordsChange {
public:
    RecordsChange(standin::Changes& records, ViSession vi) noexcept;
    RecordsChange(const RecordsChange&) = delete;
    RecordsChange& operator=(const RecordsChange&) = delete;

private:
    standin::Changes::Mark m_mark;
};

struct Session {
    ViSession handle = 0;
    SessionLock lock;
    // Below: touched only while `lock` is held.
    std::vector<ViAttr> order;                               // attributes in the order of addition
    std::map<ViAttr, std::unique_ptr<Attribute>> attributes; // stable addresses across callbacks
    std::vector<RepCap> repCaps;

    /// Marks the records below as being changed in place until it goes.
    RecordsChange changing() { return RecordsChange(lock.records(), handle); }
    Attribute* find(ViAttr id);
    RepCap* findRepCap(const std::string& identifier);
    bool flag(ViAttr booleanAttribute); // value of an inherent Boolean attribute
};

struct ErrorInfo {
    ViStatus primary = 0;
    ViStatus secondary = 0;
    std::string elaboration;
};

class Engine {
public:
    static Engine& get();

    /// Gives SESSION, made whole, a handle and adds it.
    ViSession add(std::shared_ptr<Session> session);
    std::shared_ptr<Session> find(ViSession vi);
    /// The session removed; null when there was none.
    std::shared_ptr<Session> remove(ViSession vi);
    int32_t sessionCount();
    // Disposes every session and forgets logical names and error information.
    void reset();

    // Error information of a live session, else of the process (session 0).
    void setErrorInfo(ViSession vi, bool overwrite, ViStatus primary, ViStatus secondary,
                      const char* elaboration);
    ErrorInfo errorInfo(ViSession vi, bool clear);
    void clearErrorInfo(ViSession vi);

    void addLogicalName(const std::string& name, const std::string& resource,
                        const std::string& options);
    bool logicalName(const std::string& name, std::string& resource, std::string& options);

private:
    ViSession errorKey(ViSession vi);

    using SessionMap = std::map<ViSession, std::shared_ptr<Session>>;
    // Under m_mutex: publishes a copy of the sessions changed by CHANGE.
    template <class Change> void changeSessions(Change&& change);
    const SessionMap& sessions() const { return *m_sessions.load(std::memory_order_relaxed); }

    // The tables are replaced whole: a forked child whose first user takes the
    // lock over from a thread it does not have finds each as last published.
    qvsupport::ForkAwareMutex m_mutex;
    // Looked up in every engine call without m_mutex (threads on sessions of
    // their own would wait for each other on it); a replaced map is freed once
    // no look-up reads it.
    std::atomic<const SessionMap*> m_sessions{new SessionMap()};
    qvsupport::ForkAwareReaders m_readers;
    ViSession m_next = 1;
    standin::Published<std::map<ViSession, ErrorInfo>> m_errors;
    standin::Published<std::map<std::string, std::pair<std::string, std::string>>> m_logicalNames;
};

// A session looked up and locked for one engine call; status() is
// IVI_ERROR_INVALID_SESSION_HANDLE for a handle without a live session, and
// for one whose records are not whole unless asked for as they are.
class Locked {
public:
    enum Records { kWhole, kAsTheyAre };
    explicit Locked(ViSession vi, Records records = kWhole);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    ViStatus status() const { return m_status; }
    Session& operator*() const { return *m_session; }
    const std::shared_ptr<Session>& shared() const { return m_session; }
    Session* operator->() const { return m_session.get(); }

private:
    std::shared_ptr<Session> m_session;
    ViStatus m_status;
};

bool equalNoCase(std::string_view a, std::string_view b);
std::string trim(const std::string& text);
// Copies by the engine's string rule: returns 0, or the size needed when the
// buffer is too small (size 0 copies nothing; a negative size means no limit).
ViStatus copyOut(const std::string& text, ViInt32 bufferSize, ViChar* buffer);

} // namespace ivistandin
