#include "impexp/importexport/SessionChanges.h"

#include <atomic>
#include <cstdint>

#include "support/exception.h"
#include "support/forkAware.h"
#include "support/status.h"

namespace impexp {

namespace {

// One slot per change in progress: claimed, then filled; a fork copies what
// it finds. Constant-initialised and never destroyed.
struct Slot {
    std::atomic<bool> claimed{false};
    std::atomic<ViSession> vi{0};
    std::atomic<std::uint32_t> thread{0};
    std::atomic<std::uint32_t> generation{0};
};
constexpr int kSlots = 256;
Slot gSlots[kSlots];

// A mark made in a process this one was forked from, by a thread it lacks.
bool vanished(const Slot& slot, std::uint32_t now, std::uint32_t self) noexcept {
    return slot.generation.load() != now && slot.thread.load() != self;
}

} // namespace

SessionChange::SessionChange(ViSession vi) noexcept : vi_(vi), slot_(-1) {
    // The driver's functions do not see this library's marks: it is told.
    if (::Ivi_AttributeIsAvailable(vi, kDriverConfigurationChange))
        driverTold_ = ::Ivi_SetAttributeViBoolean(vi, VI_NULL, kDriverConfigurationChange,
                                                  IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_TRUE) >= 0;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gSlots[i].claimed.compare_exchange_strong(expected, true)) {
            gSlots[i].vi = 0;
            gSlots[i].thread = qvsupport::forkAwareThreadNumber();
            gSlots[i].generation = qvsupport::forkGeneration();
            gSlots[i].vi = vi;
            slot_ = i;
            return;
        }
    }
    // Every slot taken (as many changes at once): this one goes unmarked.
}

SessionChange::~SessionChange() {
    if (slot_ >= 0) {
        gSlots[slot_].vi = 0;
        gSlots[slot_].claimed = false;
    }
    if (driverTold_)
        static_cast<void>(::Ivi_SetAttributeViBoolean(vi_, VI_NULL, kDriverConfigurationChange,
                                                      IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_FALSE));
}

bool leftHalfChanged(ViSession vi) noexcept {
    if (vi == 0)
        return false;
    const std::uint32_t now = qvsupport::forkGeneration();
    const std::uint32_t self = qvsupport::forkAwareThreadNumber();
    for (const Slot& slot : gSlots) {
        if (slot.claimed.load() && slot.vi.load() == vi && vanished(slot, now, self))
            return true;
    }
    return false;
}

void refuseIfLeftHalfChanged(ViSession vi) {
    if (!leftHalfChanged(vi))
        return;
    static constexpr qverr_ErrorSite site{"impexp/importexport/SessionChanges", __LINE__,
                                          QV_COMPONENT_NAME,
                                          "ivierrors::ERR_INVALID_SESSION_HANDLE"};
    qverr::raiseWith(IVI_ERROR_INVALID_SESSION_HANDLE, &site, qverr::kTranslatorTarvex,
                     [](qverr::ErrorPayload p) {
                         return p.addComment(
                             "A thread of the process this one was forked from was importing "
                             "or restoring the session's configuration at the fork: its "
                             "settings may be half applied, so it can only be closed.");
                     });
}

void forgetChanges(ViSession vi) noexcept {
    const std::uint32_t now = qvsupport::forkGeneration();
    const std::uint32_t self = qvsupport::forkAwareThreadNumber();
    for (Slot& slot : gSlots) {
        if (slot.claimed.load() && slot.vi.load() == vi && vanished(slot, now, self)) {
            slot.vi = 0;
            slot.claimed = false;
        }
    }
}

} // namespace impexp
