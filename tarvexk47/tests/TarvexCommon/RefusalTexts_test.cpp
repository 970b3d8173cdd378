// A refused configuration call makes only the texts its error information
// keeps: reading the value of a refused channel name to write it back, whose
// refusal is put back at once, makes none.
#include <gtest/gtest.h>

#include <string>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "qvxlatorclient/KeptTranslators.h"
#include "support/xlator/luaHost.h"
#include "support/xlator/registration.h"

namespace tarvextest {
namespace {

// The plug-in's translator, made by a creator that counts its static texts.
qvxlator_CreateFn gPluginCreator = nullptr;
int gStaticTexts = 0;

char* countedStaticText(qvxlator_Translator* t, int32_t code, uint32_t language,
                        qvxlator_AllocateFn allocate, void* context, qverr_Status* status) {
    ++gStaticTexts;
    return qvxlatorlua_getStaticDesc(t, code, language, allocate, context, status);
}

qvxlator_Translator* countingCreator(const char* name, const char* info, qverr_Status* status) {
    qvxlator_Translator* t = gPluginCreator(name, info, status);
    if (t != nullptr)
        t->getStaticDesc = countedStaticText;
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
    EXPECT_EQ(gStaticTexts, 3) << "the two of the refused list and the call's own";
    ViStatus code = 0;
    ViChar description[1024] = "";
    EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof description, description), VI_SUCCESS);
    const std::string text = description;
    for (const char* line : {"Invalid list: 7", "Name not found in the repeated capability Channel"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

} // namespace
} // namespace tarvextest
