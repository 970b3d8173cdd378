/*
 * Checks that the component name reported is "qvk47api".
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/component.h"

TEST(Component, DeviceLibraryCopyIsNamedQvk47api) {
    EXPECT_STREQ(qvsupport::componentName(), "qvk47api");
}
