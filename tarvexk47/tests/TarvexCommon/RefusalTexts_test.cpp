// A refused call makes only the texts its error information keeps: reading
// the value of a refused channel name to write it back, or a value read again
// after what refused it was replaced, whose refusal is put back at once, makes
// none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "qvxlatorclient/KeptTranslators.h"
#include "support/xlator/luaHost.h"
#include "support/xlator/registration.h"

namespace tarvextest {
namespace {

// The plug-in's translator, made by a creator that counts its static texts
// and its texts of payloads.
qvxlator_CreateFn gPluginCreator = nullptr;
int gStaticTexts = 0;
int gPayloadTexts = 0;

char* countedStaticText(qvxlator_Translator* t, int32_t code, uint32_t language,
                        qvxlator_AllocateFn allocate, void* context, qverr_Status* status) {
    ++gStaticTexts;
    return qvxlatorlua_getStaticDesc(t, code, language, allocate, context, status);
}

char* countedPayloadText(qvxlator_Translator* t, const char* payload, uint32_t language,
                         const char* format, qvxlator_AllocateFn allocate, void* context,
                         qverr_Status* status) {
    ++gPayloadTexts;
    return qvxlatorlua_getDynamicDesc(t, payload, language, format, allocate, context, status);
}

qvxlator_Translator* countingCreator(const char* name, const char* info, qverr_Status* status) {
    qvxlator_Translator* t = gPluginCreator(name, info, status);
    if (t != nullptr) {
        t->getStaticDesc = countedStaticText;
        t->getDynamicDesc = countedPayloadText;
    }
    return t;
}

class RefusalTexts : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        node_ = qvxlator::findRegistration(qvxlator::localRegistrations(), "mxlator_Tarvex");
        ASSERT_NE(node_, nullptr);
        gPluginCreator = node_->creator;
        node_->creator = countingCreator;
        qvxlator::releaseKeptTranslators();
    }
    void TearDown() override {
        if (node_ != nullptr)
            node_->creator = gPluginCreator;
        qvxlator::releaseKeptTranslators();
        DriverSessionTest::TearDown();
    }
    qvxlator_Registration* node_ = nullptr;
};

TEST_F(RefusalTexts, AChannelNameTheSessionLacksMakesTheTextsOfItsRefusalOnly) {
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47RefusalTexts"), VI_FALSE,
                                        VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    gStaticTexts = 0;
    EXPECT_LT(TarvexK47_ConfigureVertical(vi, "7", 1.0, 0.0, 1, 1.0, VI_TRUE), 0);
    EXPECT_EQ(gStaticTexts, 2) << "the two of the refused list; the call's own would not be kept";
    ViStatus code = 0;
    ViChar description[1024] = "";
    EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
    const std::string text = description;
    for (const char* line : {"Invalid list: 7", "Name not found in the repeated capability Channel"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// A start time before the trigger reads the time per record, which 0 records
// pending keep unreadable, before it writes anything, then replaces the delay
// and the position and reads it again: only the second refusal is the
// caller's. Its texts are those of a refused read of the time per record, and
// no more are made.
TEST_F(RefusalTexts, ARefusedStartTimeMakesTheTextsOfOneRefusedRead) {
    constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
    constexpr ViAttr kTimePerRecord = 1250007;
    constexpr ViAttr kStartTime = 1250109;
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47RefusalTexts"), VI_FALSE,
                                        VI_TRUE, "Simulate=1,DriverSetup=Model:K47;Noise:0", &vi),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 0, VI_TRUE), VI_SUCCESS);
    // The texts a refused call makes, and the description it leaves.
    const auto refusal = [&](const std::function<ViStatus()>& call) {
        gStaticTexts = 0;
        gPayloadTexts = 0;
        EXPECT_EQ(call(), kInvalidValue);
        const int texts = gStaticTexts + gPayloadTexts;
        ViStatus code = 0;
        ViChar description[2048] = "";
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
        EXPECT_EQ(code, kInvalidValue);
        return std::make_pair(texts, std::string(description));
    };
    const auto [readTexts, readDescription] = refusal([&] {
        ViReal64 timePerRecord = 0.0;
        return TarvexK47_GetAttributeViReal64(vi, "", kTimePerRecord, &timePerRecord);
    });
    const auto [setTexts, setDescription] =
        refusal([&] { return TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -1.0e-6); });
    EXPECT_GT(readTexts, 0);
    EXPECT_EQ(setTexts, readTexts);
    EXPECT_EQ(setDescription, readDescription);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

} // namespace
} // namespace tarvextest
