// The attribute-object map: ownership, duplicate ids, the lazy sort and the
// typed look-up.
#include <gtest/gtest.h>

#include <vector>

#include "TarvexCommon/APIAttributeMap.h"
#include "TarvexCommon/APIAttributeVariants.h"

namespace tarvextest {
namespace {

using namespace tarvexcommon;

// Holds ids in the order in which Counted objects die. It outlives a single test, so a test that
// compares it has to clear it first.
std::vector<ViAttr> destroyed;

template <class Base> class Counted : public Base {
public:
    using Base::Base;
    // The id can still be read here because the base part is destroyed only after this body. Base
    // depends on the template argument, so the inherited method needs this->.
    ~Counted() override { destroyed.push_back(this->getAttributeId()); }
};

std::vector<ViAttr> ids(const APIAttributeMap& map) {
    std::vector<ViAttr> out;
    for (const APIAttributeMap::Entry& entry : map)
        out.push_back(entry.id);
    return out;
}

TEST(APIAttributeMap, KeepsTheOrderOfAdditionUntilALookupSortsIt) {
    APIAttributeMap map;
    for (ViAttr id : {30u, 10u, 20u})
        ASSERT_EQ(map.add(new tAPIAttributeI32(1, id, nullptr)), VI_SUCCESS);
    EXPECT_EQ(ids(map), (std::vector<ViAttr>{30, 10, 20}));

    iAPIAttributeTypeless* found = nullptr;
    ASSERT_EQ(map.lookup(20, &found), VI_SUCCESS);
    EXPECT_EQ(found->getAttributeId(), 20u);
    EXPECT_EQ(ids(map), (std::vector<ViAttr>{10, 20, 30}));

    // An addition after the sort goes to the end again: 15 stands behind 30 until the next lookup,
    // which must still find it.
    ASSERT_EQ(map.add(new tAPIAttributeI32(1, 15, nullptr)), VI_SUCCESS);
    EXPECT_EQ(ids(map), (std::vector<ViAttr>{10, 20, 30, 15}));
    ASSERT_EQ(map.lookup(15, &found), VI_SUCCESS);
    EXPECT_EQ(found->getAttributeId(), 15u);
}

TEST(APIAttributeMap, UnknownIdsAreNotFound) {
    APIAttributeMap map;
    iAPIAttributeTypeless* found = nullptr;
    EXPECT_EQ(map.lookup(10, &found), IVI_ERROR_INVALID_ATTRIBUTE);
    ASSERT_EQ(map.add(new tAPIAttributeI32(1, 10, nullptr)), VI_SUCCESS);
    ASSERT_EQ(map.add(new tAPIAttributeI32(1, 30, nullptr)), VI_SUCCESS);
    // The three ids lie below, between and above the stored 10 and 30, so a search that ends at
    // either edge or in the gap is covered.
    for (ViAttr id : {5u, 20u, 40u}) {
        EXPECT_EQ(map.lookup(id, &found), IVI_ERROR_INVALID_ATTRIBUTE) << id;
        EXPECT_EQ(found, nullptr);
    }
}

TEST(APIAttributeMap, AcceptsTwoObjectsWithOneIdAndFindsOne) {
    APIAttributeMap map;
    auto* first = new tAPIAttributeI32(1, 10, nullptr);
    auto* second = new tAPIAttributeR64(1, 10, nullptr);
    ASSERT_EQ(map.add(first), VI_SUCCESS);
    ASSERT_EQ(map.add(second), VI_SUCCESS);
    EXPECT_EQ(map.size(), 2u);
    iAPIAttributeTypeless* found = nullptr;
    ASSERT_EQ(map.lookup(10, &found), VI_SUCCESS);
    // Which of the two objects is found is left open; callers must not count on the first or the
    // last one added.
    EXPECT_TRUE(found == first || found == second);
}

TEST(APIAttributeMap, TypedLookupRefusesAnotherClass) {
    APIAttributeMap map;
    auto* composite = new tAPIAttributeComposite(1, 20, nullptr);
    ASSERT_EQ(map.add(new tAPIAttributeI32(1, 10, nullptr)), VI_SUCCESS);
    ASSERT_EQ(map.add(composite), VI_SUCCESS);

    tAPIAttributeR64* real = nullptr;
    EXPECT_EQ(map.lookupAs(10, &real), static_cast<ViStatus>(0xBFFA4001));
    EXPECT_EQ(real, nullptr);
    // The composite is accepted as a tAPIAttributeR64, so the class check admits a related class
    // and does not demand the exact one.
    EXPECT_EQ(map.lookupAs(20, &real), VI_SUCCESS);
    EXPECT_EQ(real, composite);
    EXPECT_EQ(map.lookupAs(30, &real), IVI_ERROR_INVALID_ATTRIBUTE);
}

TEST(APIAttributeMap, OwnsItsObjects) {
    destroyed.clear();
    {
        APIAttributeMap map;
        ASSERT_EQ(map.add(new Counted<tAPIAttributeString>(1, 7, nullptr)), VI_SUCCESS);
        ASSERT_EQ(map.add(new Counted<tAPIAttributeBool>(1, 3, "Channel")), VI_SUCCESS);
        EXPECT_TRUE(destroyed.empty());
    }
    // No lookup has sorted this map, so 7 dies before 3, in the order of addition. Nothing is
    // destroyed before the map itself goes.
    EXPECT_EQ(destroyed, (std::vector<ViAttr>{7, 3}));
    EXPECT_EQ(APIAttributeMap().add(nullptr), static_cast<ViStatus>(0xBFFF003C));
}

} // namespace
} // namespace tarvextest
