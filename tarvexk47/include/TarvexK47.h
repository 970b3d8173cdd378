/// IVI-C entry points of libtarvexk47.
#pragma once

#include "IviEngine.h"
#include "TarvexK47Attributes.h"

#if defined(__GNUC__)
#define TARVEXK47_EXPORT __attribute__((visibility("default")))
#else
#define TARVEXK47_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- errors and error language --------------------------------------------

   Texts are in the session's language when a session is given (DriverSetup
   Language), else in the global language. A size 0 buffer query answers the
   size needed, terminator included. */

/// The language of texts without a session (0 English, 1 French, 2 German,
/// 3 Japanese, 4 Korean, 5 ChineseS; other values read as English).
TARVEXK47_EXPORT ViInt32 TarvexK47_getGlobalLanguage(void);
/// Stores the global language as given.
TARVEXK47_EXPORT void TarvexK47_setGlobalLanguage(ViInt32 language);

/// Reads the session's error (primary, secondary, elaboration) as one
/// description of at most 1023 characters and clears it; the primary code goes
/// to code (may be null). bufferSize 0: the size needed, the error stays.
/// A smaller buffer gets the beginning and the size needed. Null description
/// with a non-zero size: 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_GetError(ViSession vi, ViStatus* code, ViInt32 bufferSize,
                                             ViChar description[]);
/// TarvexK47_GetError in the graphical environment's language.
TARVEXK47_EXPORT ViStatus TarvexK47_GxGetError(ViSession vi, ViStatus* code, ViInt32 bufferSize,
                                               ViChar description[]);
TARVEXK47_EXPORT ViStatus TarvexK47_ClearError(ViSession vi);
/// The engine's error information as it is (elaboration: 256 bytes).
TARVEXK47_EXPORT ViStatus TarvexK47_GetErrorInfo(ViSession vi, ViStatus* primaryError,
                                                 ViStatus* secondaryError,
                                                 ViChar elaboration[]);
TARVEXK47_EXPORT ViStatus TarvexK47_ClearErrorInfo(ViSession vi);

/// The message of a status code, at most 255 characters into message (256
/// bytes; may be null).
TARVEXK47_EXPORT ViStatus TarvexK47_error_message(ViSession vi, ViStatus statusCode,
                                                  ViChar message[]);
/// The message of a status code: 0, the size needed, or a negative status.
/// language is used when vi is 0.
TARVEXK47_EXPORT ViStatus TarvexK47_GetErrorMessageWithLanguage(ViSession vi,
                                                                ViStatus statusCode,
                                                                ViInt32 bufferSize,
                                                                ViChar buffer[],
                                                                ViInt32 language);
TARVEXK47_EXPORT ViStatus TarvexK47_GetErrorMessage(ViSession vi, ViStatus statusCode,
                                                    ViInt32 bufferSize, ViChar buffer[]);
TARVEXK47_EXPORT ViStatus TarvexK47_GxGetErrorMessage(ViSession vi, ViStatus statusCode,
                                                      ViInt32 bufferSize, ViChar buffer[]);
/// The message of a status code in the session language, at most
/// bufferSize - 1 characters; a null buffer is 0xBFFA4001.
TARVEXK47_EXPORT ViStatus TarvexK47_GetElaborationString(ViSession vi, ViStatus statusCode,
                                                         ViInt32 bufferSize, ViChar buffer[]);
/// A report of the code for a user, with errorSource (may be null) and the
/// session's error description, at most 641 characters into errorDescription
/// (642 bytes); code 0 gives "" and 0, a null description 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_errorHandler(ViSession vi, ViStatus errorCode,
                                                 ViConstString errorSource,
                                                 ViChar errorDescription[]);

/* ---- device queries without a session ------------------------------------

   A failure is also recorded as the process's error information (session 0).
   reserved must be null or empty, else 0xBFFA000F (the text names the
   argument). */

/// ready = 16 when the device (a resource or logical name) is found in the
/// system configuration, 0 after a failure. A null ready: 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_IsDeviceReady(ViRsrc resourceName, ViConstString reserved,
                                                  ViBoolean* ready);
/// TarvexK47_IsDeviceReady; a failure is also described in errorMessage in
/// the graphical environment's language.
TARVEXK47_EXPORT ViStatus TarvexK47_GxIsDeviceReady(ViRsrc resourceName, ViConstString reserved,
                                                    ViBoolean* ready, ViInt32 errorMessageSize,
                                                    ViChar errorMessage[]);
/// isReserved = VI_TRUE when a session of any process has the device open;
/// a failure is also described in errorMessage as above.
TARVEXK47_EXPORT ViStatus TarvexK47_GxIsDeviceReserved(ViRsrc resourceName,
                                                       ViConstString reserved,
                                                       ViBoolean* isReserved,
                                                       ViInt32 errorMessageSize,
                                                       ViChar errorMessage[]);
/// The device's open sessions as a JSON document into buffer, with its
/// terminator; requiredSize receives the document's length in characters.
/// bufferSize 0 only reports the length; a buffer shorter than the length + 1
/// gets nothing and 0xBFFA0056. Null arguments or a negative size: 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_GetOpenSessionsInformation(ViRsrc resourceName,
                                                               ViChar buffer[],
                                                               ViInt64 bufferSize,
                                                               ViUInt64* requiredSize);

/* ---- session initialisation and close ---- */

/// Opens a driver session on resourceName (a device name or a logical name)
/// with the option string ("Simulate=1,DriverSetup=Model:K47" and the like).
/// *newVi receives the session, 0 on failure; a null newVi is 0xBFFA000F.
/// DriverSetup holds Tag:Value entries separated by ';'. The tags: Language
/// (en, fr, de, jp), Model (K47, K48, K49), BoardType (PXIe, or PXI), QVBitfile
/// (a bitfile name of up to 255 characters; Bitfile is refused), Noise
/// (percent, a decimal number), MemorySize (bytes, 0 to 2^63 - 1),
/// AutoCloseBehavior (Never, SameProcess, AnyProcess), Priority (32-bit
/// signed), Token0 to Token3 (32-bit unsigned), ParentSession (-1: none),
/// ParentResource ('|' for ','), Accessory, AccModel and AccBoardType. Tags are
/// case-sensitive except Language, Bitfile and QVBitfile; a tag the driver does
/// not read is ignored without an error. An entry without a tag or a value, or
/// a value its tag does not take, is 0xBFFA004C. A simulated session does not
/// read Priority, Token0 to Token3, ParentSession and AutoCloseBehavior: a bad
/// value of these is found only when a device session is opened with it.
TARVEXK47_EXPORT ViStatus TarvexK47_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                    ViBoolean resetDevice,
                                                    ViConstString optionString, ViSession* newVi);
/// TarvexK47_InitWithOptions in the graphical environment's language; a
/// non-zero result also fills errorMessage (the caller's, errorMessageSize).
TARVEXK47_EXPORT ViStatus TarvexK47_GxInitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                      ViBoolean resetDevice,
                                                      ViConstString optionString,
                                                      ViSession* newVi, ViInt32 errorMessageSize,
                                                      ViChar errorMessage[]);
/// Opens a calibration session. This family has no external calibration:
/// 0xBFFA0011, recorded for the process (session 0), and no session is left.
TARVEXK47_EXPORT ViStatus TarvexK47_CalStart(ViRsrc resourceName, ViConstString password,
                                             ViSession* newVi);
TARVEXK47_EXPORT ViStatus TarvexK47_GxCalStart(ViRsrc resourceName, ViConstString password,
                                               ViSession* newVi, ViInt32 errorMessageSize,
                                               ViChar errorMessage[]);
/// The engine's initialisation step: builds the bitfile path and opens the
/// device through the session object (1100111; null: 0xBFFA1190).
TARVEXK47_EXPORT ViStatus TarvexK47_IviInit(ViRsrc resourceName, ViBoolean idQuery,
                                            ViBoolean resetDevice, ViSession vi);
/// TarvexK47_IviInit with the caller's bitfile path; takes no lock.
TARVEXK47_EXPORT ViStatus TarvexK47_IviInitWithExtensions(ViRsrc resourceName, ViBoolean idQuery,
                                                          ViBoolean resetDevice, ViSession vi,
                                                          ViConstString bitfilePath);
/// The function the session table calls to close a session automatically.
TARVEXK47_EXPORT ViStatus TarvexK47_SetCloseFunctionPointer(ViStatus (*closeFunction)(ViSession));
/// Closes the session: device session, session objects, table record and
/// the IVI session, whatever fails on the way (the first error is returned).
TARVEXK47_EXPORT ViStatus TarvexK47_close(ViSession vi);
TARVEXK47_EXPORT ViStatus TarvexK47_GxClose(ViSession vi, ViInt32 errorMessageSize,
                                            ViChar errorMessage[]);
/// Closes the device session and deletes the session object; the IVI
/// session stays. Takes no lock.
TARVEXK47_EXPORT ViStatus TarvexK47_IviClose(ViSession vi);
/// Ends a calibration session (0xBFFA0011 for this family); the session is
/// gone afterwards.
TARVEXK47_EXPORT ViStatus TarvexK47_CalEnd(ViSession vi, ViInt32 action);
/// The session is no longer closed when its parent session closes.
TARVEXK47_EXPORT ViStatus TarvexK47_DisableParentSessionAutoClose(ViSession vi);

/* ---- inherent utilities: the IVI engine's own, for this driver's sessions ---- */

/// Ivi_LockSession with the same arguments.
TARVEXK47_EXPORT ViStatus TarvexK47_LockSession(ViSession vi, ViBoolean* callerHasLock);
/// Ivi_UnlockSession with the same arguments.
TARVEXK47_EXPORT ViStatus TarvexK47_UnlockSession(ViSession vi, ViBoolean* callerHasLock);
/// Under the lock: TarvexK47_reset, then the engine's default set-up.
TARVEXK47_EXPORT ViStatus TarvexK47_ResetWithDefaults(ViSession vi);
/// The next interchange warning into buffer (the caller's); bufferSize 0
/// answers the size needed. A null buffer with another size: 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize,
                                                              ViChar buffer[]);
TARVEXK47_EXPORT ViStatus TarvexK47_ResetInterchangeCheck(ViSession vi);
TARVEXK47_EXPORT ViStatus TarvexK47_ClearInterchangeWarnings(ViSession vi);
/// Under the lock, the next coercion record into buffer (the caller's);
/// bufferSize 0 answers the size needed. A null buffer with another size:
/// 0xBFFA000F.
TARVEXK47_EXPORT ViStatus TarvexK47_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize,
                                                          ViChar buffer[]);
TARVEXK47_EXPORT ViStatus TarvexK47_InvalidateAllAttributes(ViSession vi);

#ifdef __cplusplus
}
#endif

#include "TarvexK47SessionFunctions.h"
#include "TarvexK47Gx.h"
