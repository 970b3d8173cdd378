// Debug trace: formatted lines of at most 511 characters handed to an output
// hook (standard error by default), optionally opened by the prefix
// "[component|source file|line] ". Nothing here allocates, locks or fails.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    qvsdbg_kLineBufferSize = 512,
    qvsdbg_kDefaultThreshold = 4096,
    qvsdbg_kLibraryLevel = 16384, ///< level of every line this library writes
};

/// Location of one trace site; suffix is written after the message ("\n").
typedef struct qvsdbg_LineInfo {
    const char* file;
    int32_t line;
    const char* suffix;
} qvsdbg_LineInfo;

typedef int (*qvsdbg_FormatHook)(char* buffer, size_t size, const char* format, va_list args);
typedef void (*qvsdbg_OutputHook)(const char* text);
typedef void (*qvsdbg_AssertHook)(const qvsdbg_LineInfo* line, const char* text);
/// Piece of the prefix: (write position, space left, line) -> new position,
/// always at a terminating zero inside the line buffer.
typedef char* (*qvsdbg_PrefixWriter)(char* at, size_t spaceLeft, const qvsdbg_LineInfo* line);

/// Process-wide hooks and threshold (initialised data, read only here).
extern qvsdbg_FormatHook qvsdbg_formatHook;
extern qvsdbg_OutputHook qvsdbg_outputHook;
extern qvsdbg_AssertHook qvsdbg_assertHook;
extern int32_t qvsdbg_debugThreshold;

/// Formats through the formatting hook (the payload writers use it too).
int qvsdbg_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int qvsdbg_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Default output hook: fputs to standard error.
void qvsdbg_writeStderr(const char* text);

/// Plain text, no prefix and no suffix.
void qvsdbg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void qvsdbg_vprintf(const char* format, va_list args);

/// One prefixed line for `line`.
void qvsdbg_linePrintf(const qvsdbg_LineInfo* line, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void qvsdbg_lineVprintf(const qvsdbg_LineInfo* line, const char* format, va_list args);

/// As qvsdbg_linePrintf when level >= the threshold, else nothing.
void qvsdbg_printAtLevel(int32_t level, const qvsdbg_LineInfo* line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Right-aligned field: width 0 writes all of text; shorter text is padded on
/// the left with fill; longer text keeps its last width characters.
char* qvsdbg_writeField(char* at, size_t spaceLeft, const char* text, size_t width, char fill);

/// Writes value in base 2..36 ("0x"-prefixed upper-case hex for 16, plain
/// digits for 10, "<base>#digits" otherwise) and returns the terminator;
/// any other base writes nothing but the terminator. `at` needs 72 bytes.
char* qvsdbg_formatNumber(char* at, uint64_t value, unsigned base);

/// The null-terminated prefix-writer list.
extern const qvsdbg_PrefixWriter qvsdbg_prefixWriters[];

/// Assertion report: prints the assert lines, then calls the assertion hook.
void qvsdbg_reportAssert(const qvsdbg_LineInfo* line, const char* text);

#ifdef __cplusplus
} // extern "C"

/// Polymorphic wrapper around one line record.
class qvsdbg_VarLine {
public:
    explicit qvsdbg_VarLine(const qvsdbg_LineInfo& info) noexcept : info_(info) {}
    qvsdbg_VarLine(const char* file, int32_t line, const char* suffix = "\n") noexcept
        : info_{file, line, suffix} {}
    virtual ~qvsdbg_VarLine();
    virtual void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const qvsdbg_LineInfo& info() const noexcept { return info_; }

private:
    qvsdbg_LineInfo info_;
};

class qvsdbg_VarLineToBuffer : public qvsdbg_VarLine {
public:
    using qvsdbg_VarLine::qvsdbg_VarLine;
};

/// A prefixed trace line at the library's level, from this source line.
#define QVSDBG_TRACE(...)                                                                          \
    do {                                                                                           \
        static const qvsdbg_LineInfo qvsdbgLine_ = {__FILE__, __LINE__, "\n"};                     \
        qvsdbg_printAtLevel(qvsdbg_kLibraryLevel, &qvsdbgLine_, __VA_ARGS__);                      \
    } while (0)

/// Reports a failed condition through the assertion hook and goes on.
#define QVSDBG_ASSERT(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            static const qvsdbg_LineInfo qvsdbgLine_ = {__FILE__, __LINE__, "\n"};                 \
            qvsdbg_reportAssert(&qvsdbgLine_, #condition);                                         \
        }                                                                                          \
    } while (0)

namespace qvK47API::nQVAPAL000 {

class iTraceDestination {
public:
    virtual ~iTraceDestination();
    virtual void write(const char* text) = 0;
    virtual void writeCounted(const char* text, size_t length) = 0;
};

/// Prints through qvsdbg_printf.
class tConsoleTraceDestination : public iTraceDestination {
public:
    ~tConsoleTraceDestination() override;
    void write(const char* text) override;
    void writeCounted(const char* text, size_t length) override;
    /// Writes " --destination apal" (cut to the buffer) and the needed size.
    void describe(char* buffer, size_t size, size_t* neededSize) const;
    /// Name of the print routine.
    const char* printRoutineName() const noexcept { return "qvsdbg_printf"; }
};

tConsoleTraceDestination& getConsoleTraceDestination() noexcept;

/// The platform trace object (nothing writes through it in this library).
class tTrace {
public:
    explicit tTrace(iTraceDestination* destination) noexcept;
    virtual ~tTrace();
    void disable() noexcept { enabled_ = false; }
    bool isEnabled() const noexcept { return enabled_; }
    iTraceDestination* destination() const noexcept { return destination_; }

private:
    iTraceDestination* destination_;
    bool enabled_ = true;
    [[maybe_unused]] uint32_t limit_ = 50;
};

tTrace& getTrace() noexcept;

} // namespace qvK47API::nQVAPAL000
#endif
