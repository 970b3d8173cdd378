/*
 * Runs four threads against one session, mixing typed attribute access, state changes and resets,
 * to show that the locking and the reference count hold up. Each round takes a reference, then the
 * session mutex, does one random step, and gives both back in reverse order. The only error
 * allowed is the busy refusal. At the end the state must be a valid one and the count back at the
 * table's single reference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/thread/lock_guard.hpp>

#include "amiss/SmartStateStrategies.h"
#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "atat/Session.h"
#include "helpers/StateDoubles.h"

namespace {

constexpr int32_t kBusy = static_cast<int32_t>(0xBFFA4009);

/// A minimal session as the C API drives it: every typed access and state
/// change holds the session mutex, the state machine takes its own inside.
struct StressSession : atat::Session {
    testing_state::RecordingStateDelegate delegate;
    testing_state::FakeHardwareDone hardware;
    // Declared after the delegate and the hardware it points to, and before the getters and
    // setters that point to it, so nothing is left dangling during destruction.
    amiss::SmartSessionStateTransition machine{kBusy, &hardware, &delegate};
    amiss::SmartStateGetter<double> doubleGetter{&machine};
    amiss::SmartStateSetter<double> doubleSetter{kBusy, &machine};
    amiss::SmartStateGetter<std::string> textGetter{&machine};
    amiss::SmartStateSetter<std::string> textSetter{kBusy, &machine};
    amiss::SmartStateGetter<qvsdo::TriggerType> enumGetter{&machine};
    amiss::SmartStateSetter<qvsdo::TriggerType> enumSetter{kBusy, &machine};
    atat::AttributeRegistry registry{static_cast<int32_t>(0xBFFA000C),
                                     static_cast<int32_t>(0xBFFA0014),
                                     static_cast<int32_t>(0xBFFA4001)};
    atat::Attribute<double> range{1250001, "0", true, 1.0, nullptr, &doubleGetter, &doubleSetter};
    atat::Attribute<std::string> source{1250013, nullptr, true, "VAL_IMMEDIATE", nullptr,
                                        &textGetter, &textSetter};
    atat::Attribute<qvsdo::TriggerType> type{1250012, nullptr, true, qvsdo::TriggerType::Immediate,
                                             nullptr, &enumGetter, &enumSetter};

    StressSession() {
        registry.add(&range);
        registry.add(&source);
        registry.add(&type);
    }
    const char* getName() override { return "stress"; }

    template <class U>
    iattr::PublicAPIAttributeInterface<U>& face(int32_t id, const char* channel) {
        // The reference form of dynamic_cast throws std::bad_cast when U does not fit the
        // attribute. The thread body does not catch that, so a wrong type ends the test program.
        return dynamic_cast<iattr::PublicAPIAttributeInterface<U>&>(*registry.get(id, channel));
    }
};

TEST(SessionStress, TypedAccessAndStateChangesFromSeveralThreads) {
    auto* session = new StressSession;
    session->addReference();  // the table's reference
    constexpr int kThreads = 4;
    constexpr int kIterations = 1500;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([session, t, &refused] {
            // A fixed seed per thread keeps the sequences repeatable. The + 1 matters: this engine
            // turns seed 0 into 1, so plain t would give threads 0 and 1 the same steps.
            std::minstd_rand random(t + 1);
            for (int i = 0; i < kIterations; ++i) {
                // Taken outside the try block, so the release after it matches on the refused path
                // too.
                session->acquire();
                try {
                    // Ends with the try block, so the mutex is unlocked before the reference that
                    // keeps the session alive is given up.
                    const std::lock_guard lock(session->getMutex());
                    switch (random() % 9) {
                    case 0: session->face<double>(1250001, "0").set(i * 0.5); break;
                    case 1: session->face<double>(1250001, "0").get(); break;
                    case 2: session->face<std::string>(1250013, nullptr).set(std::to_string(i)); break;
                    case 3: session->face<std::string>(1250013, "").get(); break;
                    // Runs through the values 1 to 6.
                    case 4: session->face<int>(1250012, nullptr).set(1 + i % 6); break;
                    case 5: session->machine.commit(); break;
                    case 6: session->machine.initiate(); break;
                    case 7: session->machine.abort(); break;
                    case 8:
                        session->hardware.done = !session->hardware.done;
                        session->registry.get(1250012, nullptr)->reset();
                        break;
                    }
                } catch (const qverr::Exception& e) {
                    EXPECT_EQ(e.status.code, kBusy);
                    ++refused;
                }
                atat::Session::releaseReference(session);
            }
        });
    }
    for (auto& t : threads) t.join();

    const int32_t state = session->machine.getState();
    EXPECT_TRUE(state == 1 || state == 2 || state == 4 || state == 8) << state;
    EXPECT_EQ(session->getReferenceCount(), 1);
    // The count goes to 2, and dropping the table's reference brings it back to 1, so the wait can
    // end. The last release then gives up the final reference.
    session->acquire();
    session->decrementReference();  // the table lets go
    session->waitUntilRefCountIsOne();
    atat::Session::releaseReference(session);
}

} // namespace
