/*
 * Checks how exceptions and status records turn into one another. The raising macros build an
 * exception that carries a status, throwIfError and ScopeStatus turn a record holding an error
 * into a throw, and translateException turns the exception being handled back into a record at a
 * boundary. Negative codes are errors, while zero and positive codes do not throw. The payload
 * buffer moves along with the error, so the record it came from ends up empty, and neither
 * throwing path throws while another exception is propagating.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "helpers/StatusRecord.h"
#include "support/exception.h"
#include "support/json.h"

namespace {

struct ExceptionRecord : testing_status::Record {
    // Returns the raw JSON text of the value, so strings keep their quotes and escapes and the
    // expectations must include them. A missing member gives <absent>.
    std::string member(const char* name) const {
        const char* v = qvjson_findMember(s.json, name);
        if (!v)
            return "<absent>";
        return std::string(v, static_cast<size_t>(qvjson_scanValue(v, nullptr) - v));
    }
};

TEST(Exception, WhatIsThePayloadSeenThroughEitherBase) {
    try {
        QVERR_RAISE_DETAILS(qverr::kErrorInvalidValue, qverr::kTranslatorQvK47API,
                            [](qverr::ErrorPayload p) { return p.addUsageInt32("U", 4); });
        FAIL();
    } catch (const std::exception& e) {
        const std::string what = e.what();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The error constant is the macro argument as it was spelled, namespace included.
        EXPECT_EQ(what.rfind("{\"error_constant\":\"qverr::kErrorInvalidValue\",\"file\":", 0), 0u)
            << what;
        EXPECT_NE(what.find("\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\""),
                  std::string::npos);
        EXPECT_NE(what.find("\"value\":4,"), std::string::npos);
        const auto* base = dynamic_cast<const qverr::ExceptionBase*>(&e);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(std::string(base->what()), what);
        EXPECT_EQ(base->code(), qverr::kErrorInvalidValue);
    }
}

TEST(Exception, CodeZeroCarriesNothing) {
    try {
        QVERR_RAISE(0);
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.status.code, 0);
        EXPECT_EQ(e.status.json, nullptr);
        // The payload pointer is null, yet what() gives an empty string that a handler can print.
        EXPECT_STREQ(e.what(), "");
    }
    bool called = false;
    try {
        QVERR_RAISE_DETAILS(0, "T", [&](qverr::ErrorPayload) { called = true; });
    } catch (const qverr::Exception&) {
    }
    // With code 0 there is no payload to add details to, so the callback is not run.
    EXPECT_FALSE(called);
}

TEST(Exception, MoveTakesTheBufferAndCopyDuplicatesIt) {
    qverr::Exception a(-52000, QVERR_SITE(-52000));
    // The address is kept so that the checks below can tell a handed-over buffer from a duplicated
    // one with equal text.
    char* buffer = a.status.json;
    ASSERT_NE(buffer, nullptr);
    qverr::Exception copy(a);
    EXPECT_NE(copy.status.json, buffer);
    EXPECT_STREQ(copy.what(), a.what());
    qverr::Exception moved(std::move(a));
    EXPECT_EQ(moved.status.json, buffer);
    EXPECT_EQ(moved.status.code, -52000);
    // The moved-from exception no longer holds the buffer, so its destructor cannot free what the
    // new one owns.
    EXPECT_EQ(a.status.json, nullptr);
    EXPECT_STREQ(a.what(), "");
}

TEST(ThrowIfError, ThrowsOnlyErrorsAndAlwaysReleases) {
    // A code of 0 and a warning of 3 do not throw, but the payload is released all the same and
    // the code stays readable.
    for (int32_t code : {0, 3}) {
        ExceptionRecord r;
        r.s.code = code;
        qverr_Status_setJson(&r, "{\"a\":1}");
        EXPECT_NO_THROW(qverr::throwIfError(&r));
        EXPECT_EQ(r.s.json, nullptr);
        EXPECT_EQ(r.s.code, code);
    }
    ExceptionRecord r;
    r.s.code = -52005;
    qverr_Status_setJson(&r, "{\"lib\":\"x\"}");
    try {
        qverr::throwIfError(&r);
        FAIL();
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.status.code, -52005);
        EXPECT_STREQ(e.what(), "{\"lib\":\"x\"}");
    }
    // The payload left with the exception, so the record must not keep a pointer to it.
    EXPECT_EQ(r.s.json, nullptr);
}

struct ReleasesDuringUnwind {
    qverr_Status* status;
    // Destructors are noexcept by default, so a throw from here would end the process.
    ~ReleasesDuringUnwind() { qverr::throwIfError(status); }
};

TEST(ThrowIfError, DoesNotThrowWhileAnotherExceptionPropagates) {
    ExceptionRecord r;
    r.s.code = -1;
    qverr_Status_setJson(&r, "{}");
    try {
        // Built before the throw, so its destructor runs during unwinding, with an error in the
        // record. The error is dropped, but its payload is still released.
        ReleasesDuringUnwind guard{&r.s};
        throw std::runtime_error("first");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(r.s.json, nullptr);
}

TEST(ScopeStatus, ErrorLeftInTheRecordIsThrownAtScopeEnd) {
    try {
        // The guard ends with the try block, and the exception thrown by its destructor reaches
        // the handler below.
        qverr::ScopeStatus status;
        qverr_Status_setCodeWithConstant(status, -52008, QVERR_SITE(-52008), nullptr);
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.status.code, -52008);
        EXPECT_NE(std::string(e.what()).find("\"error_constant\":\"-52008\""), std::string::npos);
        // Returning here skips the failure that follows the handler, which is reached only if
        // nothing was thrown.
        return;
    }
    FAIL() << "no exception";
}

TEST(ScopeStatus, LeftByAnExceptionOnlyReleases) {
    try {
        qverr::ScopeStatus status;
        qverr_Status_setCodeWithConstant(status, -52008, QVERR_SITE(-52008), nullptr);
        // The guard already holds an error when this exception leaves the scope. The first
        // exception wins and the guard's error is discarded.
        throw std::logic_error("first");
    } catch (const std::logic_error&) {
        SUCCEED();
    }
}

// Cleanup that calls a status-reporting operation through a guard of its own,
// in a destructor that runs while the stack unwinds.
struct CleanupWithOwnGuard {
    bool* ran;
    ~CleanupWithOwnGuard() {
        // This guard is both built and destroyed during unwinding. The number of uncaught
        // exceptions is 1 at both points, so comparing the two counts would not reveal that a
        // throw is forbidden here.
        qverr::ScopeStatus status;
        qverr_Status_setCodeWithConstant(status, -52008, QVERR_SITE(-52008), nullptr);
        *ran = true;
    }
};

TEST(ScopeStatus, BuiltWhileAnotherExceptionPropagatesDoesNotThrow) {
    bool ran = false;
    try {
        CleanupWithOwnGuard cleanup{&ran};
        throw std::logic_error("first");
    } catch (const std::logic_error& e) {
        // A throw out of the destructor would have ended the process.
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_TRUE(ran);
}

// Throws the given object and translates it at a boundary.
template <class E> void translate(qverr_Status* status, E e, const atat::ExceptionCodes* codes = nullptr) {
    try {
        // Throws a copy with the static type E. The handler passes no exception on, because
        // translateException works on the one currently being handled.
        throw e;
    } catch (...) {
        if (codes)
            atat::translateException(status, *codes);
        else
            atat::translateException(status);
    }
}

TEST(TranslateException, DeviceApiCodes) {
    ExceptionRecord oom;
    translate(&oom, std::bad_alloc());
    // The top bit is set, so the cast gives a negative number, -1073807300, which counts as an
    // error like the other codes.
    EXPECT_EQ(oom.s.code, static_cast<int32_t>(0xBFFF003C));
    EXPECT_EQ(oom.member("error_constant"), "\"Errors::outOfMemoryError\"");
    EXPECT_EQ(oom.member("component"), "\"qvk47api\"");
    EXPECT_EQ(oom.member("std_exception_what"), "\"std::bad_alloc\"");

    ExceptionRecord other;
    translate(&other, std::runtime_error("boom \"x\""));
    EXPECT_EQ(other.s.code, static_cast<int32_t>(0xBFFA4001));
    EXPECT_EQ(other.member("error_constant"), "\"Errors::internalSoftwareError\"");
    EXPECT_EQ(other.member("std_exception_what"), "\"boom \\\"x\\\"\"");
}

// Whatever the build folder, and whether or not the compiler cache rewrote the
// paths, a site names its source relative to the checkout.
TEST(ErrorSite, NamesTheSourceRelativeToTheCheckout) {
    EXPECT_STREQ(QVERR_SITE(0)->file, "qvk47api/tests/support/exception_test.cpp");
    ExceptionRecord oom; // raised by the support base inside the library
    translate(&oom, std::bad_alloc());
    EXPECT_EQ(oom.member("file"), "\"qvk47api/support/exception.cpp\"");
}

TEST(TranslateException, CalibrationApiCodes) {
    // This table gives other numbers for the same two cases, -52000 for lack of memory and -52003
    // for the rest, while the error constants stay the same.
    const atat::ExceptionCodes& cal = atat::calibrationApiExceptionCodes();
    ExceptionRecord oom;
    translate(&oom, std::bad_alloc(), &cal);
    EXPECT_EQ(oom.s.code, -52000);
    const std::string t = oom.text();
    EXPECT_EQ(t.rfind("{\"error_constant\":\"Errors::outOfMemoryError\",\"file\":", 0), 0u) << t;
    EXPECT_NE(t.find(",\"component\":\"qvk47api\",\"std_exception_what\":\"std::bad_alloc\"}"),
              std::string::npos)
        << t;

    ExceptionRecord other;
    translate(&other, std::out_of_range("index"), &cal);
    EXPECT_EQ(other.s.code, -52003);
    EXPECT_EQ(other.member("error_constant"), "\"Errors::internalSoftwareError\"");
    EXPECT_EQ(other.member("std_exception_what"), "\"index\"");
}

TEST(TranslateException, SystemExceptionMovesItsStatus) {
    ExceptionRecord r;
    // The code and the constant's name come from separate arguments, and both must arrive in the
    // record unchanged.
    translate(&r, qverr::Exception(-52005, QVERR_SITE(qverr::kErrorPlatformLoad)));
    EXPECT_EQ(r.s.code, -52005);
    EXPECT_EQ(r.member("error_constant"), "\"qverr::kErrorPlatformLoad\"");

    // A record that already holds an error keeps code and payload.
    const std::string before = r.text();
    // Neither a standard exception nor one carrying its own status may replace the first error.
    translate(&r, std::bad_alloc());
    translate(&r, qverr::Exception(-1, QVERR_SITE(-1)));
    EXPECT_EQ(r.s.code, -52005);
    EXPECT_EQ(r.text(), before);

    // A warning gives way to the error.
    ExceptionRecord w;
    w.s.code = 5;
    translate(&w, std::runtime_error("e"));
    EXPECT_EQ(w.s.code, static_cast<int32_t>(0xBFFA4001));
}

TEST(TranslateException, AnythingElseBecomesTheInternalError) {
    ExceptionRecord r;
    // An int has no what(), so the std_exception_what member is left out.
    translate(&r, 42);
    EXPECT_EQ(r.s.code, static_cast<int32_t>(0xBFFA4001));
    EXPECT_EQ(r.member("error_constant"), "\"Errors::internalSoftwareError\"");
    EXPECT_EQ(r.member("std_exception_what"), "<absent>");

    struct NotStandard {};
    ExceptionRecord c;
    translate(&c, NotStandard{}, &atat::calibrationApiExceptionCodes());
    EXPECT_EQ(c.s.code, -52003);

    // Without an exception in flight nothing happens.
    ExceptionRecord none;
    // Called outside a handler, so there is no current exception and the record stays at 0.
    atat::translateException(&none);
    EXPECT_EQ(none.s.code, 0);
}

} // namespace
