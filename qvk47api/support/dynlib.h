// Loading outside libraries by name. Failures go into the status record with
// the loader's own message in the payload.
#pragma once

#include <cstdint>

#include "support/status.h"

/// Loader flags every caller passes: immediate binding, global symbols.
inline constexpr int32_t qvdynlib_kImmediateGlobal = 258;

/// Loads `path` with the loader flags; null (and -52005) on failure. Does
/// nothing when the status already holds an error.
void* qvdynlib_load(const char* path, int32_t flags, qverr_Status* status);

/// Address of `name` in the library; null (and -52005) on failure. Does
/// nothing when the status already holds an error.
void* qvdynlib_getSymbol(void* handle, const char* name, qverr_Status* status);

/// Closes the library; returns the loader's result.
int qvdynlib_unload(void* handle);
