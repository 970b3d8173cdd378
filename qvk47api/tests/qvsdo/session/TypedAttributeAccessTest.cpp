/*
 * Reads and writes attributes of a simulated K48 session by numeric identifier, where the C++ type
 * of the argument decides which typed access is made. A type, channel or option that does not fit
 * must be refused with a payload naming what was asked, and the output must keep its value. Other
 * tests follow the read options, 0 for the coerced value, 1 for the desired one and 2 for the
 * default. The last one shows how access moves the state machine: a write drops it to 1, and a
 * coerced read verifies and brings it to 2.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "family/FamilySession.h"
#include "helpers/PayloadJson.h"
#include "qvK47ProductIds.h"
#include "qvsdo/ScopeAttributeFixture.h"
#include "support/errorCodes.h"

namespace {

using testing_family::FamilySession;
using testing_payload::catchStatus;
using testing_payload::Payload;

constexpr int32_t kBinarySampleWidth = 1150005; // int, session-wide
constexpr int32_t kTypedNumberOfRecords = 1150001;   // int64, session-wide
constexpr int32_t kTypedStartTriggerSource = 1150053;
constexpr int32_t kTypedVerticalRange = 1250001;    // double, per channel
constexpr int32_t kVerticalCoupling = 1250003; // enumeration (1 DC, 0 AC), per channel
constexpr int32_t kTypedChannelEnabled = 1250005;   // bool, per channel
constexpr int32_t kInternal8790 = 8790; // unsigned 64-bit, read-only: the Synx sample clock rate

// The payload holds this text, not its value. It adds up to 0x80000000 + 0x3FFA0000 + 0x14 =
// 0xBFFA0014.
constexpr const char* kReadMismatch = "(((-2147483647L-1) + 0x3FFA0000L) + 0x14)";

struct K48 : FamilySession {
    K48() : FamilySession(testing_family::kChannels, nullptr, 7, QVK47_PRODUCT_ID_K48) {}
    qvsdo::ScopeSession& s() { return *session; }
    int32_t state() { return machine().getState(); }
};

TEST(TypedAttributeAccess, RefusalsNameWhatWasAskedAndLeaveTheOutputAlone) {
    struct Case {
        const char* what;
        // The pointer is used by the reads as Double; writes and reads of another type ignore it.
        std::function<void(qvsdo::ScopeSession&, double*)> call;
        int32_t code;
        std::string constant;
        std::vector<std::string> usages; // "usage=value"
    };
    const std::string id = "kUsageTypeAttributeIdentifier=";
    const std::string channel = "kUsageTypeChannelName=";
    // Reads and writes of the wrong type share one code but carry different constants. The usages
    // name the identifier and add the channel when one was given; null and "" add nothing, and a
    // bad option names neither. Option 3 on identifier 4242 reports the attribute as not found, so
    // the lookup comes before the option check.
    const Case cases[] = {
        {"session-wide Int32 read as Double",
         [](auto& s, double* out) { s.getAttribute(kBinarySampleWidth, nullptr, out); },
         qverr::kErrorTypeMismatch,
         kReadMismatch,
         {id + "1150005"}},
        {"channel Int32 (enumerated) read as Double",
         [](auto& s, double* out) { s.getAttribute(kVerticalCoupling, "1", out); },
         qverr::kErrorTypeMismatch,
         kReadMismatch,
         {id + "1250003", channel + "1"}},
        {"desired read as Double",
         [](auto& s, double* out) { s.getAttributeWithOptions(kVerticalCoupling, "0", 1, out); },
         qverr::kErrorTypeMismatch,
         kReadMismatch,
         {id + "1250003", channel + "0"}},
        {"Int32 written as Double",
         [](auto& s, double*) { s.setAttribute(kBinarySampleWidth, "", 16.0); },
         qverr::kErrorTypeMismatch,
         "errorWrongAttributeType",
         {id + "1150005"}},
        {"channel Double written as Int32",
         [](auto& s, double*) { s.setAttribute(kTypedVerticalRange, "1", 4); },
         qverr::kErrorTypeMismatch,
         "errorWrongAttributeType",
         {id + "1250001", channel + "1"}},
        {"Int32 read as UIntPtr",
         [](auto& s, double*) {
             // A read through the unsigned 64-bit call needs an output of that type, so the case
             // brings its own.
             uint64_t v = 0;
             s.getAttributeUIntPtr(kBinarySampleWidth, nullptr, &v);
         },
         qverr::kErrorTypeMismatch,
         kReadMismatch,
         {id + "1150005"}},
        {"enumerated default read as Int32",
         [](auto& s, double*) {
             int v = 0;
             // Option 2 refuses Int32 for an enumeration, although options 0 and 1 accept it, as
             // the next test shows.
             s.getAttributeWithOptions(kVerticalCoupling, "0", 2, &v);
         },
         qverr::kErrorTypeMismatch,
         kReadMismatch,
         {id + "1250003", channel + "0"}},
        {"option 3 on an existing attribute",
         [](auto& s, double* out) { s.getAttributeWithOptions(kTypedVerticalRange, "0", 3, out); },
         qverr::kErrorBadSelector,
         "(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)",
         {}},
        {"option 3 on a missing attribute",
         [](auto& s, double* out) { s.getAttributeWithOptions(4242, "0", 3, out); },
         qverr::kErrorAttributeNotFound,
         "errorAttributeNotFound",
         {id + "4242", channel + "0"}},
        {"option -1",
         [](auto& s, double* out) { s.getAttributeWithOptions(kTypedVerticalRange, "0", -1, out); },
         qverr::kErrorBadSelector,
         "(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)",
         {}},
        {"a channel the device lacks",
         [](auto& s, double* out) { s.getAttribute(kTypedVerticalRange, "2", out); },
         qverr::kErrorAttributeNotFound,
         "errorAttributeNotFound",
         {id + "1250001", channel + "2"}},
        {"a read-only attribute written",
         [](auto& s, double*) { s.setAttribute(kInternal8790, nullptr, 5ul); },
         qverr::kErrorAttributeReadOnly,
         "errorCode",
         {id + "8790"}},
    };
    // One session serves both passes, because a new one would have no type checks left over from
    // the first pass.
    K48 k;
    // The second pass finds the type checks already made and must answer the same.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(pass);
            // An unlikely value, so that a refused read that still wrote its output would be
            // noticed.
            double out = -7.25;
            const auto [code, json] = catchStatus([&] { c.call(k.s(), &out); });
            EXPECT_EQ(code, c.code);
            const Payload payload(json.c_str());
            EXPECT_EQ(payload.member("error_constant"), c.constant);
            EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
            EXPECT_EQ(scope_fixture::usages(json), c.usages);
            EXPECT_EQ(out, -7.25);
            // Every failure leaves the session mutex free.
            ASSERT_FALSE(k.s().getMutex().heldByThisThread());
            // Ownership is asked before this line because the mutex is recursive: try_lock would
            // succeed on a hold left by this same thread.
            ASSERT_TRUE(k.s().getMutex().try_lock());
            k.s().getMutex().unlock();
        }
}

TEST(TypedAttributeAccess, ReadOptionsGiveCoercedDesiredAndDefault) {
    K48 k;
    // 3 V is not a range of the front end: the next one up, 4 V, is used.
    k.s().setAttribute(kTypedVerticalRange, "0", 3.0);
    double coerced = 0, desired = 0, byDefault = 0;
    // The desired value is read first. A coerced read would verify the session, and the check for
    // state 1 would no longer say anything about option 1.
    k.s().getAttributeWithOptions(kTypedVerticalRange, "0", 1, &desired);
    EXPECT_EQ(k.state(), 1); // the desired read resolves nothing
    k.s().getAttributeWithOptions(kTypedVerticalRange, "0", 0, &coerced);
    k.s().getAttributeWithOptions(kTypedVerticalRange, "0", 2, &byDefault);
    EXPECT_EQ(desired, 3.0);
    EXPECT_EQ(coerced, 4.0);
    EXPECT_EQ(byDefault, k.caps->getDefaultVerticalRange());

    // An enumeration reads and writes as Int32 with options 0 and 1.
    int coupling = -1, couplingDesired = -1;
    k.s().getAttribute(kVerticalCoupling, "1", &coupling);
    // Untouched, the coupling reads as 1, which is DC; the write below changes it to 0, AC, so
    // both reads after it must differ from this one.
    EXPECT_EQ(coupling, 1);
    k.s().setAttribute(kVerticalCoupling, "1", 0);
    k.s().getAttributeWithOptions(kVerticalCoupling, "1", 1, &couplingDesired);
    k.s().getAttributeWithOptions(kVerticalCoupling, "1", 0, &coupling);
    EXPECT_EQ(couplingDesired, 0);
    EXPECT_EQ(coupling, 0);
}

TEST(TypedAttributeAccess, NullAndEmptyChannelAddressTheSameSessionWideAttribute) {
    K48 k;
    long records = 0;
    // The suffix matters: the literal's type selects the access, and a plain 3 would be an Int32
    // write to a 64-bit attribute. The value is written through null and read through "", then the
    // other way round.
    k.s().setAttribute(kTypedNumberOfRecords, nullptr, 3L);
    k.s().getAttributeWithOptions(kTypedNumberOfRecords, "", 1, &records);
    EXPECT_EQ(records, 3);
    k.s().setAttribute(kTypedNumberOfRecords, "", 5L);
    k.s().getAttribute(kTypedNumberOfRecords, nullptr, &records);
    EXPECT_EQ(records, 5);

    std::string source = "left alone";
    k.s().getAttributeWithOptions(kTypedStartTriggerSource, nullptr, 2, &source);
    EXPECT_EQ(source, "VAL_IMMEDIATE");
    // Wrapped explicitly because a bare literal is a character pointer and not a std::string.
    k.s().setAttribute(kTypedStartTriggerSource, "", std::string("VAL_SW_TRIG_FUNC"));
    k.s().getAttributeWithOptions(kTypedStartTriggerSource, "", 1, &source);
    EXPECT_EQ(source, "VAL_SW_TRIG_FUNC");

    bool enabled = false;
    k.s().setAttribute(kTypedChannelEnabled, "0", true);
    k.s().getAttribute(kTypedChannelEnabled, "0", &enabled);
    EXPECT_TRUE(enabled);
    // The read verifies: the ADC rate of a K48 at its defaults, 1.5 GS/s, rounded.
    uint64_t rate = 99;
    k.s().getAttributeUIntPtr(kInternal8790, "", &rate);
    EXPECT_EQ(rate, 1500000000u);
}

TEST(TypedAttributeAccess, ASetWhileTheDoneAcquisitionRunsDropsToNotVerifiedAndAReadVerifies) {
    K48 k;
    // Started from state 1, the machine passes through the states in between and ends at 8.
    k.machine().initiate();
    ASSERT_EQ(k.state(), 8);
    EXPECT_TRUE(k.s().getStateDelegate().isInitiated());

    // The simulated device reports its acquisition done, so the change is taken.
    k.s().setAttribute(kTypedNumberOfRecords, nullptr, 2L);
    EXPECT_EQ(k.state(), 1);
    // The delegate forgets the start as well, so state and delegate agree that nothing is running.
    EXPECT_FALSE(k.s().getStateDelegate().isInitiated());

    // A typed read in state 1 verifies, once: the next read finds state 2.
    k.s().setAttribute(kTypedVerticalRange, "1", 0.3);
    double range = 0;
    k.s().getAttribute(kTypedVerticalRange, "1", &range);
    EXPECT_EQ(range, 0.4);
    EXPECT_EQ(k.state(), 2);
    // The state is already 2, so this read has nothing left to verify and leaves it there.
    k.s().getAttribute(kTypedVerticalRange, "1", &range);
    EXPECT_EQ(k.state(), 2);
}

} // namespace
