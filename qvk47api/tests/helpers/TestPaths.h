#pragma once

// Folders the tests need, found at run time from the test binary's location
// (the build folder holding CMakeCache.txt), so that no absolute path of the
// checkout or build folder ends up in a compile command.
namespace qvtest {

/// The build folder of the running test binary (holds CMakeCache.txt).
const char* binaryDir();
/// The checkout the build folder was configured from.
const char* sourceDir();
/// Where the platform stand-ins are built (binaryDir() + "/platform/lib").
const char* platformLibDir();

} // namespace qvtest

// Kept for the existing tests: each expands to a call, not to a literal.
#define QV_TEST_BINARY_DIR (::qvtest::binaryDir())
#define QV_TEST_SOURCE_DIR (::qvtest::sourceDir())
#define QV_TEST_PLATFORM_LIB_DIR (::qvtest::platformLibDir())
