// A session as the plug-in's initialisation leaves it, for tests of the
// exported functions and the operations behind them: the language, the
// remote-session attribute (no hooks) and the driver session object in
// private attribute 1100111.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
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

    /// Enables channel 0 (2 V range), starts an acquisition and waits for it.
    static void acquire(ViSession vi) {
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    }

    /// What the session holds of channel 0, as a fetch gives it: the status,
    /// the points, the initial X, which tells one acquisition from another
    /// (the trigger falls elsewhere between two samples each time), and a
    /// digest of the samples' bits.
    static std::string heldRecord(ViSession vi) {
        std::vector<ViReal64> samples(4096);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        const ViStatus status = TarvexK47_FetchWaveform(
            vi, "0", static_cast<ViInt32>(samples.size()), samples.data(), &points, &x0, &dx);
        TarvexK47_ClearError(vi);
        // FNV-1a over the bytes of the points fetched.
        std::uint64_t digest = 14695981039346656037ull;
        const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
        const std::size_t n = points > 0 ? static_cast<std::size_t>(points) : 0u;
        for (std::size_t i = 0; i < std::min(n, samples.size()) * sizeof(ViReal64); ++i)
            digest = (digest ^ bytes[i]) * 1099511628211ull;
        char text[160];
        std::snprintf(text, sizeof text, "status 0x%08X points %d x0 %a dx %a samples %016llx",
                      static_cast<unsigned>(status), static_cast<int>(points), x0, dx,
                      static_cast<unsigned long long>(digest));
        return text;
    }

    /// The text of a message number in the session's language.
    static std::string messageText(ViSession vi, std::int32_t message) {
        qvhtl::String text;
        EXPECT_EQ(tarvexcommon::getMessageTextStatus(vi, message, text), 0);
        return plugintest::text(text);
    }
};

} // namespace tarvextest
