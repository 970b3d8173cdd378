/*
 * Follows the fetch cache flag from its registration through checked writes, and confirms that a
 * second registration under the same identifier is refused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "atat/AttributeRegistry.h"
#include "qvsdo/attributes/FetchCacheInvalidAttribute.h"

namespace {

TEST(FetchCacheInvalid, StartsFalseAndSetCheckedMarksOnlyARealChange) {
    atat::AttributeRegistry registry{static_cast<int32_t>(0xBFFA000C),
                                     static_cast<int32_t>(0xBFFA0014),
                                     static_cast<int32_t>(0xBFFA4001)};
    std::unique_ptr<atat::Attribute<bool>> flag;
    qvsdo::initFetchCacheInvalidAttribute(flag, registry);
    ASSERT_TRUE(flag);
    EXPECT_EQ(registry.get(1100148, ""), flag.get());
    EXPECT_FALSE(flag->getValue());
    EXPECT_FALSE(flag->isDirty());
    EXPECT_EQ(flag->getAuthor(), atat::kAuthorDefault);

    flag->setChecked(true);
    EXPECT_TRUE(flag->getValue());
    EXPECT_TRUE(flag->isAuthorApi());
    EXPECT_TRUE(flag->isDirty());

    // Clearing the mark by hand isolates the next write: repeating the same value must not set it
    // again.
    flag->setDirty(false);
    flag->setChecked(true); // same value, same author
    EXPECT_FALSE(flag->isDirty());

    flag->setChecked(false);
    EXPECT_FALSE(flag->getValue());
    EXPECT_TRUE(flag->isDirty());

    std::unique_ptr<atat::Attribute<bool>> second;
    // The identifier is already taken in this registry, so the call throws and leaves the second
    // pointer empty.
    EXPECT_THROW(qvsdo::initFetchCacheInvalidAttribute(second, registry), qverr::Exception);
    EXPECT_FALSE(second);
}

} // namespace
