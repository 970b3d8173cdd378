// The status check after a device request: platform status to exception.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "hardware/throwIfApalStatusFailed.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "support/exception.h"

using nQVAPALS100::tStatus;
using qvK47API::throwIfApalStatusFailed;

namespace {

// Checks how a driver status is carried into the library's own status record and, from there, into
// an exception. The tests build a driver status with a known site, merge or throw it, and read the
// resulting JSON payload back by key. Negative codes are errors, positive ones warnings and 0 is
// success, and an error already recorded must survive later ones. The key lookup first asks
// whether the payload is valid, so a record without a payload counts as having no key.
bool has(const testing_payload::Payload& payload, const char* key) {
    return payload.valid && payload.doc.HasMember(key);
}

tStatus driverStatus(int64_t code) {
    tStatus status;
    status.setCode(code, "qvk47api", "qvgarnelk_codegen/tInterfaceProxy_garnel", 96);
    return status;
}

} // namespace

TEST(MergeApalStatus, CopiesCodeAndSiteOfAFullRecord) {
    tStatus apal = driverStatus(-52006);
    testing_status::Record status;
    qvapal_mergeIntoStatus(apal, &status);
    EXPECT_EQ(status.s.code, -52006);
    testing_payload::Payload payload(status.s);
    ASSERT_TRUE(payload.valid) << status.text();
    EXPECT_EQ(payload.member("file"), "qvgarnelk_codegen/tInterfaceProxy_garnel");
    EXPECT_EQ(payload.member("line"), "96");
    EXPECT_EQ(payload.member("component"), "qvk47api");
}

TEST(MergeApalStatus, LeavesOutEmptySiteTextsAndTakesOnlyTheCodeOfAShortRecord) {
    tStatus anonymous;
    // Only the code is set, so the status has no file or component text to copy. The line number
    // is still written, as it has no empty form.
    anonymous.code = -52005;
    testing_status::Record status;
    qvapal_mergeIntoStatus(anonymous, &status);
    testing_payload::Payload payload(status.s);
    EXPECT_EQ(status.s.code, -52005);
    EXPECT_FALSE(has(payload, "file"));
    EXPECT_FALSE(has(payload, "component"));
    EXPECT_TRUE(has(payload, "line"));

    tStatus shortRecord = driverStatus(-52002);
    // The size field tells how much of the record is filled in. With 16 the site fields count as
    // absent, although driverStatus() has set them, and the code alone is taken over.
    shortRecord.size = 16;
    testing_status::Record codeOnly;
    qvapal_mergeIntoStatus(shortRecord, &codeOnly);
    EXPECT_EQ(codeOnly.s.code, -52002);
    EXPECT_FALSE(has(testing_payload::Payload(codeOnly.s), "file"));
}

TEST(MergeApalStatus, ChangesNothingForSuccessAndKeepsAnEarlierError) {
    tStatus success;
    testing_status::Record status;
    qvapal_mergeIntoStatus(success, &status);
    EXPECT_EQ(status.s.code, 0);
    // Success must not create a payload, so the pointer stays null.
    EXPECT_EQ(status.s.json, nullptr);

    // The first error wins: -1 stays although -52006 is merged after it.
    qverr_Status_setCode(&status.s, -1);
    tStatus later = driverStatus(-52006);
    qvapal_mergeIntoStatus(later, &status);
    EXPECT_EQ(status.s.code, -1);
}

TEST(ThrowIfApalStatusFailed, ThrowsAnErrorWithItsSiteAndLetsSuccessAndWarningsPass) {
    tStatus success;
    EXPECT_NO_THROW(throwIfApalStatusFailed(success));
    // A positive code is a warning and must not interrupt the caller.
    tStatus warning = driverStatus(4);
    EXPECT_NO_THROW(throwIfApalStatusFailed(warning));

    tStatus failed = driverStatus(-52007);
    try {
        throwIfApalStatusFailed(failed);
        // Reached only if the call above returns, which would otherwise let the test pass without
        // checking anything.
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52007);
        testing_payload::Payload payload(e.status);
        EXPECT_EQ(payload.member("file"), "qvgarnelk_codegen/tInterfaceProxy_garnel");
        EXPECT_EQ(payload.member("line"), "96");
        EXPECT_EQ(payload.member("component"), "qvk47api");
    }
}

TEST(ThrowIfApalStatusFailed, NeverThrowsWhileAnotherExceptionPropagates) {
    struct CheckOnTheWayOut {
        tStatus status = driverStatus(-52003);
        // Runs while the runtime_error below unwinds the stack. A second exception leaving this
        // destructor would end the process through std::terminate, so the check has to stay silent
        // although the status holds an error.
        ~CheckOnTheWayOut() { throwIfApalStatusFailed(status); }
    };
    try {
        CheckOnTheWayOut guard;
        throw std::runtime_error("first failure");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first failure");
    }
}
