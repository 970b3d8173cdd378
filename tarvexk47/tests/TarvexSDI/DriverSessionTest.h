// A session as the plug-in's initialisation leaves it, for tests of the
// exported functions and the operations behind them: the language, the
// remote-session attribute (no hooks) and the driver session object in
// private attribute 1100111.
#pragma once

#include <string>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "common/PluginTest.h"
#include "support/htl.h"

namespace tarvextest {

class DriverSessionTest : public plugintest::PluginTest {
protected:
    /// Opens a session holding OBJECT (may be null) and clears the call log.
    ViSession openDriverSession(void* object) {
        const ViSession s = openSession(0);
        EXPECT_EQ(Ivi_AddAttributeViAddr(s, tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR,
                                         "REMOTE", VI_NULL, IVI_VAL_HIDDEN, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        EXPECT_EQ(Ivi_AddAttributeViAddr(s, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, "OBJECT",
                                         object, IVI_VAL_HIDDEN, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ivi_standin_clearLog();
        return s;
    }

    /// The attribute writes of the log, without the session argument:
    ///     Real64(null, 1150009, 0x0, 1000000)
    static std::vector<std::string> writes() {
        static const std::string prefix = "Ivi_SetAttributeVi";
        std::vector<std::string> lines;
        for (const std::string& line : log()) {
            if (line.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::size_t open = line.find('(');
            const std::size_t comma = line.find(", ", open);
            lines.push_back(line.substr(prefix.size(), open + 1 - prefix.size()) +
                            line.substr(comma + 2));
        }
        return lines;
    }

    /// The text of a message number in the session's language.
    static std::string messageText(ViSession vi, std::int32_t message) {
        qvhtl::String text;
        EXPECT_EQ(tarvexcommon::getMessageTextStatus(vi, message, text), 0);
        return plugintest::text(text);
    }
};

} // namespace tarvextest
