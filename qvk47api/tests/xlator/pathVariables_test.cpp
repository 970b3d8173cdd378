// Path variables and their expansion in translator settings.
#include <string>

#include <gtest/gtest.h>

#include "support/htl.h"
#include "support/xlator/pathVariables.h"
#include "xlatorTestUtil.h"

namespace {

using xlatortest::ScopedEnv;
using xlatortest::Status;

// Returns whatever `out` holds even when the call failed, so the tests can see that a refused path
// leaves an empty string.
std::string expand(const char* path, Status& status) {
    qvhtl::BasicString<char> out;
    qvxlator_expandPath(path, out, status.get());
    return out.c_str();
}

// Requires status 0 for unlisted names too: an unknown variable is an empty value, not an error.
std::string variable(const char* name) {
    Status status;
    qvhtl::BasicString<char> value;
    qvxlator_lookupVariable(name, value, status.get());
    EXPECT_EQ(status.code(), 0);
    return value.c_str();
}

TEST(PathVariables, ExpandsEveryReferenceOnce) {
    ScopedEnv tmp("TMPDIR", "/scratch");
    // The expected text comes from the lookup itself, as this directory is not fixed by the test.
    const std::string shared = variable("_qvShared32Dir");
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"$_tempDir/x", "/scratch/x"},
        {"$other/x", "/x"},
        {"/plain/path", "/plain/path"},
        {"", ""},
        {"$_qvShared32Dir/errors", shared + "/errors"},
        {"a/$_tempDir/b/$_tempDir/c", "a//scratch/b//scratch/c"},
        {"$/x", "/x"},
    };
    for (const auto& c : cases) {
        Status status;
        EXPECT_EQ(expand(c.path, status), c.expected) << c.path;
        EXPECT_EQ(status.code(), 0) << c.path;
    }
}

TEST(PathVariables, ValueHoldingADollarIsNotExpandedAgain) {
    // Re-scanning substituted text would expand this value without end.
    ScopedEnv tmp("TMPDIR", "/t/$_tempDir");
    Status status;
    EXPECT_EQ(expand("$_tempDir/x", status), "/t/$_tempDir/x");
    EXPECT_EQ(status.code(), 0);
}

TEST(PathVariables, RefusesAVariableWithoutSlash) {
    // In the third path the first reference ends at a slash and could be expanded, but "$y" runs
    // to the end, so the whole path is refused and nothing half expanded comes back.
    for (const char* path : {"$_tempDir", "/a/$_tempDir", "$_tempDir/x$y"}) {
        Status status;
        EXPECT_EQ(expand(path, status), "") << path;
        EXPECT_EQ(status.code(), -52005) << path;
        auto payload = status.payload();
        ASSERT_TRUE(payload.HasMember("qvxlator_debug")) << status.json();
        EXPECT_STREQ(payload["qvxlator_debug"]["qvxlatordll"].GetString(),
                     "plugin dll path invalid");
        // The payload carries the path as given, before any expansion.
        EXPECT_STREQ(payload["qvxlator_debug"]["dllPath"].GetString(), path);
    }
}

TEST(PathVariables, LooksUpTheListedNamesOnly) {
    // With null for TMPDIR the lookup falls back to "/tmp".
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(variable("_tempDir"), "/tmp");
    EXPECT_EQ(variable("_commonAppDataDir"), "/var/local/quorv");
    EXPECT_EQ(variable("_qvSharedDir"), variable("_qvShared32Dir"));
    EXPECT_FALSE(variable("_multiarchlibdir").empty());
    // Names are compared with case: "_TempDir" counts as unlisted, just like "other".
    EXPECT_EQ(variable("_TempDir"), "");
    EXPECT_EQ(variable("other"), "");
}

} // namespace
