// The route adapter session of one module: the module's device file, its
// routing topography and the reader of its driver's demotion notifications.
// Routes live in the kernel driver, named by tickets; the session keeps no
// record of them and takes no lock (destruction must not overlap operations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "routing/RoutingAdaptorInterface.h"
#include "routing/ThreadedIONotificationReader.h"
#include "routing/TopographyInfoRegistration.h"
#include "routing/tInterfaceProxy_routing.h"
#include "support/json.h"

namespace qvark {

#pragma pack(push, 1)
/// A starting point of a route calculation, as the driver reads it.
struct RouteSeed {
    std::uint32_t terminalId;
    std::uint32_t cost;
    std::uint8_t inversionNeeded;
    std::uint8_t pad[3];
};
/// A calculated route, as the driver writes it.
struct RouteCandidate {
    std::uint32_t ticket;
    std::uint32_t destinationTerminalId;
    std::uint32_t cost;
    std::uint32_t indexOfStartingSeed;
    std::uint8_t inversionNeeded;
    std::uint8_t pad[3];
};
/// A holder of a reservation that refused ours, as the driver writes it.
struct ReservationHolder {
    std::uint64_t sessionId;
    std::uint32_t ticket;
    std::uint8_t pad[4];
};
#pragma pack(pop)
static_assert(sizeof(RouteSeed) == 12);
static_assert(sizeof(RouteCandidate) == 20);
static_assert(sizeof(ReservationHolder) == 16);

/// Holder records offered to the driver per reservation.
inline constexpr std::uint32_t kHolderCapacity = 8;
/// First terminal-path capacity offered to the driver.
inline constexpr std::uint32_t kInitialPathCapacity = 32;
/// Registration index of the demotion notification.
inline constexpr std::uint32_t kDemotionIndex = 0x80000000u;
/// Longest device file path, without the terminator.
inline constexpr std::size_t kMaxDevicePathLength = 256;
/// Bytes of the buffer the driver writes the topography name into.
inline constexpr std::uint32_t kTopographyNameBytes = 128;
/// Name of the notification reader's thread.
inline constexpr const char* kReaderThreadName = "qvk47api";

/// Floating flag of a reset state: 0 "default", 1 "floating", -1 for any other text.
int resetStateFlag(const char* state) noexcept;

/// A JSON array answer: starts as "[]" in 256 bytes and doubles when a member
/// does not fit.
class AnswerText {
public:
    AnswerText();
    /// Insertion point of the array (its closing bracket).
    char* at() noexcept { return at_; }
    void setAt(char* at) noexcept { at_ = at; }
    const qvjson_GrowCallback* grow() const noexcept { return &grow_; }
    const char* text() const noexcept { return buffer_.data(); }
    std::size_t bufferSize() const noexcept { return buffer_.size(); }

private:
    static char* growBuffer(char* insertionPoint, void* context);

    std::vector<char> buffer_;
    char* at_;
    qvjson_GrowCallback grow_;
};

/// Writes one {"sessionId":…,"ticket":…} object per holder.
void writeHolderList(AnswerText& answer, const std::vector<ReservationHolder>& holders);
/// Writes one string per name.
void writeStringList(AnswerText& answer, const std::vector<const char*>& names);

/// Stores allocate(*output, size) into *output and copies the text there
/// (with its terminator); a null buffer throws -52000.
void handBack(qvroco_ra_AllocateFunc allocate, char** output, const char* text, std::size_t size);
/// Hands back the whole answer buffer.
void handBack(qvroco_ra_AllocateFunc allocate, char** output, const AnswerText& answer);

class ARKRoutingAdaptorSession;

/// Walks the rows of a session's topography in table order. The session
/// outlives the iterator.
class ARKTerminalIterator : public qvroco::TerminalIteratorInterface {
public:
    explicit ARKTerminalIterator(ARKRoutingAdaptorSession& session) noexcept : session_(&session) {}

    void next() override;
    bool isEnd() const override;
    /// Past the last row every getter and resetTerminal set -50003.
    const char* getStringAttribute(const char* name, qverr_Status* status) override;
    bool getBoolAttribute(const char* name, qverr_Status* status) override;
    std::uint32_t getU32Attribute(const char* name, qverr_Status* status) override;
    void resetTerminal(const char* state, qverr_Status* status) override;

private:
    const TerminalInfo* current(qverr_Status* status) const;

    std::uint64_t index_ = 0;
    ARKRoutingAdaptorSession* session_;
};

class ARKRoutingAdaptorSession : public qvroco::RoutingAdaptorSessionInterface {
public:
    /// Opens the module's device file, finds its topography, starts the
    /// notification reader and arms the demotion notification; throws
    /// qverr::Exception and undoes what was built on any failure.
    /// `senderPort` is where the driver's notifications come from (the kernel).
    ARKRoutingAdaptorSession(
        const char* devicePath, qvroco_ra_AllocateFunc allocate, qvroco_ra_DemotionFunc demotion,
        void* context,
        std::uint32_t senderPort = qvK47API::nQVAPAL000::tIONotificationReader::kKernelPort);
    /// Disarms, closes the device file, stops the reader's thread, closes the
    /// reader. The demotion function is not called afterwards.
    ~ARKRoutingAdaptorSession() override;
    /// Deletes the session; from inside its own demotion function (the reader's
    /// thread) the deletion runs on that thread once the function has returned,
    /// and the demotion function is not called again.
    void destroy() override;
    ARKRoutingAdaptorSession(const ARKRoutingAdaptorSession&) = delete;
    ARKRoutingAdaptorSession& operator=(const ARKRoutingAdaptorSession&) = delete;

    void getHandledConstraints(char** output) override;
    std::uint32_t calculateRoute(const char* seeds, const char* destinations,
                                 const char* modifiers, char** output) override;
    void reserveRoute(std::uint32_t ticket, char** output) override;
    void programRoute(std::uint32_t ticket) override;
    void unprogramRoute(std::uint32_t ticket) override;
    void unreserveRoute(std::uint32_t ticket) override;
    void beginExceptionalRouteDestruction(std::uint32_t ticket) override;
    void destroyRoute(std::uint32_t ticket) override;
    void getRouteTerminalPath(std::uint32_t ticket, char** output) override;
    qvroco::TerminalIteratorInterface* getAllTerminals() override;
    std::uint32_t calculateResetTerminal(qvroco::TerminalIteratorInterface& terminal,
                                         const char* state) override;

    /// The id of the first row whose name equals `name` (length bytes, as
    /// written) ignoring case; 0 when none does.
    std::uint32_t terminalId(const char* name, std::size_t length);
    /// The name of the first row with the id; "" when none has it.
    const char* terminalName(std::uint32_t id);

    /// The value the driver knows this session by.
    std::uint64_t sessionId() const noexcept;
    const TopographyInfo& topography() const noexcept { return *topography_; }
    qvK47API::tInterfaceProxy_routing& proxy() noexcept { return proxy_; }

    /// The terminal-path capacity the next request starts with (process-wide).
    static std::uint32_t pathCapacityHint() noexcept;
    /// Sessions constructed and not yet completely destroyed (process-wide).
    static int liveSessions() noexcept;

private:
    /// Counts the session from before its first member to after its last.
    struct LiveCount {
        LiveCount() noexcept;
        ~LiveCount();
        LiveCount(const LiveCount&) = delete;
        LiveCount& operator=(const LiveCount&) = delete;
    };

    LiveCount live_;
    qvK47API::tInterfaceProxy_routing proxy_;
    qvroco_ra_AllocateFunc allocate_;
    const TopographyInfo* topography_ = nullptr;
    qvK47API::nQVAPAL000::tThreadedIONotificationReader reader_;
    qvK47API::nQVAPAL000::tDemotionNotification demotion_;
};

} // namespace qvark
