// Opening and closing of driver sessions: the bodies behind the exported
// initialisation, calibration and close functions.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/status.h"

namespace tarvexcommon {
class cTarvexBasicImpl;
}

namespace tarvexk47 {

/// Creates the IVI session, records a real device's session in the
/// cross-process table, builds the session objects, opens the device and sets
/// the identity attributes. LANGUAGE is in-out (the session's language comes
/// back); INTERNAL marks the calibration and accessory sessions (never closed
/// automatically, no remote server). Every failure disposes of the session:
/// *newVi is then 0.
ViStatus initSession(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     ViConstString optionString, ViSession* newVi, std::int32_t& language,
                     bool internal) noexcept;

/// The calibration start: an internal session whose calibration start runs
/// at once; on failure the session is closed and *newVi is 0.
ViStatus openInternalSession(ViRsrc resourceName, ViConstString password, ViSession* newVi,
                             std::int32_t language) noexcept;

/// A failure of the session table (its state files, its lock, a record) in
/// the IVI form, its description in LANGUAGE (for a state file: the path and
/// the errno) as VI's error information; returns the code. Session 0's
/// replaces what an earlier call left there.
ViStatus reportTableFailure(ViSession vi, qverr_Status* status, std::int32_t language) noexcept;

/// VI's error information, its whole text, becomes the process's (session
/// 0's), replacing what was there; CODE when VI holds none and CODE is an
/// error. For a session about to be disposed, whose caller asks once the
/// handle is gone.
void handErrorToProcess(ViSession vi, ViStatus code) noexcept;

/// The session object in 1100111, read without the session lock: the read's
/// status; a null object is 0xBFFA1190 (recorded).
ViStatus sessionObjectOf(ViSession vi, tarvexcommon::cTarvexBasicImpl*& object) noexcept;

/// The result of a graphical-environment entry point: a non-zero status
/// fills the caller's message from the process's error information and
/// becomes the code found there; the status itself when none is left.
ViStatus gxResult(ViStatus status, ViInt32 errorMessageSize, ViChar errorMessage[],
                  std::int32_t language) noexcept;

/// Opens the accessory named by the scope's DriverSetup as an internal
/// session, checks its model, prepares the scope's inputs for it and links
/// the two sessions. On failure no accessory session is left open.
ViStatus openAccessorySession(ViSession scopeVi, ViConstString accessoryResource) noexcept;

/// Closes the scope's accessory session and clears the scope's link to it.
ViStatus closeLinkedSession(ViSession scopeVi) noexcept;

/// The close function handed to the session table for automatic close.
using CloseFunction = ViStatus (*)(ViSession vi);
CloseFunction closeFunction() noexcept;

} // namespace tarvexk47
