// Calls of every export of the three libraries with hostile arguments, driven
// by the table the build writes from the public headers (exportTable.inc):
// each parameter in turn takes each hostile value of its kind, the others
// their normal value, each caller array sized to what the call claims (its
// size argument, per waveform it fetches where it holds one for each, as
// ActualNumWfms answers before the call) and followed by guard bytes. Every call is judged: nothing written
// past a caller array, a refused call records error information of its own
// code and leaves the session as it was, a hostile value succeeds only where
// a note says why. Shared by the check (child processes, each checking one
// export or a run of them) and the fuzz target (a short sequence of calls from
// its input). The table and its values are in HostileTable, the sessions the
// calls run on in HostileWorld, the verdict with its snapshots in
// HostileVerdict, the calls in HostileCalls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace hostile {

/// What a parameter is, as far as hostile values go.
enum class Kind {
    IviSession, DeviceSession, CalSession, RaSession, RaIterator, Translator, Status, Integer,
    Size, Bool,
    Real, Text, Out, Array, InArray, OutText, FnPtr, Other,
    /// The graphical host's memory handle, a cluster holding one, and its
    /// waveform objects.
    GxHandle, GxCluster, HostWaveform, HostWaveformArray
};

/// One argument; the thunk takes the member its parameter's type needs.
struct Slot {
    std::int64_t i = 0;
    double d = 0.0;
    void* p = nullptr;
};

template <class T>
T get(const Slot& s) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(s.p);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(s.d);
    else
        return static_cast<T>(s.i);
}

/// The export's result as a number (pointers by their address, void as 0).
template <class F>
std::int64_t result(F f) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        f();
        return 0;
    } else if constexpr (std::is_pointer_v<R>) {
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(f()));
    } else {
        return static_cast<std::int64_t>(f());
    }
}

/// Bytes of what a pointer parameter points at (8 for void and functions).
template <class T>
constexpr unsigned elementSize() {
    if constexpr (!std::is_pointer_v<T>) {
        return 0;
    } else {
        using E = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_void_v<E> || std::is_function_v<E>)
            return 8;
        else
            return sizeof(E);
    }
}

struct Param {
    const char* type;
    const char* name;
    Kind kind;
    const char* bound; ///< the array's bound from the notes ("" when none)
    unsigned element;  ///< bytes of one element where the parameter points at memory
};

/// The text of a normal call where a length parameter counts it; for the
/// exports that take a file name, a file in the working folder.
inline constexpr char kCountedText[] = "ABCDEFGHIJKLMNOP";

struct Export {
    const char* library;
    const char* name;
    const char* returnType;
    const Param* params;
    int count;
    std::int64_t (*call)(const Slot*);
};

/// A row of the hand-kept notes: kind, export, parameter, values, why.
struct Note {
    const char* kind;
    const char* exportName;
    const char* param;
    const char* values;
    const char* why;
};

const std::vector<Export>& exports();
const std::vector<Note>& notes();

/// One thing the verdict found.
struct Finding {
    std::string exportName;
    std::string param;
    std::string value;
    std::string what;
    bool known = false; ///< marked known in the notes (with its reason)
    std::string line() const;
};

/// Before each call: what is about to run (for a crash report).
using Announce = std::function<void(int index, const std::string& exportName,
                                    const std::string& param, const std::string& value)>;

/// A setting the session under test took and a later step refuses, as a user
/// leaves it pending by mistake: refused at the next verification, no
/// records, -1 records or a probe attenuation of 0 on channel "0"; refused by
/// a measurement, reference levels out of order (high 10 %, low 90 %);
/// refused by a fetch, a fetch record number beyond the records (5 of 1).
enum class Pending {
    None,
    NoRecords,
    NegativeRecords,
    NoAttenuation,
    LevelsOutOfOrder,
    FetchRecordBeyond
};

struct Options {
    int model = 0;          ///< 0 K47, 1 K48, 2 K49
    bool realModule = false; ///< device sessions on the simulated module opened as a device
    /// The plug-in session under test as a user left it: every session option
    /// set away from its default (range check and cache off, coercions recorded,
    /// instrument status queried), settings changed and a measurement made.
    bool userSession = false;
    /// The session under test holds a pending invalid setting (a user's
    /// session then): calls are judged on it as on the others, and the next
    /// acquisition after a refusal once the user has mended the setting.
    Pending pending = Pending::None;
    /// Records of the session under test: with more than one it fetches, by
    /// model, every record (records times channels), the records from record 1
    /// on, or two records from record 1.
    int records = 1;
    int maxCalls = 1000;    ///< hostile calls of one export at most
    int firstCall = 0;      ///< calls before this one are not made (resuming after a crash)
};

/// Opens what the export's parameters need, calls it with every hostile value
/// of every parameter in turn and judges each call; returns the findings.
std::vector<Finding> checkExport(const Export& row, const Options& options,
                                 const Announce& announce);

/// Checks of several exports in one process, one after another. Exports of
/// the plug-in that open, close or set nothing for the whole process share
/// the sessions around the one under test (another session of the driver,
/// another driver's session, a device session), which cost the most to open;
/// each takes a session under test of its own, opened anew. Any other export
/// gets sessions of its own, as from checkExport.
class Bench {
public:
    explicit Bench(const Options& options);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    /// The check of one export, from its call `firstCall` on.
    std::vector<Finding> check(const Export& row, int firstCall, const Announce& announce);
    /// Whether an export's check can share the sessions of another's.
    static bool shares(const Export& row);
    /// Whether an export's check runs in a process of its own: it opens or
    /// closes sessions, or sets what holds for the whole process. Any other
    /// export's check may follow another's in one process, on sessions of
    /// its own where it shares none.
    static bool needsOwnProcess(const Export& row);

private:
    struct State;
    Options options_;
    std::unique_ptr<State> state_;
};

/// The fuzz target's form: a sequence of calls read from the bytes, each
/// export and hostile value picked by the input, judged as above.
std::vector<Finding> checkSequence(const std::uint8_t* data, std::size_t size,
                                   const Announce& announce);

/// Whether a known note covers a finding of class `what` ("crash", "overrun",
/// "no-text", "error-info", "changed", "dropped", "fetched",
/// "next-acquisition", "statistics", "text", "success", "disposed", "leak").
bool isKnownFinding(const std::string& exportName, const std::string& param,
                    const std::string& value, const std::string& what);

} // namespace hostile
