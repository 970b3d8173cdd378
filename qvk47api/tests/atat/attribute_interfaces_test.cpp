/*
 * Checks which interfaces an attribute can be reached through once only its base pointer is known.
 * castRow tries a run-time cast for each public type and packs the answers into bits, and
 * expectRow compares those bits for the public and the default-value interface of one attribute
 * type. The other tests hold that the interfaces of one attribute share its values and authorship,
 * and that an enumeration's integer interface stores numbers without checking them against the
 * enumerators.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "atat/Attribute.h"

namespace {

using PublicTypes = std::tuple<bool, int, unsigned int, long, unsigned long, double, std::string>;

/// Which public faces (bit i: the i-th public type) the registry entry converts to.
template <class Cast, size_t... I>
unsigned castRow(iattr::AttributeBaseInterface* entry, std::index_sequence<I...>) {
    // Each cast that succeeds sets its type's bit: double is at index 5, so an attribute that
    // converts only to it gives 1 << 5 = 32.
    unsigned row = 0;
    ((row |= (Cast::template works<std::tuple_element_t<I, PublicTypes>>(entry) ? 1u << I : 0u)),
     ...);
    return row;
}

struct ToPublic {
    template <class U>
    static bool works(iattr::AttributeBaseInterface* e) {
        return dynamic_cast<iattr::PublicAPIAttributeInterface<U>*>(e) != nullptr;
    }
};
struct ToDefault {
    template <class U>
    static bool works(iattr::AttributeBaseInterface* e) {
        return dynamic_cast<iattr::DefaultInfoInterface<U>*>(e) != nullptr;
    }
};

template <class T>
void expectRow(unsigned publicRow, unsigned defaultRow) {
    atat::Attribute<T> attribute(1, nullptr, false, T(), nullptr, nullptr, nullptr);
    iattr::AttributeBaseInterface* entry = &attribute;
    // The index list comes from the tuple's size, so a type added to PublicTypes is tried without
    // a change here.
    const auto all = std::make_index_sequence<std::tuple_size_v<PublicTypes>>();
    EXPECT_EQ(castRow<ToPublic>(entry, all), publicRow) << typeid(T).name();
    EXPECT_EQ(castRow<ToDefault>(entry, all), defaultRow) << typeid(T).name();
}

// Bits: bool 1, int 2, unsigned int 4, long 8, unsigned long 16, double 32, string 64.
TEST(AttributeInterfaces, EachAttributeAnswersOnlyToItsOwnPublicForm) {
    expectRow<bool>(1, 1);
    expectRow<int>(2, 2);
    expectRow<unsigned int>(4, 4);
    expectRow<long>(8, 8);
    expectRow<unsigned long>(16, 16);
    expectRow<double>(32, 32);
    expectRow<std::string>(64, 64);
    // Enumerations travel as int, but their default is only readable as the enum.
    expectRow<qvsdo::TriggerType>(2, 0);
    expectRow<qvsdo::AcquisitionStatus>(2, 0);
    expectRow<qvajel_Edge>(2, 0);
    expectRow<qvajel_TriggerType>(2, 0);
}

TEST(AttributeInterfaces, EnumerationDefaultIsReadableAsItsEnumType) {
    atat::Attribute<qvsdo::TriggerType> attribute(1250012, nullptr, true, qvsdo::TriggerType::Immediate,
                                                  nullptr, nullptr, nullptr);
    iattr::AttributeBaseInterface* entry = &attribute;
    auto* info = dynamic_cast<iattr::DefaultInfoInterface<qvsdo::TriggerType>*>(entry);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->readDefault(), qvsdo::TriggerType::Immediate);
}

TEST(AttributeInterfaces, EveryFaceReachesTheSameObject) {
    auto* attribute = new atat::Attribute<double>(7, "0", false, 1.5, nullptr, nullptr, nullptr);
    iattr::AttributeBaseInterface* entry = attribute;
    auto* publicFace = dynamic_cast<iattr::PublicAPIAttributeInterface<double>*>(entry);
    auto* writer = dynamic_cast<iattr::DesiredWriterAccessibleInterface<double>*>(entry);
    auto* accessible = dynamic_cast<iattr::AttributeAccessibleInterface<double>*>(entry);
    // Cast from the writer interface rather than the entry, which shows that one interface leads
    // on to another of the same object.
    auto* authorship = dynamic_cast<iattr::AuthorshipInfoInterface*>(writer);
    ASSERT_TRUE(publicFace && writer && accessible && authorship);

    // Values and authors are changed through one interface and read through others, so a separate
    // copy of the state per interface would fail here.
    publicFace->set(2.5);
    EXPECT_EQ(writer->readDesired(), 2.5);
    EXPECT_TRUE(entry->isAuthorApi());
    EXPECT_TRUE(authorship->isAuthorApi());
    writer->writeDesired(3.5);
    EXPECT_TRUE(authorship->isAuthorDesiredWriter());
    // Both sides are pointers to the same interface type, because different bases of one object
    // may lie at different addresses.
    EXPECT_EQ(&accessible->getAttribute(), static_cast<iattr::AttributeInterface<double>*>(attribute));
    EXPECT_STREQ(entry->getChannelName(), "0");

    // Destruction through any interface is complete (the sanitizer build checks it).
    delete entry;
}

TEST(AttributeInterfaces, EnumPublicSetStoresAnyInteger) {
    atat::Attribute<qvsdo::TriggerType> attribute(1250012, nullptr, false, qvsdo::TriggerType::Immediate,
                                                  nullptr, nullptr, nullptr);
    iattr::PublicAPIAttributeInterface<int>& face = attribute;
    face.set(123456);  // names no enumerator; the null range accepts it
    EXPECT_EQ(face.getDesired(), 123456);
    EXPECT_EQ(face.get(), 123456);
    EXPECT_EQ(static_cast<int>(attribute.readCoerced()), 123456);
    face.set(-7);
    EXPECT_EQ(face.get(), -7);
}

} // namespace
