// Path variables of the translator settings ("$_qvShared32Dir/errors").
#pragma once

#include "support/htl.h"
#include "support/status.h"

/// The value of a path variable ("_qvShared32Dir", "_multiarchlibdir",
/// "_qvSharedDir", "_commonAppDataDir", "_tempDir"); false and the empty text
/// for any other name.
bool qvxlator_lookupVariable(const char* name, qvhtl::BasicString<char>& value,
                             qverr_Status* status);

/// Replaces every "$name" up to the next '/' by the variable's value, in one
/// pass from left to right: substituted values are not scanned again. A '$'
/// without a following '/' is -52005.
void qvxlator_expandPath(const char* path, qvhtl::BasicString<char>& output, qverr_Status* status);
