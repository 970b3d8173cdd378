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

// Who says VI was left half changed (none: kNone); kReadFailed: nobody can
// tell, the driver's mark could not be read.
enum class HalfChangedBy { kNone, kThisLibrary, kDriver, kEngine, kReadFailed };

// What the driver says of VI: kDriver where it says VI was left half changed
// (its change mark covers ours too, as we tell it of every change, and its
// answer records its refusal with the text saying why, which ours lacks);
// kNone where VI is not its session or it says no. Where the engine refuses
// VI's attribute records (a thread the fork did not copy was writing them,
// the driver's mark among them): kEngine. Where the read of the mark fails
// otherwise: kReadFailed, its status in FAILED and its error information
// recorded (an error recorded already stays).
HalfChangedBy askDriver(ViSession vi, ViStatus& failed) noexcept {
    miivi::IviWrapper wrapper(vi);
    // Every session has the engine's own error attributes.
    if (!wrapper.attributeIsAvailable(IVI_ATTR_PRIMARY_ERROR))
        return ::Ivi_ValidateSession(vi) == VI_SUCCESS ? HalfChangedBy::kEngine
                                                       : HalfChangedBy::kNone;
    if (!wrapper.attributeIsAvailable(kDriverConfigurationChange))
        return HalfChangedBy::kNone;
    ViBoolean driverHalfChanged = VI_FALSE;
    failed = wrapper.getAttributeViBoolean(VI_NULL, kDriverConfigurationChange, 0,
                                           &driverHalfChanged, 1);
    if (failed == IVI_ERROR_INVALID_SESSION_HANDLE)
        return HalfChangedBy::kEngine;
    if (failed < 0)
        return HalfChangedBy::kReadFailed;
    return driverHalfChanged != VI_FALSE ? HalfChangedBy::kDriver : HalfChangedBy::kNone;
}

HalfChangedBy halfChangedBy(ViSession vi, ViStatus& failed) noexcept {
    if (vi == 0)
        return HalfChangedBy::kNone;
    // The driver first: its own changes (an automatic setup, a reset) are
    // marked only there, and its answer brings its text.
    if (const HalfChangedBy driver = askDriver(vi, failed); driver != HalfChangedBy::kNone)
        return driver;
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
    ViStatus failed = VI_SUCCESS;
    return halfChangedBy(vi, failed) != HalfChangedBy::kNone;
}

void refuseIfLeftHalfChanged(ViSession vi) {
    ViStatus failed = VI_SUCCESS;
    const HalfChangedBy by = halfChangedBy(vi, failed);
    if (by == HalfChangedBy::kNone)
        return;
    if (by == HalfChangedBy::kReadFailed) {
        static constexpr qverr_ErrorSite readSite{"impexp/importexport/SessionChanges",
                                                  __LINE__, QV_COMPONENT_NAME,
                                                  "kDriverConfigurationChange"};
        qverr::raise(failed, &readSite);
    }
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
