// The product table: look-ups of simulated models and their names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "helpers/StatusRecord.h"
#include "qvK47ProductIds.h"
#include "qvsidl/ProductTable.h"

namespace {

using testing_status::Record;

// Takes the length from the string itself, so a comparison covers its whole text and not just the
// part before a first NUL.
std::string text(const qvhtl::String& s) { return std::string(s.c_str(), s.length()); }

TEST(ProductTable, LookUpProductCodes) {
    struct Case {
        // Null counts as empty. Empty with an empty board type gives the K47, but empty with a
        // board type, as in {"", "PXIe"}, matches nothing and gives 0.
        const char* model;
        // Empty accepts the first matching row of the model: D22 gives 0x7A22, although its PCI
        // row has 0x7B22. For H91 the PCIe row is skipped, so an empty board type gives 0x7D91.
        const char* boardType;
        std::int32_t code;
    } cases[] = {
        {"K47", "PXIe", QVK47_PRODUCT_ID_K47},
        {"K48", "PXIe", QVK47_PRODUCT_ID_K48},
        {"K49", "", QVK47_PRODUCT_ID_K49},
        {"K47", "", QVK47_PRODUCT_ID_K47},
        {"", "", QVK47_PRODUCT_ID_K47}, // the head model
        {nullptr, nullptr, QVK47_PRODUCT_ID_K47},
        {"k47", "PXIe", 0}, // exact, case-sensitive
        {"K47", "pxie", 0},
        {"K47", "PCI", 0},
        {"K50", "PXIe", 0},
        {"", "PXIe", 0},
        // A model on two bus forms: an empty board type takes the first row.
        {"D22", "", 0x7A22},
        {"D22", "PXI", 0x7A22},
        {"D22", "PCI", 0x7B22},
        // Rows flagged not-matched are skipped.
        {"H91", "PCIe", 0},
        {"H91", "", 0x7D91},
        // The family on the accessories' board type.
        {"K47", "PXI", QVK47_PRODUCT_ID_K47},
        {"K49", "PXI", QVK47_PRODUCT_ID_K49},
    };
    for (const Case& c : cases) {
        // A null pointer must not be streamed as a C string, so the message puts the word "null"
        // in its place.
        EXPECT_EQ(qvsidl_lookupProductCode(c.model, c.boardType), c.code)
            << (c.model ? c.model : "null") << " " << (c.boardType ? c.boardType : "null");
    }
}

// The order of the rows matters: look-ups with an empty model or board type take the first row
// that fits, so a row put in front would change their answers.
TEST(ProductTable, SeventyRowsWithTheFamilyFirst) {
    const auto rows = qvsidl::productTable();
    ASSERT_EQ(rows.size(), 70u);
    EXPECT_STREQ(rows[0].model, "K47");
    EXPECT_STREQ(rows[0].boardType, "PXIe");
    EXPECT_EQ(rows[0].flags, 0);
}

TEST(ProductTable, AccessoryModelIsTheK47) {
    // The accessory row shares its product code with the PXIe-K47 row. The code alone therefore
    // does not tell the two rows apart, and a look-up by code must settle on the PXIe name.
    const qvsidl::ProductRow& row = qvsidl::accessoryProduct();
    EXPECT_STREQ(row.model, "K47");
    EXPECT_STREQ(row.boardType, "PXI");
    EXPECT_EQ(row.productCode, QVK47_PRODUCT_ID_K47);
    const auto rows = qvsidl::productTable();
    // Exactly one row may carry the flag, since accessoryProduct hands out a single row.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const qvsidl::ProductRow& r) {
                                return (r.flags & qvsidl::kProductAccessory) != 0;
                            }),
              1);
}

TEST(ProductTable, ListedModelNames) {
    Record status;
    qvhtl::String names;
    names.assign("Models: ", &status);
    // The names are appended: "Models: " stays in front, and a comma follows each name, the last
    // one included.
    qvsidl_listModelNames(names, &status);
    const std::string list = text(names);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(list.rfind("Models: QV PXIe-K47,QV PXIe-K48,QV PXIe-K49,QV PXI-D21,", 0), 0u) << list;
    EXPECT_EQ(list.back(), ',');
    EXPECT_NE(list.find(",QV PCIe-H91,"), std::string::npos);  // listed, not matched
    EXPECT_EQ(list.find("D11"), std::string::npos);            // not listed
    EXPECT_EQ(list.find("QV PXI-K4"), std::string::npos); // the accessories' board type
    EXPECT_EQ(status.s.code, 0);
}

TEST(ProductTable, ModelNameFromProductCode) {
    struct Case {
        std::int32_t code;
        const char* name;
    } cases[] = {
        {QVK47_PRODUCT_ID_K48, "QV PXIe-K48"},
        {QVK47_PRODUCT_ID_K47, "QV PXIe-K47"}, // not the accessory row's name
        {0x7A11, "QV PXI-D11"}, // also rows that are not listed
        {0x7C91, "QV PCIe-H91"},
        {0, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        Record status;
        qvhtl::String name;
        // Unlike the listing, this call replaces the text. "previous" must be gone even for the
        // codes 0 and -1, which give an empty name and no error.
        name.assign("previous", &status);
        qvsidl_modelNameFromProductCode(c.code, name, &status);
        EXPECT_EQ(text(name), c.name);
        EXPECT_EQ(status.s.code, 0);
    }
}

TEST(ProductTable, SupportedDriversEndWithThisPlugIn) {
    const std::string drivers = qvsidl_getSupportedDrivers();
    // Three commas separate four names, and the text after the last comma is this plug-in's.
    EXPECT_EQ(std::count(drivers.begin(), drivers.end(), ','), 3);
    EXPECT_EQ(drivers.substr(drivers.rfind(',') + 1), "tarvexk47");
}

} // namespace
