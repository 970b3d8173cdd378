// Error details in a status payload: the translator that explains the code and
// the ordered list of usage and comment entries it renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "support/json.h"
#include "support/status.h"

namespace qverr {

/// Writer over one payload's "ordered_data" array. Passed by value; every add
/// returns the writer moved past the new entry, and only that one may be used
/// on: the buffer may have moved, so an older copy points into freed memory.
/// A writer whose insertion point is null is inactive and all its adds do
/// nothing.
class ErrorPayload {
public:
    ErrorPayload() noexcept : at_(nullptr), grow_{nullptr, nullptr} {}
    ErrorPayload(char* insertionPoint, qvjson_GrowCallback grow) noexcept
        : at_(insertionPoint), grow_(grow) {}

    bool isActive() const noexcept { return at_ != nullptr; }
    /// Position of the array's ']'.
    char* insertionPoint() const noexcept { return at_; }
    const qvjson_GrowCallback& growCallback() const noexcept { return grow_; }

    [[nodiscard]] ErrorPayload addUsageString(const char* usage, const char* text) const noexcept;
    [[nodiscard]] ErrorPayload addUsageString(const char* usage,
                                              const std::string& text) const noexcept {
        return addUsageString(usage, text.c_str());
    }
    [[nodiscard]] ErrorPayload addUsageUint32(const char* usage, uint32_t value) const noexcept;
    [[nodiscard]] ErrorPayload addUsageInt32(const char* usage, int32_t value) const noexcept;
    [[nodiscard]] ErrorPayload addUsageUint64(const char* usage, uint64_t value) const noexcept;
    [[nodiscard]] ErrorPayload addUsageInt64(const char* usage, int64_t value) const noexcept;
    [[nodiscard]] ErrorPayload addUsageBool(const char* usage, bool value) const noexcept;
    [[nodiscard]] ErrorPayload addUsageFloat(const char* usage, double value) const noexcept;
    [[nodiscard]] ErrorPayload addUsageEnum(const char* usage, int32_t enumId,
                                            int32_t value) const noexcept;
    [[nodiscard]] ErrorPayload addComment(const char* text) const noexcept;
    /// {"type":"empty"}: separates two groups of usages of one error.
    [[nodiscard]] ErrorPayload addEmpty() const noexcept;
    /// {"type":"header","usage":text}: a heading above the error's other entries.
    [[nodiscard]] ErrorPayload addHeaderEntry(const char* text) const noexcept;
    /// {"type":"elaboration","usage":key}: a sentence of the translator's
    /// term tables that explains the error.
    [[nodiscard]] ErrorPayload addElaboration(const char* key) const noexcept;
    [[nodiscard]] ErrorPayload addComment(const std::string& text) const noexcept {
        return addComment(text.c_str());
    }

    // Lists of values: "value" is an array in the element type's form.
    [[nodiscard]] ErrorPayload
    addUsageStringList(const char* usage, const std::vector<std::string>& values) const noexcept;
    [[nodiscard]] ErrorPayload addUsageFloatList(const char* usage,
                                                 const std::vector<double>& values) const noexcept;
    [[nodiscard]] ErrorPayload addUsageEnumList(const char* usage, int32_t enumId,
                                                const std::vector<int32_t>& values) const noexcept;
    [[nodiscard]] ErrorPayload addUsageUint32List(const char* usage,
                                                  const std::vector<uint32_t>& values) const noexcept;
    /// A bare string element of "ordered_data" (no entry object around it).
    [[nodiscard]] ErrorPayload addPlainText(const char* text) const noexcept;

    /// An enumerated value; the descriptor's "id" is the attribute whose
    /// enumeration table names the value.
    template <class E>
    [[nodiscard]] ErrorPayload addUsage(const char* usage, uint32_t attributeId,
                                        E value) const noexcept {
        static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int32_t));
        return addUsageEnum(usage, static_cast<int32_t>(attributeId), static_cast<int32_t>(value));
    }
    /// A list of enumerated values, in list order, with one descriptor. Out of
    /// memory, this and every later entry are dropped.
    template <class E>
    [[nodiscard]] ErrorPayload addUsageList(const char* usage, uint32_t attributeId,
                                            const std::vector<E>& values) const noexcept {
        static_assert(std::is_enum_v<E> && sizeof(E) == sizeof(int32_t));
        if (!at_)
            return *this;
        try {
            std::vector<int32_t> numbers;
            numbers.reserve(values.size());
            for (E v : values)
                numbers.push_back(static_cast<int32_t>(v));
            return addUsageEnumList(usage, static_cast<int32_t>(attributeId), numbers);
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

    /// Writes "value_type":{"type":"enum","id":E,"value_type":"int32_t"} at
    /// insertion point `entry` (the '}' of the entry being written).
    char* addEnumValueType(char* entry, int32_t enumId) const noexcept;

    // Entries naming the attribute behind a rule accessor; defined with the
    // accessors.
    template <class Accessor>
    [[nodiscard]] ErrorPayload addUsageAttribute(const Accessor& accessor) const;
    template <class Accessor>
    [[nodiscard]] ErrorPayload addUsageAttributeOfReader(const Accessor& accessor) const;

private:
    char* at_;
    qvjson_GrowCallback grow_;
};

/// Display name of the attribute with that identifier.
using AttributeNameFn = const char* (*)(int32_t attributeId);

/// Makes addUsageInt32 add "comment" with the attribute's display name to the
/// entries whose usage names an attribute (isAttributeUsage); null (the
/// default) writes no comment. Set once at load by the library whose payloads
/// carry the names.
void setAttributeNameLookup(AttributeNameFn lookup) noexcept;

/// True for the usages whose value is an attribute identifier:
/// "kUsageTypeAttributeId", "kUsageTypeAttributeIdentifier",
/// "kUsageTypeAffectedAttribute", "kUsageTypeConflictingAttr",
/// "kUsageTypeConflictingProperty" and "kUsageTypeUnspecifiedProperty".
bool isAttributeUsage(const char* usage) noexcept;

/// Engineering notation: mantissa in [1, 1000), exponent a multiple of 3
/// ("1.500000e-3", "2.0e3", "0.0"). Infinity and NaN are written as
/// "Infinity", "-Infinity" and "NaN".
void formatEngineering(char* buffer, size_t size, int decimals, double x) noexcept;

} // namespace qverr

/// Names the translator of the payload (the first translator named keeps it)
/// and returns the writer at the end of "ordered_data"; inactive when the
/// payload names another translator or cannot grow.
qverr::ErrorPayload qvxlator_attachTranslatorName(const char* translator,
                                                  qverr_Status* status) noexcept;
