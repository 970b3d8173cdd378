// Desired values read through a driver library's typed exports, loaded by
// name for each read (here a stand-in library with the prefix "FakeK47_").
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>

#include "fakeplugin/FakeDesiredValues.h"
#include "helpers/PayloadJson.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "ivi_standin.h"
#include "miivi/iviwrapper/IviWrapper.h"

namespace {

constexpr const char* kFakeLibrary = "libqvaux_fakedesired.so";

class DesiredValueReader : public ::testing::Test {
protected:
    void SetUp() override {
        ivi_standin_reset();
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "", &vi), VI_SUCCESS);
        // Assigning a fresh struct clears the scripted answers and also the call counter; without
        // it the exact counts expected below would include calls of an earlier test.
        fakeDesired_control = FakeDesiredControl{};
    }
    void TearDown() override { ivi_standin_reset(); }

    // Returns the primary code only; the null arguments leave out the rest. It uses EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    ViStatus primaryError() {
        ViStatus primary = 0;
        EXPECT_EQ(Ivi_GetErrorInfo(vi, &primary, VI_NULL, VI_NULL), VI_SUCCESS);
        return primary;
    }

    ViSession vi = 0;
    // The prefix is put before the name of the typed function, so a ViAddr read looks for
    // "FakeK47_GetAttributeWithOptionsViAddr".
    impexp::GetDesiredAttributeHelper reader{kFakeLibrary, "FakeK47_"};
};

TEST_F(DesiredValueReader, EachTypeIsReadWithTheDesiredValueOption) {
    miivi::IviWrapper session(vi);
    fakeDesired_control.number = 7;
    ViInt32 i32 = 0;
    ViInt64 i64 = 0;
    ViReal64 r64 = 0;
    ViSession s = 0;
    ViBoolean b = 0;
    const std::function<void()> reads[] = {
        [&] { reader.readViInt32(session, "0", 1250001, i32); },
        [&] { reader.readViInt64(session, "1", 1250002, i64); },
        [&] { reader.readViReal64(session, "", 1250003, r64); },
        [&] { reader.readViSession(session, "", 1250004, s); },
        [&] { reader.readViBoolean(session, "", 1250005, b); },
    };
    for (const auto& read : reads) {
        read();
        EXPECT_EQ(fakeDesired_control.lastVi, vi);
        EXPECT_EQ(fakeDesired_control.lastOptions, 1);
    }
    EXPECT_EQ(fakeDesired_control.calls, 5);
    EXPECT_EQ(fakeDesired_control.lastId, 1250005u);
    EXPECT_EQ(i32, 7);
    EXPECT_EQ(i64, 7);
    EXPECT_EQ(r64, 7.0);
    EXPECT_EQ(s, 7u);
    // The boolean arrives as the driver gave it: 7 stays 7 and is not reduced to 1.
    EXPECT_EQ(b, 7);
    EXPECT_EQ(primaryError(), VI_SUCCESS);
    // The library is loaded by the test binary itself: one load per read adds
    // and drops a reference and leaves it loaded.
    void* stillLoaded = dlopen(kFakeLibrary, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(stillLoaded, nullptr);
    // RTLD_NOLOAD takes a reference of its own when it finds the library, which has to be given
    // back here.
    dlclose(stillLoaded);
}

// A value that fits a small buffer is read in one call; a longer one is asked
// its size, then read with a buffer of that size.
TEST_F(DesiredValueReader, StringIsReadOnceWhenItFitsElseSizedFirst) {
    miivi::IviWrapper session(vi);
    fakeDesired_control.text = "PFI0,X";
    std::string value = "old";
    reader.readViString(session, "", 1250013, value);
    EXPECT_EQ(value, "PFI0,X");
    EXPECT_EQ(fakeDesired_control.calls, 1);
    EXPECT_EQ(fakeDesired_control.lastOptions, 1);

    const std::string longText(300, 'a');
    fakeDesired_control = FakeDesiredControl{};
    fakeDesired_control.text = longText.c_str();
    fakeDesired_control.sizeAnswer = 300; // one byte less than the text needs
    reader.readViString(session, "", 1250013, value);
    // A buffer of 300 bytes holds 299 characters and the terminator. The three calls are the try
    // with the small buffer, the size query and the final read.
    EXPECT_EQ(value, std::string(299, 'a'));
    EXPECT_EQ(fakeDesired_control.calls, 3);
    EXPECT_EQ(fakeDesired_control.lastBufferSize, 300);
    EXPECT_EQ(fakeDesired_control.lastOptions, 1);

    // With no text scripted the read must yield an empty string, replacing the 299 characters
    // still in the variable.
    fakeDesired_control = FakeDesiredControl{};
    reader.readViString(session, "", 1250013, value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(fakeDesired_control.calls, 1);

    // An error can come from the first read or from the size query. The first ends the read after
    // one call, the second after two, so no further read follows a failed step.
    for (const bool sizing : {false, true}) {
        fakeDesired_control = FakeDesiredControl{};
        fakeDesired_control.text = longText.c_str();
        if (sizing)
            fakeDesired_control.sizeAnswer = static_cast<ViStatus>(0xBFFA000C);
        else
            fakeDesired_control.result = static_cast<ViStatus>(0xBFFA000C);
        const auto [code, json] =
            testing_payload::catchStatus([&] { reader.readViString(session, "", 1250013, value); });
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA000Cu) << sizing;
        EXPECT_EQ(fakeDesired_control.calls, sizing ? 2 : 1);
    }
}

TEST_F(DesiredValueReader, AnErrorOfTheDriverIsRaisedWithItsCode) {
    miivi::IviWrapper session(vi);
    fakeDesired_control.result = static_cast<ViStatus>(0xBFFA0010);
    ViInt32 value = 0;
    const auto [code, json] =
        testing_payload::catchStatus([&] { reader.readViInt32(session, "", 1250001, value); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0010u);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "error");
    EXPECT_EQ(payload.member("component"), "tarvexk47_aux");
    EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
}

// A positive status is a warning: the value is still delivered and nothing is thrown. The first
// read finds no error held, so its warning becomes the primary code; the second meets 0xBFFA0010,
// which must stay.
TEST_F(DesiredValueReader, AWarningIsRecordedUnlessAnErrorIsHeld) {
    miivi::IviWrapper session(vi);
    constexpr ViStatus kWarning = 0x3FFA4001;
    fakeDesired_control.result = kWarning;
    fakeDesired_control.number = 3;
    ViReal64 value = 0;
    reader.readViReal64(session, "", 1250003, value);
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(primaryError(), kWarning);

    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, static_cast<ViStatus>(0xBFFA0010), 0, VI_NULL),
              VI_SUCCESS);
    reader.readViReal64(session, "", 1250003, value);
    EXPECT_EQ(static_cast<std::uint32_t>(primaryError()), 0xBFFA0010u);
}

TEST_F(DesiredValueReader, MissingFunctionOrLibraryIsALoadFailure) {
    miivi::IviWrapper session(vi);
    ViAddr address = nullptr;
    auto [code, json] =
        testing_payload::catchStatus([&] { reader.readViAddr(session, "", 1250099, address); });
    EXPECT_EQ(code, -52005);
    EXPECT_NE(json.find("\"FakeK47_GetAttributeWithOptionsViAddr\""), std::string::npos) << json;
    EXPECT_EQ(fakeDesired_control.calls, 0);

    // Constructing the reader for an absent library must not throw, as this line is outside
    // catchStatus; the failure appears at the first read.
    impexp::GetDesiredAttributeHelper absent("libqvaux_nosuchlibrary.so", "FakeK47_");
    ViInt32 value = 0;
    std::tie(code, json) =
        testing_payload::catchStatus([&] { absent.readViInt32(session, "", 1250001, value); });
    EXPECT_EQ(code, -52005);
    EXPECT_NE(json.find("libqvaux_nosuchlibrary.so"), std::string::npos) << json;
}

} // namespace
