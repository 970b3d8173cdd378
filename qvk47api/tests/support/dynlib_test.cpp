/*
 * Checks that loading a shared library, looking up a symbol and unloading work through a status
 * record, and that failures leave code -52005 with a JSON payload naming what was sought and what
 * the loader said. A record already holding a negative code stops loading and lookup, while a
 * positive one does not.
 */
#include "helpers/TestPaths.h"
#include <gtest/gtest.h>

#include <string>

#include "support/dynlib.h"
#include "support/json.h"

#include "helpers/StatusRecord.h"

namespace {

const std::string kStandIn = std::string(QV_TEST_PLATFORM_LIB_DIR) + "/libqvrelocations.so.0";

using Status = testing_status::Record;
using testing_status::member;

} // namespace

TEST(DynamicLoading, MissingLibraryNamesThePathAndTheLoaderMessage) {
    Status status;
    const char* path = "/nonexistent/libqvmissing.so.3";
    EXPECT_EQ(qvdynlib_load(path, qvdynlib_kImmediateGlobal, &status.s), nullptr);
    EXPECT_EQ(status.s.code, -52005);
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "debug"), "failed to qvdynlib_load library");
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "path"), path);
    EXPECT_EQ(member(status.s, "internal_error", "api"), "dlerror");
    std::string message = member(status.s, "internal_error", "string");
    // The wording belongs to the system loader, so only the library name is looked for.
    EXPECT_NE(message.find("libqvmissing.so.3"), std::string::npos) << message;

    std::string json = status.s.json;
    EXPECT_EQ(json.find("{\"error_constant\":\"qvapalerr_invalidParameter\",\"file\":\"qvdynlib/dynload\""),
              0u)
        << json;
    // The payload starts with the error constant and file, and the library's own details come
    // before the loader's message.
    EXPECT_LT(json.find("\"qvdynlib_debug\""), json.find("\"internal_error\""));
}

TEST(DynamicLoading, MissingSymbolNamesTheSymbol) {
    Status status;
    void* library = qvdynlib_load(kStandIn.c_str(), qvdynlib_kImmediateGlobal, &status.s);
    ASSERT_NE(library, nullptr) << status.s.json;
    // A lookup that succeeds leaves the code at 0, so the same record can serve the failing lookup
    // next.
    EXPECT_NE(qvdynlib_getSymbol(library, "get_relocated_dir", &status.s), nullptr);
    EXPECT_EQ(status.s.code, 0);

    EXPECT_EQ(qvdynlib_getSymbol(library, "qv_no_such_symbol", &status.s), nullptr);
    EXPECT_EQ(status.s.code, -52005);
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "debug"), "failed to get symbol");
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "qvdynlib_symbol"), "qv_no_such_symbol");
    EXPECT_NE(member(status.s, "internal_error", "string").find("qv_no_such_symbol"),
              std::string::npos);
    EXPECT_EQ(qvdynlib_unload(library), 0);
}

TEST(DynamicLoading, AnEarlierErrorStopsLoadingAndLookup) {
    Status status;
    qverr_Status_setCode(&status.s, -52000);
    // This library exists and loads in the test above, so the null result comes from the earlier
    // error alone. The null handle below can be passed for the same reason.
    EXPECT_EQ(qvdynlib_load(kStandIn.c_str(), qvdynlib_kImmediateGlobal, &status.s), nullptr);
    EXPECT_EQ(qvdynlib_getSymbol(nullptr, "get_relocated_dir", &status.s), nullptr);
    EXPECT_EQ(status.s.code, -52000);
}

TEST(DynamicLoading, AFailureReplacesAWarning) {
    Status status;
    // 4 is a warning: the load is still attempted, and its failure overwrites the code.
    qverr_Status_setCode(&status.s, 4);
    EXPECT_EQ(qvdynlib_load("/nonexistent/lib.so", qvdynlib_kImmediateGlobal, &status.s), nullptr);
    EXPECT_EQ(status.s.code, -52005);
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "path"), "/nonexistent/lib.so");
}
