// The product table of the digitizer models the driver stack knows, with the
// model-name look-ups of simulated sessions and the supported-driver list.
#pragma once

#include <cstdint>
#include <span>

#include "support/htl.h"
#include "support/status.h"

namespace qvsidl {

/// Row flags.
inline constexpr std::int32_t kProductNotListed = 0x1;  ///< skipped by qvsidl_listModelNames
inline constexpr std::int32_t kProductNotMatched = 0x2; ///< skipped by qvsidl_lookupProductCode
inline constexpr std::int32_t kProductAccessory = 0x4;  ///< the model an accessory session must have

struct ProductRow {
    const char* boardType; ///< bus form, such as "PXIe"
    const char* model;
    std::int32_t productCode;
    std::int32_t flags;
};

/// The 70 rows, the family's K47 first (the row an empty model and board type
/// give).
std::span<const ProductRow> productTable() noexcept;

/// This family's listed rows (K47, K48, K49), the table's first: the models a
/// simulated session of this driver opens.
std::span<const ProductRow> familyProducts() noexcept;

/// The row flagged kProductAccessory: its model is the default accessory
/// model of a simulated scope, its code the one an accessory must have.
const ProductRow& accessoryProduct() noexcept;

} // namespace qvsidl

/// The product code of the first row whose model equals MODEL (exactly) and,
/// when BOARD_TYPE is not empty, whose board type equals it; rows flagged
/// kProductNotMatched are skipped (never the first row). Both empty (or null):
/// the first row's code. No match: 0.
std::int32_t qvsidl_lookupProductCode(const char* model, const char* boardType) noexcept;

/// Appends "QV <board type>-<model>," to TEXT for every row not flagged
/// kProductNotListed.
void qvsidl_listModelNames(qvhtl::String& text, qverr_Status* status) noexcept;

/// Replaces TEXT by "QV <board type>-<model>" of the first row with that
/// product code; empty when no row has it.
void qvsidl_modelNameFromProductCode(std::int32_t productCode, qvhtl::String& text,
                                     qverr_Status* status) noexcept;

/// Appends the model name of ROW ("QV " board type "-" model) to TEXT.
void qvsidl_formatModelName(const qvsidl::ProductRow& row, qvhtl::String& text,
                            qverr_Status* status) noexcept;

/// The driver names, comma-separated, that the device-information retriever
/// accepts; this plug-in's own name "tarvexk47" last.
const char* qvsidl_getSupportedDrivers() noexcept;
