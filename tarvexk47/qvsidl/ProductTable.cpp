/*
 * Holds a fixed table of digitizer models and answers look-ups between model names and product
 * codes by scanning it from the top. The first fitting row wins, so row order is part of the
 * behaviour: this family's PXIe rows lead, and its PXI rows with the same codes come last. Row
 * flags take single rows out of the name list or the code look-up without removing them from the
 * table. The text functions append to the caller's string and report through the caller's status.
 */
#include "qvsidl/ProductTable.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "qvK47ProductIds.h"

namespace qvsidl {

namespace {

// This family's rows first; the rows of the other product lines (D, H, M and
// R) keep their model names for the simulated sessions of the driver family's
// shared tooling.
constexpr ProductRow kProducts[] = {
    {"PXIe", "K47", QVK47_PRODUCT_ID_K47, 0},
    {"PXIe", "K48", QVK47_PRODUCT_ID_K48, 0},
    {"PXIe", "K49", QVK47_PRODUCT_ID_K49, 0},
    {"PXI", "D11", 0x7A11, kProductNotListed},
    {"PXI", "D12", 0x7A12, kProductNotListed},
    {"PXI", "D21", 0x7A21, 0},
    {"PXI", "D22", 0x7A22, 0},
    {"PXI", "D24", 0x7A24, 0},
    {"PXI", "D31", 0x7A31, 0},
    {"PXI", "D32", 0x7A32, 0},
    {"PXI", "D34", 0x7A34, 0},
    {"PXI", "D41", 0x7A41, 0},
    {"PXI", "D42", 0x7A42, 0},
    {"PCI", "D11", 0x7B11, kProductNotListed},
    {"PCI", "D12", 0x7B12, kProductNotListed},
    {"PCI", "D21", 0x7B21, 0},
    {"PCI", "D22", 0x7B22, 0},
    {"PCI", "D24", 0x7B24, 0},
    {"PCI", "D31", 0x7B31, 0},
    {"PCI", "D32", 0x7B32, 0},
    {"PCI", "D34", 0x7B34, 0},
    {"PCI", "D41", 0x7B41, 0},
    {"PCI", "D42", 0x7B42, 0},
    {"PXIe", "H51", 0x7D51, 0},
    {"PXIe", "H52", 0x7D52, 0},
    {"PXIe", "H54", 0x7D54, 0},
    {"PXIe", "H61", 0x7D61, 0},
    {"PXIe", "H62", 0x7D62, 0},
    {"PXIe", "H64", 0x7D64, 0},
    {"PXIe", "H71", 0x7D71, 0},
    {"PXIe", "H72", 0x7D72, 0},
    {"PXIe", "H74", 0x7D74, 0},
    {"PXIe", "H81", 0x7D81, 0},
    {"PXIe", "H82", 0x7D82, 0},
    {"PXIe", "H84", 0x7D84, 0},
    {"PXIe", "H91", 0x7D91, 0},
    {"PXIe", "H92", 0x7D92, 0},
    {"PCIe", "H91", 0x7C91, kProductNotMatched},
    {"PCIe", "H92", 0x7C92, kProductNotMatched},
    {"PXI", "M10", 0x7E10, 0},
    {"PXI", "M12", 0x7E12, 0},
    {"PXI", "M14", 0x7E14, 0},
    {"PXI", "M20", 0x7E20, 0},
    {"PXI", "M22", 0x7E22, 0},
    {"PXI", "M24", 0x7E24, 0},
    {"PXI", "M30", 0x7E30, 0},
    {"PXI", "M32", 0x7E32, 0},
    {"PXIe", "M10", 0x7F10, 0},
    {"PXIe", "M12", 0x7F12, 0},
    {"PXIe", "M14", 0x7F14, 0},
    {"PXIe", "M20", 0x7F20, 0},
    {"PXIe", "M22", 0x7F22, 0},
    {"PXIe", "M24", 0x7F24, 0},
    {"PXIe", "M30", 0x7F30, 0},
    {"PXIe", "M32", 0x7F32, 0},
    {"USB", "R11", 0x7811, 0},
    {"USB", "R12", 0x7812, 0},
    {"USB", "R21", 0x7821, 0},
    {"USB", "R22", 0x7822, 0},
    {"USB", "R31", 0x7831, 0},
    {"USB", "R32", 0x7832, 0},
    {"USB", "R41", 0x7841, 0},
    {"USB", "R42", 0x7842, 0},
    {"USB", "R51", 0x7851, 0},
    {"USB", "R52", 0x7852, 0},
    {"USB", "R61", 0x7861, 0},
    {"USB", "R62", 0x7862, 0},
    // The family on the board type of accessories in front of a scope; their
    // names are the PXIe rows'. Only the K47 serves as an accessory.
    {"PXI", "K47", QVK47_PRODUCT_ID_K47, kProductNotListed | kProductAccessory},
    {"PXI", "K48", QVK47_PRODUCT_ID_K48, kProductNotListed},
    {"PXI", "K49", QVK47_PRODUCT_ID_K49, kProductNotListed},
};
static_assert(std::size(kProducts) == 70);

// Length of the span familyProducts returns; the family's PXI rows at the end of the table are not
// part of it.
constexpr std::size_t kFamilyRows = 3;
// Keeps the family in front: familyProducts and the default code of qvsidl_lookupProductCode both
// rely on these positions, so a row inserted above them stops the build.
static_assert(kProducts[0].productCode == QVK47_PRODUCT_ID_K47 &&
              kProducts[1].productCode == QVK47_PRODUCT_ID_K48 &&
              kProducts[2].productCode == QVK47_PRODUCT_ID_K49);

// A string_view must not be built from a null pointer; null becomes an empty view, so the look-up
// treats null and "" alike.
std::string_view viewOf(const char* text) noexcept {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

} // namespace

std::span<const ProductRow> productTable() noexcept { return kProducts; }

std::span<const ProductRow> familyProducts() noexcept { return {kProducts, kFamilyRows}; }

const ProductRow& accessoryProduct() noexcept {
    for (const ProductRow& row : kProducts)
        if ((row.flags & kProductAccessory) != 0)
            return row;
    // Reached only if no row carries the flag; in this table the PXI K47 row does.
    return kProducts[0];
}

} // namespace qvsidl

using qvsidl::kProducts;
using qvsidl::ProductRow;

std::int32_t qvsidl_lookupProductCode(const char* model, const char* boardType) noexcept {
    const std::string_view wantedModel = qvsidl::viewOf(model);
    const std::string_view wantedBoard = qvsidl::viewOf(boardType);
    // Only both being empty gives the default. A board type alone, such as "PXI", goes on to the
    // loop and ends at 0, because no row has an empty model.
    if (wantedModel.empty() && wantedBoard.empty())
        return kProducts[0].productCode;
    for (const ProductRow& row : kProducts) {
        if (&row != &kProducts[0] && (row.flags & qvsidl::kProductNotMatched) != 0)
            continue;
        // Without a board type the earlier row wins: "M10" gives 0x7E10 from the PXI row, while
        // "M10" with "PXIe" gives 0x7F10. The comparison is case-sensitive, so "m10" finds
        // nothing.
        if (row.model == wantedModel && (wantedBoard.empty() || row.boardType == wantedBoard))
            return row.productCode;
    }
    return 0;
}

void qvsidl_formatModelName(const ProductRow& row, qvhtl::String& text,
                            qverr_Status* status) noexcept {
    const auto append = [&](const char* part) {
        text.append(part, part + std::strlen(part), status);
    };
    append("QV ");
    append(row.boardType);
    append("-");
    append(row.model);
}

void qvsidl_listModelNames(qvhtl::String& text, qverr_Status* status) noexcept {
    for (const ProductRow& row : kProducts) {
        // Only kProductNotListed matters here: the PCIe H91 and H92 rows, which the code look-up
        // skips, still appear in the list.
        if ((row.flags & qvsidl::kProductNotListed) != 0)
            continue;
        qvsidl_formatModelName(row, text, status);
        static constexpr char kComma[] = ",";
        // The comma follows each listed name, the last one too, so the text ends with a comma.
        text.append(kComma, kComma + 1, status);
    }
}

void qvsidl_modelNameFromProductCode(std::int32_t productCode, qvhtl::String& text,
                                     qverr_Status* status) noexcept {
    // A status that already holds an error leaves the text as it was; it is cleared only after
    // this check.
    if (status->code < 0)
        return;
    text.erase(0, text.length());
    for (const ProductRow& row : kProducts) {
        // Flags are not looked at. The K47 code stands in both a PXIe and a PXI row, and the first
        // gives "QV PXIe-K47".
        if (row.productCode == productCode) {
            qvsidl_formatModelName(row, text, status);
            return;
        }
    }
}

// The result is a string literal, so the caller must neither change nor free it.
const char* qvsidl_getSupportedDrivers() noexcept {
    return "qvdaq,tarvexd21,tarvexh51,tarvexk47";
}
