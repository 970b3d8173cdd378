// Attribute objects on a session of the IVI engine stand-in with the channels
// "0" and "1" and one peer-to-peer stream "default".
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "TarvexCommon/APIAttributeVariants.h"
#include "ivi/IviEngineFixture.h"

namespace tarvextest {

inline constexpr ViAttr kAttrA = 1150100;
inline constexpr ViAttr kAttrB = 1150101;

class AttributeObjectTest : public ivitest::IviEngineTest {
protected:
    void SetUp() override {
        IviEngineTest::SetUp();
        vi = open();
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildRepCapTable(vi, "P2PStreams", "default"), VI_SUCCESS);
        ivi_standin_clearLog();
    }

    // Log lines that start with one of the prefixes, in order.
    static std::vector<std::string> calls(std::initializer_list<const char*> prefixes) {
        std::vector<std::string> lines;
        for (const std::string& line : log())
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&](const char* p) { return line.rfind(p, 0) == 0; }))
                lines.push_back(line);
        return lines;
    }

    ViInt32 engineInt32(ViConstString channel, ViAttr id = kAttrA) {
        ViInt32 value = -1;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, channel, id, 0, &value), VI_SUCCESS);
        return value;
    }
    std::string engineString(ViConstString channel, ViAttr id = kAttrA) {
        std::vector<ViChar> text(Ivi_GetAttributeViString(vi, channel, id, 0, 0, nullptr));
        EXPECT_EQ(Ivi_GetAttributeViString(vi, channel, id, 0, ViInt32(text.size()), text.data()),
                  VI_SUCCESS);
        return text.data();
    }

    ViSession vi = 0;
};

} // namespace tarvextest
