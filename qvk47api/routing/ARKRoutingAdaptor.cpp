/*
 * Turns routing calls into numbered driver requests and hands results back as JSON text, ids or
 * terminal rows. A session's constructor starts the reader thread, opens the device, finds its
 * topography by name and arms demotion last; the destructor disarms before it closes and stops.
 * Iterators walk the topography rows of their session, and the session's own name and id lookups
 * use them too. Lists are built in an AnswerText, which grows on demand, and leave through
 * handBack in memory from the caller's allocator. Session methods throw on failure, while iterator
 * methods report into a qverr_Status.
 */
#include "routing/ARKRoutingAdaptor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "hardware/DeviceNodeCalls.h"
#include "hardware/proxyRequest.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "routing/RoutingErrors.h"
#include "support/exception.h"
#include "support/unicode.h"

namespace qvark {
namespace {

using nQVAPALS100::tStatus;
using qvK47API::checkedRequest;
using qvK47API::throwIfApalStatusFailed;
using qvK47API::codegen::address;

constexpr std::size_t kAnswerStartBytes = 256;
constexpr const char kEmptyAnswer[] = "[]";

// Raised when the controller's allocator gives nothing.
[[noreturn]] void raiseMemoryFull() {
    // Static, because the pointer passed to raise must stay valid after the throw has left this
    // function.
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "nQVAPALS100::tStatus::kMemoryFull"};
    qverr::raise(qvapalerr_memoryFull, &site);
}

// A null status is allowed; the caller of an iterator method then sees a failure only as null,
// false or 0.
void setBadSelector(qverr_Status* status) {
    if (status != nullptr) {
        qverr_Status_setCodeWithConstant(status, qvpalerr_badSelector,
                                         QVERR_SITE(qvpalerr_badSelector), nullptr);
    }
}

// The process-wide path capacity: only grows, a lost race costs one retry.
std::atomic<std::uint32_t> gPathCapacityHint{kInitialPathCapacity};

// A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored enough.
// With a hint of 8 and threads needing 12 and 20, the result is 20 in either order. Relaxed order
// is enough because the number guards no other data.
void raisePathCapacityHint(std::uint32_t needed) noexcept {
    std::uint32_t seen = gPathCapacityHint.load(std::memory_order_relaxed);
    while (seen < needed &&
           !gPathCapacityHint.compare_exchange_weak(seen, needed, std::memory_order_relaxed)) {
    }
}

// Attribute tables of the iterator, by exact name.
struct StringField {
    const char* name;
    const char* TerminalInfo::*field;
};
struct BoolField {
    const char* name;
    bool TerminalInfo::*field;
};
struct U32Field {
    const char* name;
    std::uint32_t TerminalInfo::*field;
};
// One table for each value type: asking for "id" as a string fails although the attribute exists
// as a number. A new attribute can be read once it has an entry in the table of its type.
constexpr StringField kStringFields[] = {{"name", &TerminalInfo::name},
                                         {"visibility", &TerminalInfo::visibility},
                                         {"busType", &TerminalInfo::busType},
                                         {"busName", &TerminalInfo::busName},
                                         {"canonicalName", &TerminalInfo::canonicalName}};
constexpr BoolField kBoolFields[] = {{"isExternal", &TerminalInfo::isExternal},
                                     {"isOwned", &TerminalInfo::isOwned},
                                     {"isAlias", &TerminalInfo::isAlias},
                                     {"isMaskedOut", &TerminalInfo::isMaskedOut}};
constexpr U32Field kU32Fields[] = {{"busLine", &TerminalInfo::busLine}, {"id", &TerminalInfo::id}};

// The array size is deduced, so a table can gain entries without a change here. The comparison is
// case-sensitive: "busline" does not find "busLine". Null means an unknown or null name.
template <class Field, std::size_t N>
const Field* findField(const Field (&table)[N], const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (const Field& f : table) {
        if (std::strcmp(f.name, name) == 0) {
            return &f;
        }
    }
    return nullptr;
}

// Lets a temporary be passed where a non-const reference is wanted. The temporary dies at the end
// of the full expression, so the returned reference must not be kept.
nQVAPALS100::tStatus& scratch(nQVAPALS100::tStatus&& status) {
    return status;
}

} // namespace

// Gives 0 for "default", 1 for "floating" and -1 for anything else, null included. Callers must
// test for a negative value before the cast to unsigned, or -1 would reach the driver as
// 4294967295.
int resetStateFlag(const char* state) noexcept {
    if (state == nullptr) {
        return -1;
    }
    if (std::strcmp(state, "default") == 0) {
        return 0;
    }
    if (std::strcmp(state, "floating") == 0) {
        return 1;
    }
    return -1;
}

// Answer texts --------------------------------------------------------------

AnswerText::AnswerText() : buffer_(kAnswerStartBytes), grow_{&AnswerText::growBuffer, this} {
    // The text starts as an empty list, which is also the complete answer when no entry is added.
    // grow_ carries a pointer to this object, so growth works on the object it was built in.
    at_ = qvjson_initBuffer(buffer_.data(), buffer_.size(), kEmptyAnswer);
}

// Doubles the buffer and returns the same position inside the new one: an insertion point at
// offset 250 of 256 bytes comes back at offset 250 of 512.
char* AnswerText::growBuffer(char* insertionPoint, void* context) {
    auto* self = static_cast<AnswerText*>(context);
    if (insertionPoint == nullptr) {
        return nullptr;
    }
    const std::size_t offset = static_cast<std::size_t>(insertionPoint - self->buffer_.data());
    std::vector<char> larger(self->buffer_.size() * 2);
    if (qvjson_initBuffer(larger.data(), larger.size(), self->buffer_.data()) == nullptr) {
        return nullptr;
    }
    // After the swap `larger` owns the old storage and frees it on return. Earlier insertion
    // points are then dead, which is why writers go on only with the pointer each call returns.
    self->buffer_.swap(larger);
    return self->buffer_.data() + offset;
}

// Appends one object per holder. `inside` is the position within the open object, and closing it
// gives the position for the next one; setAt stores the last position only when all holders were
// written.
void writeHolderList(AnswerText& answer, const std::vector<ReservationHolder>& holders) {
    char* at = answer.at();
    for (const ReservationHolder& holder : holders) {
        char* inside = qvjson_beginObjectMember(at, nullptr, answer.grow());
        inside = qvjson_addUInt64Member(inside, "sessionId", holder.sessionId, answer.grow());
        inside = qvjson_addUIntMember(inside, "ticket", holder.ticket, answer.grow());
        at = qvjson_endObject(inside);
        if (at == nullptr) {
            throw std::bad_alloc();
        }
    }
    answer.setAt(at);
}

void writeStringList(AnswerText& answer, const std::vector<const char*>& names) {
    char* at = answer.at();
    for (const char* name : names) {
        at = qvjson_addStringMember(at, nullptr, name, answer.grow());
        if (at == nullptr) {
            throw std::bad_alloc();
        }
    }
    answer.setAt(at);
}

// The old value of *output is passed to the allocator, so the caller must have initialised it. The
// whole size is requested but only the text and its terminator are copied: for "[]" and a size of
// 256 that is 3 bytes.
void handBack(qvroco_ra_AllocateFunc allocate, char** output, const char* text, std::size_t size) {
    void* buffer = allocate(*output, size);
    *output = static_cast<char*>(buffer);
    // *output has already been overwritten, so the caller finds null there when this throws.
    if (buffer == nullptr) {
        raiseMemoryFull();
    }
    std::memcpy(buffer, text, std::min(std::strlen(text) + 1, size));
}

void handBack(qvroco_ra_AllocateFunc allocate, char** output, const AnswerText& answer) {
    handBack(allocate, output, answer.text(), answer.bufferSize());
}

// Terminal iterator ---------------------------------------------------------

void ARKTerminalIterator::next() {
    ++index_;
}

// next() does not stop at the last row, so this compares with >= and stays true however far the
// index has run.
bool ARKTerminalIterator::isEnd() const {
    return index_ >= session_->topography().rowCount;
}

// Row access for the attribute getters and resetTerminal; past the end it reports a bad selector
// instead of reading beyond the rows.
const TerminalInfo* ARKTerminalIterator::current(qverr_Status* status) const {
    if (isEnd()) {
        setBadSelector(status);
        return nullptr;
    }
    return &session_->topography().rows[index_];
}

const char* ARKTerminalIterator::getStringAttribute(const char* name, qverr_Status* status) {
    const StringField* field = findField(kStringFields, name);
    if (field == nullptr) {
        setBadSelector(status);
        return nullptr;
    }
    const TerminalInfo* row = current(status);
    return row != nullptr ? row->*(field->field) : nullptr;
}

// False can mean a cleared flag, an unknown name or a finished walk; only the status tells them
// apart.
bool ARKTerminalIterator::getBoolAttribute(const char* name, qverr_Status* status) {
    const BoolField* field = findField(kBoolFields, name);
    if (field == nullptr) {
        setBadSelector(status);
        return false;
    }
    const TerminalInfo* row = current(status);
    return row != nullptr && row->*(field->field);
}

std::uint32_t ARKTerminalIterator::getU32Attribute(const char* name, qverr_Status* status) {
    const U32Field* field = findField(kU32Fields, name);
    if (field == nullptr) {
        setBadSelector(status);
        return 0;
    }
    const TerminalInfo* row = current(status);
    return row != nullptr ? row->*(field->field) : 0;
}

// State and row are both checked before the driver is asked, so a bad state or a finished walk
// changes nothing on the device.
void ARKTerminalIterator::resetTerminal(const char* state, qverr_Status* status) {
    const int flag = resetStateFlag(state);
    if (flag < 0) {
        setBadSelector(status);
        return;
    }
    const TerminalInfo* row = current(status);
    if (row == nullptr) {
        return;
    }
    tStatus request;
    // The caller's warning travels with the request.
    request.code = status != nullptr && status->code > 0 ? status->code : 0;
    // Only a positive code was copied into the request: a caller's 7 goes in as 7, a caller's -5
    // as 0.
    session_->proxy().routingRequest0A(row->id, static_cast<std::uint32_t>(flag), request);
    if (status != nullptr) {
        qvapal_mergeIntoStatus(request, status);
    }
}

// Session -------------------------------------------------------------------

ARKRoutingAdaptorSession::ARKRoutingAdaptorSession(const char* devicePath,
                                                   qvroco_ra_AllocateFunc allocate,
                                                   qvroco_ra_DemotionFunc demotion, void* context,
                                                   std::uint32_t senderPort)
    : proxy_(qvK47API::deviceNodeCalls(devicePath)), allocate_(allocate),
      reader_(0, scratch(tStatus{}), senderPort) {
    // The status given to the reader in the initialiser list was a temporary, so a failed
    // construction is picked up here. The single check after start covers both steps, as start is
    // skipped once the status is fatal.
    tStatus status = reader_.constructionStatus();
    reader_.setHandler(&qvK47API::nQVAPAL000::demotionHandler);
    if (!status.isFatal()) {
        reader_.start(kReaderThreadName, status);
    }
    throwIfApalStatusFailed(status);

    // Stored before arm() below, so that a demotion arriving right after arming finds the function
    // and its context.
    demotion_.setDemotion(demotion, context);

    // The path must fit its buffer of 256 characters and the terminator.
    const std::size_t length =
        devicePath != nullptr ? strnlen(devicePath, kMaxDevicePathLength + 1) : 0;
    // strnlen stops one past the limit, which is enough to tell too long from just fitting: 256
    // characters pass and leave the last zero of `path` as terminator, while 257 are refused.
    if (devicePath == nullptr || length > kMaxDevicePathLength) {
        QVERR_RAISE(qvapalerr_invalidParameter);
    }
    char path[kMaxDevicePathLength + 1] = {};
    std::memcpy(path, devicePath, length);
    proxy_.open(path, status);
    throwIfApalStatusFailed(status);

    char name[kTopographyNameBytes] = {};
    proxy_.routingRequest08(address(name), kTopographyNameBytes, status);
    throwIfApalStatusFailed(status);
    // The name comes from the driver in a fixed-size buffer and is passed on without a length, so
    // it must hold a terminator before the lookup reads it.
    if (std::memchr(name, '\0', sizeof name) == nullptr) {
        qverr::raiseWithDebugText(qvpalerr_badSelector, QVERR_SITE(qvpalerr_badSelector),
                                  kDebugMember, "Topography name not terminated");
    }
    topography_ = findTopography(name);

    // Comes last because demotions can arrive from here on, and by then the device is open and the
    // topography is set.
    demotion_.arm(reader_, proxy_, kDemotionIndex, status);
    throwIfApalStatusFailed(status);
}

// Runs only for a fully constructed session. When the constructor throws, just the members already
// built are destroyed.
ARKRoutingAdaptorSession::~ARKRoutingAdaptorSession() {
    // Disarmed while the device file is open; waits for a demotion call in
    // progress on the reader's thread.
    demotion_.disarm();
    proxy_.close();
    reader_.stop();
    // The reader's socket and pipe close with the member.
}

// Needs a session created with new, since both ways end in delete. The caller must not use the
// session afterwards, even when the delete is put off.
void ARKRoutingAdaptorSession::destroy() {
    if (reader_.onReaderThread()) {
        // The thread cannot join itself, and the frames below the demotion
        // function still use the session.
        reader_.disposeAfterHandler(
            [](void* session) { delete static_cast<ARKRoutingAdaptorSession*>(session); }, this);
        return;
    }
    delete this;
}

// The object's address: distinct among sessions alive in this process, but a later session may get
// the same value again.
std::uint64_t ARKRoutingAdaptorSession::sessionId() const noexcept {
    return reinterpret_cast<std::uintptr_t>(this);
}

namespace {
std::atomic<int> gLiveSessions{0};
} // namespace

ARKRoutingAdaptorSession::LiveCount::LiveCount() noexcept {
    ++gLiveSessions;
}

ARKRoutingAdaptorSession::LiveCount::~LiveCount() {
    --gLiveSessions;
}

int ARKRoutingAdaptorSession::liveSessions() noexcept {
    return gLiveSessions.load();
}

std::uint32_t ARKRoutingAdaptorSession::pathCapacityHint() noexcept {
    return gPathCapacityHint.load(std::memory_order_relaxed);
}

// Writes *output only when the route is already reserved; the caller then gets the list of holders
// and the exception together. If the allocator fails, the memory error is thrown in place of the
// reservation error.
void ARKRoutingAdaptorSession::reserveRoute(std::uint32_t ticket, char** output) {
    std::vector<ReservationHolder> holders(kHolderCapacity, ReservationHolder{});
    // Goes in as the number of records offered and comes back as the driver's count.
    std::uint32_t count = kHolderCapacity;
    tStatus status;
    proxy_.routingRequest03(ticket, address(holders.data()), &count, status);
    if (status.code == kErrorRouteReserved) {
        // The driver fills at most the records offered.
        holders.resize(std::min(count, kHolderCapacity));
        AnswerText answer;
        writeHolderList(answer, holders);
        handBack(allocate_, output, answer);
    }
    throwIfApalStatusFailed(status);
}

void ARKRoutingAdaptorSession::programRoute(std::uint32_t ticket) {
    checkedRequest([&](tStatus& status) { proxy_.routingRequest04(ticket, status); });
}

void ARKRoutingAdaptorSession::unprogramRoute(std::uint32_t ticket) {
    checkedRequest([&](tStatus& status) { proxy_.routingRequest06(ticket, status); });
}

void ARKRoutingAdaptorSession::unreserveRoute(std::uint32_t ticket) {
    checkedRequest([&](tStatus& status) { proxy_.routingRequest05(ticket, status); });
}

// Does nothing with the ticket; the route still has to be released through destroyRoute.
void ARKRoutingAdaptorSession::beginExceptionalRouteDestruction(std::uint32_t) {}

void ARKRoutingAdaptorSession::destroyRoute(std::uint32_t ticket) {
    checkedRequest([&](tStatus& status) { proxy_.routingRequest02(ticket, status); });
}

// Asks with the shared capacity first and repeats once if that was too small. With a hint of 4 and
// a route of 6 ids, the first request returns the count 6, the second offers 6 entries, and later
// calls start at 6. A second shortage is not retried.
void ARKRoutingAdaptorSession::getRouteTerminalPath(std::uint32_t ticket, char** output) {
    std::vector<std::uint32_t> ids(pathCapacityHint(), 0);
    std::uint32_t count = static_cast<std::uint32_t>(ids.size());
    tStatus status;
    proxy_.routingRequest07(ticket, address(ids.data()), &count, status);
    if (status.code == qvapalerr_noBufferSpace) {
        // The count is the length the route needs: one more request that fits.
        ids.assign(count, 0);
        raisePathCapacityHint(count);
        // A fresh status, so the shortage reported by the first request does not carry over into
        // the second.
        tStatus retry;
        proxy_.routingRequest07(ticket, address(ids.data()), &count, retry);
        throwIfApalStatusFailed(retry);
    } else {
        throwIfApalStatusFailed(status);
    }
    // Ids the driver was given no room for are not made up.
    ids.resize(std::min<std::size_t>(count, ids.size()));
    // Borrowed pointers into the topography rows, or "" for an unknown id; the texts are copied
    // when the list is written.
    std::vector<const char*> names;
    names.reserve(ids.size());
    for (std::uint32_t id : ids) {
        names.push_back(terminalName(id));
    }
    AnswerText answer;
    writeStringList(answer, names);
    handBack(allocate_, output, answer);
}

// The caller owns the iterator, which reads its rows through this session and so must not be used
// after the session is gone.
qvroco::TerminalIteratorInterface* ARKRoutingAdaptorSession::getAllTerminals() {
    return new ARKTerminalIterator(*this);
}

std::uint32_t
ARKRoutingAdaptorSession::calculateResetTerminal(qvroco::TerminalIteratorInterface& terminal,
                                                 const char* state) {
    const int flag = resetStateFlag(state);
    if (flag < 0) {
        QVERR_RAISE(qvpalerr_badSelector);
    }
    std::uint32_t id = 0;
    {
        // The inner scope ends `read` before the request is made, so whatever its destructor does
        // about a failed read comes first.
        qverr::ScopeStatus read;
        id = terminal.getU32Attribute("id", read);
    }
    return checkedRequest([&](tStatus& status) {
        return proxy_.routingRequest0B(sessionId(), id, static_cast<std::uint32_t>(flag), status);
    });
}

// Searches the rows in order and returns the id of the first match, ignoring case; 0 means no
// match. `name` needs no terminator because its length bounds the comparison.
std::uint32_t ARKRoutingAdaptorSession::terminalId(const char* name, std::size_t length) {
    qverr::ScopeStatus status;
    ARKTerminalIterator row(*this);
    for (; !row.isEnd(); row.next()) {
        const char* rowName = row.getStringAttribute("name", status);
        if (rowName != nullptr &&
            qvunicode::compareIgnoringCase(name, name + length, rowName,
                                           rowName + std::strlen(rowName)) == 0) {
            return row.getU32Attribute("id", status);
        }
    }
    return 0;
}

// An unknown id gives an empty text instead of an error, so a route's path keeps one entry for
// each id.
const char* ARKRoutingAdaptorSession::terminalName(std::uint32_t id) {
    qverr::ScopeStatus status;
    ARKTerminalIterator row(*this);
    for (; !row.isEnd(); row.next()) {
        if (row.getU32Attribute("id", status) == id) {
            return row.getStringAttribute("name", status);
        }
    }
    return "";
}

} // namespace qvark
