// Status codes and message numbers of the generic scope driver, and the
// plug-in's rule for combining the statuses of a sequence of steps.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/errorCodes.h"

namespace tarvexcommon {

/// Answer of the configuration-list functions, a driver code of their own.
inline constexpr ViStatus kErrorConfigurationList = static_cast<ViStatus>(0xBFFA40B0);
/// A failed allocation.
inline constexpr ViStatus kErrorOutOfMemory = qverr::kErrorOutOfMemory;
/// An internal fault (also a failed message translation).
inline constexpr ViStatus kErrorInternal = qverr::kErrorInternal;

/// Names of a list hold different values.
inline constexpr ViStatus kErrorValuesDiffer = static_cast<ViStatus>(0xBFFA4028);
/// A channel index beyond the channel count.
inline constexpr ViStatus kErrorChannelIndex = static_cast<ViStatus>(0xBFFA0051);
/// A revision text longer than the caller's 256 bytes.
inline constexpr ViStatus kErrorRevisionTooLong = static_cast<ViStatus>(0xBFFA0059);
/// The simulation state cannot change after initialisation.
inline constexpr ViStatus kErrorSimulationChange = static_cast<ViStatus>(0xBFFA0062);
/// The error query's answer: the instrument's error queue is not read.
inline constexpr ViStatus kWarningErrorQueueNotRead = static_cast<ViStatus>(0x3FFC0104);

/// Message numbers of the plug-in's translator.
inline constexpr std::int32_t kMessageSimulationOff = 3089;
inline constexpr std::int32_t kMessageSimulationOn = 3090;
inline constexpr std::int32_t kMessageNullBuffer = 3092;
inline constexpr std::int32_t kMessageNullErrorCode = 3093;
inline constexpr std::int32_t kMessageNullErrorMessage = 3094;
inline constexpr std::int32_t kMessageErrorQueueNotRead = 3095;
inline constexpr std::int32_t kMessageNullInstrumentRevision = 3096;
inline constexpr std::int32_t kMessageNullDriverRevision = 3097;
inline constexpr std::int32_t kMessageNullChannelName = 3178;
inline constexpr std::int32_t kMessageNullIndexList = 3222;
inline constexpr std::int32_t kMessageNegativeBufferSize = 3223;
inline constexpr std::int32_t kMessageSelfTestPassed = 3098;
inline constexpr std::int32_t kMessageSelfTestFailed = 3099;
/// "Invalid list:" and "Name not found in the repeated capability", the two
/// lines of a bad channel list's error information.
inline constexpr std::int32_t kMessageInvalidList = 3227;
inline constexpr std::int32_t kMessageNameNotInCapability = 3225;

/// Steps run in order: the first error ends the sequence and is its result,
/// otherwise the first warning, else 0.
class StatusRule {
public:
    /// Takes a step's status; false once the sequence has failed.
    bool add(ViStatus status) noexcept {
        if (m_status < 0)
            return false;
        if (status < 0) {
            m_status = status;
            return false;
        }
        if (status > 0 && m_status == 0)
            m_status = status;
        return true;
    }
    bool failed() const noexcept { return m_status < 0; }
    ViStatus status() const noexcept { return m_status; }

private:
    ViStatus m_status = VI_SUCCESS;
};

/// Records the status as the session's error information (no elaboration,
/// an earlier error is kept) and returns it.
ViStatus recordError(ViSession vi, ViStatus status) noexcept;

/// The status of the exception in flight, for the catch of code that uses
/// standard containers: 0xBFFF003C for a failed allocation, else 0xBFFA4001.
ViStatus currentExceptionStatus() noexcept;

} // namespace tarvexcommon
