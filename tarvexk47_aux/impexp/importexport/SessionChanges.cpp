#include "impexp/importexport/SessionChanges.h"

#include <atomic>
#include <cstdint>

#include "miivi/iviwrapper/IviWrapper.h"
#include "support/errorCodes.h"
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

namespace {

// Which of the two left VI half changed (none: kNone).
enum class HalfChangedBy { kNone, kThisLibrary, kDriver };

// Whether the driver says VI was left half changed (false where VI is not its
// session or the read fails). Its change mark covers ours too (we tell it of
// every change), and a true answer records its refusal with the text saying
// why, which ours lacks.
bool halfChangedByDriver(ViSession vi) noexcept {
    miivi::IviWrapper wrapper(vi);
    if (!wrapper.attributeIsAvailable(kDriverConfigurationChange))
        return false;
    // A failed read leaves no error: the engine records one unless the
    // session holds one already, which stays.
    ViInt32 earlier = 0;
    const bool noEarlierError =
        wrapper.getAttributeViInt32(VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &earlier, 1) >= 0 &&
        earlier == 0;
    ViBoolean driverHalfChanged = VI_FALSE;
    if (wrapper.getAttributeViBoolean(VI_NULL, kDriverConfigurationChange, 0, &driverHalfChanged,
                                      1) < 0) {
        if (noEarlierError)
            static_cast<void>(wrapper.clearErrorInfo(1));
        return false;
    }
    return driverHalfChanged != VI_FALSE;
}

HalfChangedBy halfChangedBy(ViSession vi) noexcept {
    if (vi == 0)
        return HalfChangedBy::kNone;
    // The driver first: its own changes (an automatic setup, a reset) are
    // marked only there, and its answer brings its text.
    if (halfChangedByDriver(vi))
        return HalfChangedBy::kDriver;
    // Our marks, for another driver's session or one the driver was not told of.
    const std::uint32_t now = qvsupport::forkGeneration();
    const std::uint32_t self = qvsupport::forkAwareThreadNumber();
    for (const Slot& slot : gSlots) {
        if (slot.claimed.load() && slot.vi.load() == vi && vanished(slot, now, self))
            return HalfChangedBy::kThisLibrary;
    }
    return HalfChangedBy::kNone;
}

} // namespace

bool leftHalfChanged(ViSession vi) noexcept {
    return halfChangedBy(vi) != HalfChangedBy::kNone;
}

void refuseIfLeftHalfChanged(ViSession vi) {
    const HalfChangedBy by = halfChangedBy(vi);
    if (by == HalfChangedBy::kNone)
        return;
    static constexpr qverr_ErrorSite site{"impexp/importexport/SessionChanges", __LINE__,
                                          QV_COMPONENT_NAME,
                                          "ivierrors::ERR_INVALID_SESSION_HANDLE"};
    // Whoever marked it, the user reads the same reason: the session may be
    // half changed by a thread the fork did not copy, and can still be closed.
    qverr::raiseWith(IVI_ERROR_INVALID_SESSION_HANDLE, &site, qverr::kTranslatorTarvex,
                     [](qverr::ErrorPayload p) {
                         return p.addElaboration(qverr::kAuxTermSessionLeftHalfChangedAtFork);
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
