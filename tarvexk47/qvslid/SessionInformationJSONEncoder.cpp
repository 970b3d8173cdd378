/*
 * Turns a range of session records into one JSON text and copies it to the caller. The text is
 * built in a private heap buffer that grows on demand. Each append takes the current write
 * position and returns the next one, so the calls must run in document order. encode drives this,
 * remembers which parents it has written and has writeSession add one object per remaining record.
 * A null position stands for a failed append, and the caller's buffer is not touched before the
 * whole text exists.
 */
#include "qvslid/SessionInformationJSONEncoder.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "qvslid/SessionInformationErrors.h"
#include "support/htl.h"
#include "support/json.h"

namespace qvslid {

namespace {

constexpr std::size_t kInitialBufferSize = 256;
constexpr std::uint32_t kFormatVersion = 2;
constexpr std::uint32_t kOldestCompatibleFormatVersion = 2;

// The document's text buffer, doubled whenever a member does not fit.
struct TextBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;

    // Moves the text to a buffer of twice the size, for example 256 to 512 bytes, and returns the
    // same write position inside it. The old buffer stays in place when the allocation fails, and
    // null tells the writer so.
    static char* grow(char* at, void* context) {
        auto* self = static_cast<TextBuffer*>(context);
        // Taken as an offset while the old buffer still exists, because the move assignment below
        // frees the memory that at points into.
        const std::size_t offset = static_cast<std::size_t>(at - self->bytes.get());
        const std::size_t size = self->size * 2;
        std::unique_ptr<char[]> bigger(new (std::nothrow) char[size]);
        if (!bigger)
            return nullptr;
        qvjson_initBuffer(bigger.get(), size, self->bytes.get());
        self->bytes = std::move(bigger);
        self->size = size;
        return self->bytes.get() + offset;
    }
};

// The parent session of a client process, once written.
struct WrittenParent {
    ProcessIdentity client;
    std::uint32_t parent;
};

// A linear search. Both the process and the parent handle must match, since handle 5 in process 10
// and handle 5 in process 20 are separate parents.
bool alreadyWritten(const qvhtl::Vector<WrittenParent>& written, const WrittenParent& p) {
    for (const WrittenParent& w : written)
        if (w.client == p.client && w.parent == p.parent)
            return true;
    return false;
}

// Appends one session object and returns the position after it. The intermediate positions are not
// tested, so a null from a failed append is passed on through the later calls to the caller.
char* writeSession(char* at, const SessionInfoView& record, const qvjson_GrowCallback* grow) {
    const SessionInfoFields f = record.fields();
    const bool hasParent = f.parent() != kNoParentSession;
    char* object = qvjson_beginObjectMember(at, nullptr, grow);
    object = qvjson_addStringMember(
        object, "resourceName", hasParent ? record.parentResourceName() : record.resourceName(),
        grow);
    // An entry with a parent stands for all sessions under it, so the channels of the one record
    // at hand would be misleading.
    if (!hasParent) {
        char* channels = qvjson_beginArrayMember(object, "channels", grow);
        // One array element per set bit, in ascending order: mask 0b0101 gives "0" and "2".
        for (int bit = 0; bit < 64; ++bit) {
            if ((f.channelMask >> bit & 1u) != 0) {
                char index[16];
                std::snprintf(index, sizeof index, "%d", bit);
                channels = qvjson_addStringMember(channels, nullptr, index, grow);
            }
        }
        object = qvjson_endArray(channels);
        object = qvjson_addBoolMember(
            object, "usesAllChannels",
            static_cast<std::uint64_t>(std::popcount(f.channelMask)) == f.channelCount, grow);
    }
    object = qvjson_addStringMember(object, "coexistenceBehavior",
                                    coexistenceBehaviorText(f.coexistenceBehavior), grow);
    object = qvjson_addStringMember(object, "autoCloseBehavior",
                                    autoCloseBehaviorText(f.autoCloseBehavior), grow);
    char* tokens = qvjson_beginArrayMember(object, "tokens", grow);
    for (std::uint32_t token : f.tokens)
        tokens = qvjson_addUIntMember(tokens, nullptr, token, grow);
    object = qvjson_endArray(tokens);
    object = qvjson_addIntMember(object, "priority", f.priority, grow);
    object = qvjson_addIntMember(object, "processID", static_cast<std::int32_t>(f.clientProcessId),
                                 grow);
    return qvjson_endObject(object);
}

} // namespace

const char* autoCloseBehaviorText(std::uint32_t value) noexcept {
    switch (value) {
    case kAutoCloseNever:
        return "never";
    case kAutoCloseFromSameProcess:
        return "fromSameProcess";
    case kAutoCloseFromAnyProcess:
        return "fromAnyProcess";
    default:
        return "";
    }
}

const char* coexistenceBehaviorText(std::uint32_t value) noexcept {
    switch (value) {
    case kCoexistenceRespectAutoClose:
        return "respectAutoCloseBehavior";
    case kCoexistenceAllowOverlapSameProcess:
        return "allowSessionOverlapSameProcess";
    default:
        return "";
    }
}

void SessionInformationJSONEncoder::encode(const SessionInfoView* first, const SessionInfoView* last,
                                           char* buffer, std::uint64_t bufferSize,
                                           std::uint64_t* length,
                                           qverr_Status* status) const noexcept {
    // An earlier failure leaves both the buffer and length as they were.
    if (failed(status))
        return;
    TextBuffer text;
    text.bytes.reset(new (std::nothrow) char[kInitialBufferSize]);
    if (!text.bytes) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
        return;
    }
    text.size = kInitialBufferSize;
    const qvjson_GrowCallback grow{TextBuffer::grow, &text};
    char* at = qvjson_initBuffer(text.bytes.get(), text.size, "{}");
    at = qvjson_addUIntMember(at, "formatVersion", kFormatVersion, &grow);
    at = qvjson_addUIntMember(at, "oldestCompatibleFormatVersion", kOldestCompatibleFormatVersion,
                              &grow);
    char* sessions = qvjson_beginArrayMember(at, "sessions", &grow);
    qvhtl::Vector<WrittenParent> written;
    for (const SessionInfoView* record = first; record != last && sessions != nullptr; ++record) {
        const SessionInfoFields f = record->fields();
        if (f.parent() != kNoParentSession) {
            const WrittenParent parent{f.client(), f.parent()};
            // The first record met under a parent supplies the tokens, priority and behaviours of
            // the shared entry; later ones are skipped.
            if (alreadyWritten(written, parent))
                continue;
            written.insertRange(written.end(), &parent, &parent + 1, status);
            if (failed(status))
                return;
        }
        sessions = writeSession(sessions, *record, &grow);
    }
    if (sessions == nullptr) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
        return;
    }

    const std::size_t textLength = std::strlen(text.bytes.get());
    // Set before the size checks, so that a caller whose buffer is too short learns what to
    // allocate.
    if (length != nullptr)
        *length = textLength;
    // Comes before the null test, so a pure length query may pass a null buffer.
    if (bufferSize == 0)
        return;
    // The extra byte is the terminator: a text of 100 characters needs a bufferSize of at least
    // 101.
    if (buffer == nullptr || bufferSize < textLength + 1) {
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory));
        return;
    }
    std::memcpy(buffer, text.bytes.get(), textLength + 1);
}

} // namespace qvslid
