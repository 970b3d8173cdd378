// Rendering of translator output in the "json1" format: the static text of a
// code, the dynamic items of its payload ({"dynamic":[...],"debug":[...]}) and
// its nested errors, laid out by a format table and indented by depth.
#pragma once

#include <cstdint>

#include "qvxlatorclient/Session.h"
#include "support/htl.h"
#include "support/status.h"

/// Texts around the three parts of one error; null writes nothing.
struct qvxlator_Json1Sections {
    const char* staticPrefix;
    const char* staticSuffix;
    const char* dynamicPrefix;
    const char* dynamicSuffix;
    const char* debugPrefix;
    const char* debugSuffix;
};

/// Texts around the parts of one item; null writes nothing.
struct qvxlator_Json1Pieces {
    const char* itemPrefix;
    const char* itemSuffix;
    const char* keyPrefix;
    const char* keySuffix;
    const char* valuePrefix;
    const char* valueSuffix;
    const char* elementPrefix;
    const char* elementSuffix;
    const char* elementSeparator;
};

/// One row of a format table: the item type and its pieces. A table ends with
/// a row whose type name is null; that row's pieces serve every other type.
struct qvxlator_Json1FormatEntry {
    const char* typeName;
    qvxlator_Json1Pieces pieces;
};

/// Flags of a translation: what it renders.
enum : uint32_t {
    qvxlator_kFlagStatic = 0x1,
    qvxlator_kFlagDynamic = 0x2,
    qvxlator_kFlagDebug = 0x4,
    qvxlator_kFlagNested = 0x8,
};

namespace qvxlator {

/// Removes carriage returns and line feeds at the end, then at the start.
void trimLineBreaks(qvhtl::String& text) noexcept;

namespace json1 {

/// Lays out the text of one error level before it joins the output.
class NestedFormatter {
public:
    virtual ~NestedFormatter() = default;
    virtual void format(uint32_t depth, qvhtl::String& text, qverr_Status* status) = 0;
};

/// Plain text: trims line breaks, indents every line by three blanks per
/// depth and ends the level with an empty line.
class RawTextFormatter final : public NestedFormatter {
public:
    void format(uint32_t depth, qvhtl::String& text, qverr_Status* status) override;
};

/// Renders the items of a json1 array with the table and appends them to out,
/// only when the whole array renders (-52005 for an item that is no object, a
/// value that cannot be read or a value element that is no string).
void formatDynamicReportItems(const qvxlator_Json1FormatEntry* table, const char* array,
                              qvhtl::String& out, qverr_Status* status) noexcept;

/// Renders one error level (code, payload) at depth and, with the nested flag,
/// the errors of its "nested_error" member one level deeper.
void translateErrStatusToFormattedText(Session* session, const qvxlator_Json1Sections& sections,
                                       const qvxlator_Json1FormatEntry* table,
                                       NestedFormatter& formatter, uint32_t depth, int32_t code,
                                       const char* payload, uint32_t language, uint32_t flags,
                                       qvhtl::String& out, qverr_Status* status) noexcept;

/// qvxlatorclient_translateErrStatus with the raw-text layout.
void translateErrStatusToRawText(Session* session, const qverr_Status* record, uint32_t language,
                                 uint32_t flags, qvhtl::String& out,
                                 qverr_Status* status) noexcept;

} // namespace json1
} // namespace qvxlator

/// Appends the rendered text of the record (nothing for code 0), then trims
/// line breaks at both ends of the whole output.
void qvxlatorclient_translateErrStatus(qvxlator::Session* session,
                                       const qvxlator_Json1Sections& sections,
                                       const qvxlator_Json1FormatEntry* table,
                                       qvxlator::json1::NestedFormatter& formatter,
                                       const qverr_Status* record, uint32_t language,
                                       uint32_t flags, qvhtl::String& out,
                                       qverr_Status* status) noexcept;
