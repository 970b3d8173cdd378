/// Attribute configuration export/import of libtarvexk47_aux.
///
/// The driver plug-in libtarvexk47 is the only caller. Every function takes
/// the IVI session of a driver session and returns an IVI status; failures
/// are also recorded as the engine's error information.
#pragma once

#include "IviEngine.h"

#if defined(__GNUC__)
#define TARVEXK47_AUX_EXPORT __attribute__((visibility("default")))
#else
#define TARVEXK47_AUX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/// Builds the import/export session of vi from the session's language,
/// resource name, option settings and product code. A vi that has one keeps
/// it (and 0 is returned). Errors are recorded for session 0.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Initialize(ViSession vi);
/// Removes the import/export session of vi; an operation running on it
/// finishes first. Takes no engine lock. A vi without one gives 0xBFFA1190,
/// recorded for session 0.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Close(ViSession vi);

/* The operations below lock vi and run on its import/export session (none:
   0xBFFA1190). Errors are recorded for vi in the session's language, a
   failure to lock for session 0; no warning is returned. */

/// Reads the attribute configuration document at filePath (a regular file)
/// into the session: the whole document is read, checked and decoded first,
/// then every attribute the user set is reset (the plug-in's
/// TarvexK47_ResetAllAttributes) and the document's values are set. A refused
/// import leaves the configuration as it was, also when the driver refuses a
/// value (its error then names the entry).
TARVEXK47_AUX_EXPORT ViStatus
TarvexK47_aux_ImportAttributeConfigurationFile(ViSession vi, ViConstString filePath);
/// Writes the session's attribute configuration document to filePath.
TARVEXK47_AUX_EXPORT ViStatus
TarvexK47_aux_ExportAttributeConfigurationFile(ViSession vi, ViConstString filePath);
/// Reads sizeInBytes bytes of configuration text into the session, as the
/// import of a file does.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ImportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViConstString configuration);
/// Writes the configuration document into the caller's buffer of sizeInBytes
/// bytes; size 0 answers the bytes needed.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ExportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViChar configuration[]);
/// Keeps the session's configuration in memory.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_SaveAttributes(ViSession vi);
/// Brings back the configuration kept by TarvexK47_aux_SaveAttributes, over
/// the current one (nothing reset first); all or nothing, as an import.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_RestoreAttributes(ViSession vi);

#ifdef __cplusplus
}
#endif
