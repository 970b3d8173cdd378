/*
 * Builds debug lines in a fixed stack buffer and hands each finished text to a replaceable output
 * hook. For a located line, the prefix writers run in list order, each continuing at the
 * terminating zero the previous one left; then the format hook adds the message, the suffix closes
 * it and the output hook is called once. Only the call that takes a level filters by the
 * threshold. The assertion report and the console destination print through the same routines, so
 * replacing the hooks redirects them too. Text that does not fit is cut without notice.
 */
#include "support/trace.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "support/component.h"

namespace {

int defaultFormat(char* buffer, size_t size, const char* format, va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}

// Does nothing, so by default execution simply continues after an assertion report.
void defaultAssert(const qvsdbg_LineInfo*, const char*) {}

constexpr size_t kComponentWidth = 10;
constexpr size_t kFileWidth = 32;
constexpr size_t kLineWidth = 4;

struct ThreadSlot {
    pthread_t thread;
    uint32_t indentation;
    int32_t inUse;
};
// Per-thread indentation; nothing in this library assigns a slot.
ThreadSlot gThreadSlots[16];

char* writeLiteral(char* at, size_t spaceLeft, const char* text) {
    return qvsdbg_writeField(at, spaceLeft, text, 0, ' ');
}

char* writeOpen(char* at, size_t spaceLeft, const qvsdbg_LineInfo*) {
    return writeLiteral(at, spaceLeft, "[");
}

char* writeComponent(char* at, size_t spaceLeft, const qvsdbg_LineInfo*) {
    return qvsdbg_writeField(at, spaceLeft, qvsupport::componentName(), kComponentWidth, ' ');
}

char* writeBar(char* at, size_t spaceLeft, const qvsdbg_LineInfo*) {
    return writeLiteral(at, spaceLeft, "|");
}

// A path longer than the field keeps its end, where the file name stands.
char* writeFile(char* at, size_t spaceLeft, const qvsdbg_LineInfo* line) {
    return qvsdbg_writeField(at, spaceLeft, line->file ? line->file : "", kFileWidth, ' ');
}

char* writeLine(char* at, size_t spaceLeft, const qvsdbg_LineInfo* line) {
    char digits[16];
    char* p = digits + sizeof digits - 1;
    *p = '\0';
    for (uint32_t v = static_cast<uint32_t>(line->line); v != 0; v /= 10)
        *--p = static_cast<char>('0' + v % 10);
    return qvsdbg_writeField(at, spaceLeft, p, kLineWidth, '0');
}

char* writeClose(char* at, size_t spaceLeft, const qvsdbg_LineInfo*) {
    return writeLiteral(at, spaceLeft, "] ");
}

char* writeIndentation(char* at, size_t spaceLeft, const qvsdbg_LineInfo*) {
    const pthread_t self = pthread_self();
    for (const ThreadSlot& slot : gThreadSlots) {
        // The table starts zeroed, so a thread without an assigned slot gets no indentation.
        if (slot.inUse && pthread_equal(slot.thread, self)) {
            if (spaceLeft == 0)
                return at;
            size_t n = slot.indentation;
            // Leaves one byte for the terminating zero.
            if (n > spaceLeft - 1)
                n = spaceLeft - 1;
            std::memset(at, ' ', n);
            at[n] = '\0';
            return at + n;
        }
    }
    return at;
}

// A null line means neither prefix nor suffix.
void printLine(const qvsdbg_LineInfo* line, const char* format, va_list args) {
    char buf[qvsdbg_kLineBufferSize];
    const size_t size = sizeof buf;
    const char* suffix = line && line->suffix ? line->suffix : "";
    size_t suffixLength = std::strlen(suffix);
    if (suffixLength > size - 1)
        suffixLength = size - 1;
    buf[0] = '\0';
    char* at = buf;
    if (line) {
        for (const qvsdbg_PrefixWriter* w = qvsdbg_prefixWriters; *w; ++w)
            at = (*w)(at, size - static_cast<size_t>(at - buf), line);
    }
    const size_t left = size - static_cast<size_t>(at - buf);
    // If formatting fails, the message is dropped but prefix and suffix are still printed.
    if (left > 0 && qvsdbg_formatHook(at, left, format, args) < 0)
        *at = '\0';
    // Cuts the text so that the suffix fits. With a one-character suffix, byte 510 becomes zero,
    // so the text ends there at the latest and the suffix's own zero lands at byte 511 at most.
    // Shorter text ends at its earlier zero and is unaffected.
    buf[size - 1 - suffixLength] = '\0';
    const size_t end = std::strlen(buf);
    std::memcpy(buf + end, suffix, suffixLength);
    buf[end + suffixLength] = '\0';
    qvsdbg_outputHook(buf);
}

} // namespace

extern "C" {

qvsdbg_FormatHook qvsdbg_formatHook = defaultFormat;
qvsdbg_OutputHook qvsdbg_outputHook = qvsdbg_writeStderr;
qvsdbg_AssertHook qvsdbg_assertHook = defaultAssert;
int32_t qvsdbg_debugThreshold = qvsdbg_kDefaultThreshold;

// The order here is the order in the output, and printLine stops at the null entry. The fixed
// parts take 1 + 10 + 1 + 32 + 1 + 4 + 2 = 51 characters, which leaves 461 of the 512 bytes for
// indentation, message, suffix and zero.
const qvsdbg_PrefixWriter qvsdbg_prefixWriters[] = {
    writeOpen, writeComponent, writeBar,         writeFile, writeBar,
    writeLine, writeClose,     writeIndentation, nullptr,
};

int qvsdbg_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    return qvsdbg_formatHook(buffer, size, format, args);
}

// Returns the hook's result; with the default hook that is the full length of the text, which
// reaches or exceeds size when the text was cut.
int qvsdbg_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = qvsdbg_formatHook(buffer, size, format, args);
    va_end(args);
    return n;
}

void qvsdbg_writeStderr(const char* text) { std::fputs(text, stderr); }

void qvsdbg_vprintf(const char* format, va_list args) {
    char buf[qvsdbg_kLineBufferSize];
    if (qvsdbg_formatHook(buf, sizeof buf, format, args) < 0)
        buf[0] = '\0';
    // Guarantees an end even if a replaced format hook fills the buffer without terminating it.
    buf[sizeof buf - 1] = '\0';
    qvsdbg_outputHook(buf);
}

void qvsdbg_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    qvsdbg_vprintf(format, args);
    va_end(args);
}

void qvsdbg_lineVprintf(const qvsdbg_LineInfo* line, const char* format, va_list args) {
    printLine(line, format, args);
}

void qvsdbg_linePrintf(const qvsdbg_LineInfo* line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    printLine(line, format, args);
    va_end(args);
}

void qvsdbg_printAtLevel(int32_t level, const qvsdbg_LineInfo* line, const char* format, ...) {
    // With the default threshold of 4096, level 4095 is dropped and the library's own 16384 is
    // printed.
    if (level < qvsdbg_debugThreshold)
        return;
    va_list args;
    va_start(args, format);
    printLine(line, format, args);
    va_end(args);
}

// spaceLeft includes the terminating zero, and the returned pointer stands on that zero so that
// the next writer can continue there. Padding uses up the room before the text does: "ab" in width
// 4 with 4 bytes left gives two fill characters and "a".
char* qvsdbg_writeField(char* at, size_t spaceLeft, const char* text, size_t width, char fill) {
    if (spaceLeft == 0)
        return at;
    if (!text)
        text = "";
    size_t len = std::strlen(text);
    size_t pad = 0;
    if (width != 0) {
        if (len < width)
            pad = width - len;
        else {
            // Skips the front of the text, so its last width characters remain.
            text += len - width;
            len = width;
        }
    }
    size_t room = spaceLeft - 1;
    const size_t padded = pad < room ? pad : room;
    std::memset(at, fill, padded);
    at += padded;
    room -= padded;
    const size_t copied = len < room ? len : room;
    std::memcpy(at, text, copied);
    at += copied;
    *at = '\0';
    return at;
}

char* qvsdbg_formatNumber(char* at, uint64_t value, unsigned base) {
    if (base < 2 || base > 36) {
        *at = '\0';
        return at;
    }
    if (base == 16) {
        *at++ = '0';
        *at++ = 'x';
    } else if (base != 10) {
        // Writes the base itself in decimal: 5 in base 2 becomes "2#101". The recursion is one
        // level deep, because base 10 takes no prefix.
        at = qvsdbg_formatNumber(at, base, 10);
        *at++ = '#';
    }
    // Room for the longest case, 64 binary digits; the digits are copied by count and need no zero
    // here.
    char digits[65];
    char* p = digits + sizeof digits;
    // The body runs at least once, so the value 0 gives "0".
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        *--p = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        value /= base;
    } while (value != 0);
    const size_t n = static_cast<size_t>(digits + sizeof digits - p);
    std::memcpy(at, p, n);
    at += n;
    *at = '\0';
    return at;
}

// Ignores the threshold and needs a non-null line.
void qvsdbg_reportAssert(const qvsdbg_LineInfo* line, const char* text) {
    qvsdbg_printf("[%s|%s|%d] !!ASSERT!!\n", qvsupport::componentName(), line->file, line->line);
    // The text goes in as an argument because a condition such as "a % b" would otherwise be read
    // as a format.
    qvsdbg_linePrintf(line, "%s", text);
    qvsdbg_linePrintf(line, " ");
    qvsdbg_assertHook(line, text);
}

} // extern "C"

qvsdbg_VarLine::~qvsdbg_VarLine() = default;

void qvsdbg_VarLine::print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    printLine(&info_, format, args);
    va_end(args);
}

namespace qvK47API::nQVAPAL000 {

iTraceDestination::~iTraceDestination() = default;

tConsoleTraceDestination::~tConsoleTraceDestination() = default;

void tConsoleTraceDestination::write(const char* text) { qvsdbg_printf("%s", text); }

// Turns the length into a precision: 5 gives "%.5s", so at most that many characters are read and
// text may lack a terminating zero. The longest length has 20 digits, so the format needs 24 of
// its 32 bytes. The line buffer still limits the output.
void tConsoleTraceDestination::writeCounted(const char* text, size_t length) {
    char format[32] = "%.";
    char* end = qvsdbg_formatNumber(format + 2, length, 10);
    end[0] = 's';
    end[1] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    qvsdbg_printf(format, text);
#pragma GCC diagnostic pop
}

void tConsoleTraceDestination::describe(char* buffer, size_t size, size_t* neededSize) const {
    static const char kText[] = " --destination apal";
    // The needed size counts the zero, 20 bytes here, and is set even without a buffer, so a
    // caller can ask for it first.
    if (neededSize)
        *neededSize = sizeof kText;
    if (!buffer || size == 0)
        return;
    const size_t n = sizeof kText - 1 < size - 1 ? sizeof kText - 1 : size - 1;
    std::memcpy(buffer, kText, n);
    buffer[n] = '\0';
}

namespace {
// Defined before gTrace and therefore destroyed after it, so the trace's destination outlives the
// trace.
tConsoleTraceDestination gConsole;
tTrace gTrace(&gConsole);
} // namespace

tConsoleTraceDestination& getConsoleTraceDestination() noexcept { return gConsole; }

tTrace::tTrace(iTraceDestination* destination) noexcept : destination_(destination) {}

// The destination is not deleted; the trace only points to it and does not own it.
tTrace::~tTrace() { enabled_ = false; }

tTrace& getTrace() noexcept { return gTrace; }

} // namespace qvK47API::nQVAPAL000
