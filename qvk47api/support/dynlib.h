// Loading outside libraries by name. Failures go into the status record with
// the loader's own message in the payload.
#pragma once

#include <cstdint>

#include "support/status.h"

/// Loader flags every caller passes: immediate binding, global symbols.
inline constexpr int32_t qvdynlib_kImmediateGlobal = 258;

/// Loads `path` with the loader flags; null (and -52005) on failure. Does
/// nothing when the status already holds an error. The library stays loaded:
/// a later load of the same path with the same flags returns the same handle
/// without the loader. Refused (-52005) in a process forked while another
/// thread of its parent was inside the loader.
void* qvdynlib_load(const char* path, int32_t flags, qverr_Status* status);

/// Address of `name` in the library; null (and -52005) on failure. Does
/// nothing when the status already holds an error.
void* qvdynlib_getSymbol(void* handle, const char* name, qverr_Status* status);

/// The address of NAME in the running program and the libraries it loaded
/// globally, null when none has it, or in a process forked while another
/// thread of its parent was inside a load. A look-up is not counted as being
/// inside the loader: a child of a parent that looks names up loads.
void* qvdynlib_findInProgram(const char* name);

/// Nothing: the library stays loaded. Returns 0.
int qvdynlib_unload(void* handle);
