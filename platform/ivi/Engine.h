// State of the IVI engine stand-in: sessions with their attributes and
// repeated capabilities, the counted session lock, the error information of
// sessions and of the process, and the logical-name table.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "IviEngine.h"
#include "standin_fork.h"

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
};

struct RepCap {
    std::string identifier;
    std::vector<std::string> names;
};

// A string read or coerce callback in progress: Ivi_SetValInStringCallback
// delivers its text here.
struct StringFrame {
    ViAttr id;
    std::string text;
    bool delivered = false;
};

// Counted lock, re-entrant for the owning thread.
class SessionLock {
public:
    ViStatus acquire();
    ViStatus release();
    void dispose();
    int32_t count();
    /// In a forked child: the lock is free unless the forking thread, the
    /// child's only one, holds it; a parent's thread that held it or waited
    /// for it is not there to give it back.
    void resetInForkedChild();

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int32_t m_count = 0;
    bool m_disposed = false;
};

struct Session {
    ViSession handle = 0;
    SessionLock lock;
    // Below: touched only while `lock` is held.
    std::vector<ViAttr> order;                               // attributes in the order of addition
    std::map<ViAttr, std::unique_ptr<Attribute>> attributes; // stable addresses across callbacks
    std::vector<RepCap> repCaps;
    std::vector<StringFrame> stringFrames;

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
    /// Keeps the engine's lock across forks while the library is loaded.
    class HeldAcrossForks;

    std::shared_ptr<Session> create();
    std::shared_ptr<Session> find(ViSession vi);
    bool remove(ViSession vi);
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

    standin::ForkHeldMutex m_mutex;
    std::map<ViSession, std::shared_ptr<Session>> m_sessions;
    ViSession m_next = 1;
    std::map<ViSession, ErrorInfo> m_errors;
    std::map<std::string, std::pair<std::string, std::string>> m_logicalNames;
};

// A session looked up and locked for one engine call; status() is
// IVI_ERROR_INVALID_SESSION_HANDLE for a handle without a live session.
class Locked {
public:
    explicit Locked(ViSession vi);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    ViStatus status() const { return m_status; }
    Session& operator*() const { return *m_session; }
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
