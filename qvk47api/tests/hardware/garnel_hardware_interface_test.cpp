/*
 * Checks that one simulated device behaves as a single object whichever of its interface types it
 * is used, deleted or shared through. A small derived class adds two destructor counts, one for
 * itself and one for a member, kept in file-level variables that outlive the object. The fixture
 * clears them before each test, so a test can read them after the device is gone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "hardware/GarnelHardwareInterface.h"
#include "hardware/GarnelSimulated.h"
#include "qvK47ProductIds.h"

namespace {

int destructorRuns = 0;
int memberDestructorRuns = 0;

// Its destructor runs only when the derived part of the device is destroyed, which shows that
// members are torn down along with the class.
struct CountedMember {
    ~CountedMember() { ++memberDestructorRuns; }
};

// The family's simulated hardware: a simulated device for the generic operations, the
// family interface beside it, one shared hardware-interface part.
class SimulatedGarnelDevice : public qvK47API::GarnelSimulated {
public:
    SimulatedGarnelDevice() : GarnelSimulated(QVK47_PRODUCT_ID_K47) {}
    // The override makes this fail to compile if the base class stops having a virtual destructor.
    ~SimulatedGarnelDevice() override { ++destructorRuns; }

private:
    CountedMember member;
};

class GarnelHardwareInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        destructorRuns = 0;
        memberDestructorRuns = 0;
    }
};

TEST_F(GarnelHardwareInterfaceTest, EveryInterfaceReachesTheOneObject) {
    SimulatedGarnelDevice device;
    qvsdo::SynchronizationInterface* synchronization = &device;
    // This conversion compiles only while the device has a single HardwareInterface part; two of
    // them would make it ambiguous.
    qvsdo::HardwareInterface* generic = &device;
    qvK47API::GarnelHardwareInterface* family = &device;
    qvsdo::SimulatedDevice* simulated = &device;

    void* const whole = &device;
    // A cast to void* by dynamic_cast yields the start of the complete object, so it undoes the
    // offset a base part may have.
    EXPECT_EQ(dynamic_cast<void*>(synchronization), whole);
    EXPECT_EQ(dynamic_cast<void*>(generic), whole);
    EXPECT_EQ(dynamic_cast<void*>(family), whole);
    EXPECT_EQ(dynamic_cast<void*>(simulated), whole);
    // One hardware-interface part, whichever base it is reached from.
    EXPECT_EQ(static_cast<qvsdo::HardwareInterface*>(family),
              static_cast<qvsdo::HardwareInterface*>(simulated));
    EXPECT_EQ(dynamic_cast<qvK47API::GarnelHardwareInterface*>(generic), family);

    // A generic operation through the family interface changes what the generic
    // interface answers: both reach the simulated device's implementation.
    family->commitSimulation(8, 4096, 0.0);
    EXPECT_EQ(generic->getMemorySize(), 4096u);
    EXPECT_EQ(family->getNumberOfChannels(), generic->getNumberOfChannels());
    EXPECT_TRUE(family->isAcquisitionDone());
}

TEST_F(GarnelHardwareInterfaceTest, DeletingThroughAnyInterfaceRunsTheWholeDestructorOnce) {
    using Deleter = void (*)(SimulatedGarnelDevice*);
    // Each entry converts to a base first, so that the delete sees only that base type and depends
    // on its virtual destructor.
    const Deleter deleters[] = {
        [](SimulatedGarnelDevice* d) { delete static_cast<qvsdo::SynchronizationInterface*>(d); },
        [](SimulatedGarnelDevice* d) { delete static_cast<qvsdo::HardwareInterface*>(d); },
        [](SimulatedGarnelDevice* d) { delete static_cast<qvK47API::GarnelHardwareInterface*>(d); },
        [](SimulatedGarnelDevice* d) { delete static_cast<qvsdo::SimulatedDevice*>(d); },
    };
    for (Deleter deleteThrough : deleters) {
        // SetUp runs once per test, not per round, so the counts are cleared here too.
        destructorRuns = 0;
        memberDestructorRuns = 0;
        deleteThrough(new SimulatedGarnelDevice);
        EXPECT_EQ(destructorRuns, 1);
        EXPECT_EQ(memberDestructorRuns, 1);
    }
}

TEST_F(GarnelHardwareInterfaceTest, SharedOwnershipThroughTheFamilyPartDeletesTheWholeObject) {
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware(new SimulatedGarnelDevice);
    // The converted pointer shares the count with the first one, so the device survives the reset
    // of hardware and goes with generic.
    std::shared_ptr<qvsdo::HardwareInterface> generic = hardware;
    hardware.reset();
    EXPECT_EQ(destructorRuns, 0);
    generic.reset();
    EXPECT_EQ(destructorRuns, 1);
    EXPECT_EQ(memberDestructorRuns, 1);
}

} // namespace
