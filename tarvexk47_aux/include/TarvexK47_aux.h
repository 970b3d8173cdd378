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

/// Prepares the session for the functions below. Succeeds and does nothing
/// until the import/export sessions exist.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Initialize(ViSession vi);
/// Ends what TarvexK47_aux_Initialize prepared. Succeeds and does nothing
/// until the import/export sessions exist.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Close(ViSession vi);

/* The operations below are not available yet: each records 0xBFFA0011
   (function not supported) as the session's error information and returns
   it, without looking at its other arguments. */

/// Reads the attribute configuration document at filePath into the session.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ImportAttributeConfigurationFile(ViSession vi,
                                                                             ViConstString filePath);
/// Writes the session's attribute configuration document to filePath.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ExportAttributeConfigurationFile(ViSession vi,
                                                                             ViConstString filePath);
/// Reads sizeInBytes bytes of configuration text into the session.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ImportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViConstString configuration);
/// Writes the configuration document into the caller's buffer of sizeInBytes
/// bytes; size 0 answers the bytes needed.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ExportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViChar configuration[]);
/// Keeps the session's configuration in memory.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_SaveAttributes(ViSession vi);
/// Brings back the configuration kept by TarvexK47_aux_SaveAttributes.
TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_RestoreAttributes(ViSession vi);

#ifdef __cplusplus
}
#endif
