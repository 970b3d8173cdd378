// The exports before the import/export sessions exist: initialisation and
// close succeed, every operation answers "not supported" with error
// information.
#include <gtest/gtest.h>

#include "TarvexK47_aux.h"
#include "ivi_standin.h"

namespace {

// Gives each test a freshly reset engine and one new session. The reset runs before the session is
// created and again after the test; if creation fails, the fatal assertion keeps the test body
// from running.
class AuxPlaceholders : public ::testing::Test {
protected:
    void SetUp() override {
        ivi_standin_reset();
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "", &vi), VI_SUCCESS);
    }
    void TearDown() override { ivi_standin_reset(); }

    // Reads just the primary code and passes null for the other two outputs. It uses EXPECT
    // because gtest's ASSERT macros cannot be used in a function that returns a value.
    ViStatus takePrimaryError() {
        ViStatus primary = 0;
        EXPECT_EQ(Ivi_GetErrorInfo(vi, &primary, VI_NULL, VI_NULL), VI_SUCCESS);
        return primary;
    }

    ViSession vi = 0;
};

TEST_F(AuxPlaceholders, InitializeAndCloseSucceedWithoutErrorInformation) {
    EXPECT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_aux_Close(vi), VI_SUCCESS);
    EXPECT_EQ(takePrimaryError(), VI_SUCCESS);
}

TEST_F(AuxPlaceholders, OperationsAnswerNotSupported) {
    char buffer[16] = "untouched";
    // Lambdas without captures convert to plain function pointers, so calls with different
    // parameters share one signature and one loop. Only ExportBuffer uses the buffer argument.
    const std::pair<const char*, ViStatus (*)(ViSession, char*)> operations[] = {
        {"ImportFile",
         [](ViSession s, char*) { return TarvexK47_aux_ImportAttributeConfigurationFile(s, "a"); }},
        {"ExportFile",
         [](ViSession s, char*) { return TarvexK47_aux_ExportAttributeConfigurationFile(s, "a"); }},
        {"ImportBuffer",
         [](ViSession s, char*) {
             // 2 is the length of "{}" without its terminator.
             return TarvexK47_aux_ImportAttributeConfigurationBuffer(s, 2, "{}");
         }},
        {"ExportBuffer",
         [](ViSession s, char* b) {
             // 16 is the full size of buffer, so a write would be in bounds and would show in the
             // final comparison.
             return TarvexK47_aux_ExportAttributeConfigurationBuffer(s, 16, b);
         }},
        {"Save", [](ViSession s, char*) { return TarvexK47_aux_SaveAttributes(s); }},
        {"Restore", [](ViSession s, char*) { return TarvexK47_aux_RestoreAttributes(s); }},
    };
    for (const auto& [name, call] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(vi, buffer), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
        // The error must be both returned by the call and recorded on the session.
        EXPECT_EQ(takePrimaryError(), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    }
    EXPECT_STREQ(buffer, "untouched");
}

} // namespace
