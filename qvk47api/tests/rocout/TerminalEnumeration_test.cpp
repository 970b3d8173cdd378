#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvsdo/attributes/TerminalEnumeration.h"
#include "rocout/session/RoCoSession.h"
#include "rocout/session/RoCoSessionNull.h"
#include "standIn.h"
#include "support/exception.h"

using qvsdo::TerminalContainerGuard;
using qvsdo::TerminalCursor;

namespace {

// The walk the release of a session's routes does: every terminal's name.
std::vector<std::string> walk(rocout::RoCoSessionInterface& session, const std::string& device) {
    // The guard opens the container here and closes it on every way out, a thrown exception
    // included. The empty list asks for no attributes besides the names.
    TerminalContainerGuard guard(session, device, {});
    std::vector<std::string> names;
    // The end is tested before the first read, so a device without terminals yields an empty list.
    for (auto it = session.terminalContainerBegin(guard.container());
         !session.terminalIteratorIsEnd(guard.container(), it); session.terminalIteratorNext(&it))
        names.push_back(qvsdo::terminalName(TerminalCursor(session, guard.container(), it)));
    return names;
}

} // namespace

TEST(TerminalWalk, ListsTheControllerTerminalsAndClosesTheContainer) {
    rocotest::StandIn standIn;
    for (const char* t : {"PFI0", "PFI1", "PXI_Trig0"})
        standIn.addTerminal("Dev", t);
    standIn.addTerminal("Other", "PFI9");
    standIn.setTerminalAttribute("Dev", "PFI1", "direction", "out");
    rocout::RoCoSession session;

    EXPECT_EQ(walk(session, "Dev"), (std::vector<std::string>{"PFI0", "PFI1", "PXI_Trig0"}));
    EXPECT_EQ(walk(session, "Empty"), std::vector<std::string>{});
    // Both walks have ended, so both containers must be gone, the one without terminals included.
    EXPECT_EQ(standIn.live("containers"), 0);

    TerminalContainerGuard guard(session, "Dev", {"direction"});
    void* it = session.terminalContainerBegin(guard.container());
    // One step from the start reaches PFI1, the second terminal added and the one that was given a
    // direction.
    session.terminalIteratorNext(&it);
    EXPECT_EQ(
        qvsdo::terminalStringAttribute(TerminalCursor(session, guard.container(), it), "direction"),
        "out");
    const auto log = standIn.log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "qvrocoapi_getTerminalNamesAndAttributesForDevice(s1, Dev, [direction])"),
              log.end());
}

TEST(TerminalWalk, GuardDestroysTheContainerWhenTheWalkThrows) {
    rocotest::StandIn standIn;
    for (const char* t : {"PFI0", "PFI1"})
        standIn.addTerminal("Dev", t);
    rocout::RoCoSession session;
    // The name of the first terminal is read, the second read fails, so the exception leaves in
    // the middle of the walk.
    standIn.inject("qvrocoapi_TerminalIterator_getStringAttribute", -52011, 1);
    try {
        walk(session, "Dev");
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52011);
    }
    EXPECT_EQ(standIn.live("containers"), 0);
    // The session took handle 1, so the container is c2, and closing it must be the last call.
    EXPECT_EQ(standIn.log().back(), "qvrocoapi_TerminalContainer_destroy(c2)");
}

TEST(TerminalWalk, OpeningFailureLeavesNothingToDestroy) {
    rocotest::StandIn standIn;
    rocout::RoCoSession session;
    // The constructor of the guard throws, so its destructor does not run; the failed opening
    // stays the last call in the log.
    standIn.inject("qvrocoapi_getTerminalNamesAndAttributesForDevice", -52011);
    EXPECT_THROW(walk(session, "Dev"), qverr::Exception);
    EXPECT_EQ(standIn.log().back(),
              "qvrocoapi_getTerminalNamesAndAttributesForDevice(s1, Dev, [])");
}

TEST(TerminalWalk, SimulatedDeviceHasNoTerminals) {
    rocout::RoCoSessionNull session;
    EXPECT_EQ(walk(session, "Sim"), std::vector<std::string>{});
}
