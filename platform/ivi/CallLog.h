// Call log and result injection of the IVI engine stand-in.
//
// Every exported engine function opens a Call: it writes the log line, takes
// the injection that applies to this call, and on finish records a failure as
// error information (the engine's own rule) and adds an injected warning.
#pragma once

#include <cstddef>
#include <string>

#include "IviEngine.h"

namespace ivistandin {

// Argument wrappers that choose how a value prints in the log.
struct Text {
    const char* value;
};
struct Code {
    ViStatus value;
};
struct Flags {
    ViInt32 value;
};
struct Out {
    const void* value;
};
struct Ptr {
    const void* value;
};
struct BoolPtr {
    const ViBoolean* value;
};

std::string format(Text v);
std::string format(Code v);
std::string format(Flags v);
std::string format(Out v);
std::string format(Ptr v);
std::string format(BoolPtr v);
std::string format(ViReal64 v);
std::string format(long long v);
std::string format(unsigned long long v);
inline std::string format(ViInt32 v) {
    return format(static_cast<long long>(v));
}
inline std::string format(ViInt64 v) {
    return format(static_cast<long long>(v));
}
inline std::string format(ViUInt32 v) {
    return format(static_cast<unsigned long long>(v));
}
inline std::string format(ViUInt16 v) {
    return format(static_cast<unsigned long long>(v));
}
inline std::string format(void* v) {
    return format(Ptr{v});
}

template <class... A> std::string formatArguments(const A&... args) {
    std::string out;
    ((out += (out.empty() ? "" : ", ") + format(args)), ...);
    return out;
}

// Appends a line to the log and returns the injected code for this call of
// `function` (0 when none applies).
ViStatus logCall(const char* function, const std::string& arguments);
// The injected code for this call of `function`, without a log line.
ViStatus injectionFor(const char* function);
// Whether calls are logged (on unless a benchmark turns it off).
bool loggingOn();
void setLogging(bool on);
// logCall with the arguments formatted only when the log is on, as a Call
// does: with the log off a call costs what an engine's would.
template <class... A> ViStatus logCallOf(const char* function, const A&... args) {
    return loggingOn() ? logCall(function, formatArguments(args...)) : injectionFor(function);
}

void resetLog();
std::size_t logSize();
const char* logLine(std::size_t index);
void clearLog();
void inject(const char* function, ViStatus code, int32_t skip, int32_t times);

// One call of an exported engine function that returns a status.
class Call {
public:
    // `errorSession` receives the error information of a failure (an unknown
    // handle sends it to the process); `record` false for the error-information
    // functions themselves.
    template <class... A>
    Call(const char* function, ViSession errorSession, const A&... args)
        : m_session(errorSession),
          m_injected(loggingOn() ? logCall(function, formatArguments(args...))
                                 : injectionFor(function)) {}

    Call& withoutRecording() {
        m_record = false;
        return *this;
    }

    // Runs the body unless a failure was injected; applies the engine's rules
    // to its status.
    template <class F> ViStatus run(F&& body) {
        if (m_injected < 0)
            return finish(m_injected);
        const ViStatus status = body();
        return finish(status >= 0 && m_injected > 0 ? m_injected : status);
    }

private:
    ViStatus finish(ViStatus status);

    ViSession m_session;
    ViStatus m_injected;
    bool m_record = true;
};

} // namespace ivistandin
