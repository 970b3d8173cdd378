// Choice checks: a value passes on to its target only when an allowed list holds it.
//
// An empty list accepts every value. Equality is that of the attribute ranges: exact for
// enumerations and integers, case-insensitive for texts, within the relative tolerance for
// doubles (NaN never matches). The value written is the one read, never the list element
// it matched. A refusal raises 0xBFFA0010 naming the value and the whole list and writes
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "atat/Strategies.h"
#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/builders/RuleErrors.h"

namespace dsi {

namespace internal {

template <class T> bool contains(const std::vector<T>& allowed, const T& value) {
    for (const T& candidate : allowed) {
        if (atat::DefaultComparison<T>::isEqual(value, candidate))
            return true;
    }
    return false;
}

/// "kUsageTypeInvalidValue" and "kUsageTypeValidValues" in the value type's form; the
/// enumeration descriptor names the attribute whose table lists the values.
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
qverr::ErrorPayload addChoiceUsages(const qverr::ErrorPayload& p, std::uint32_t attributeId,
                                    E value, const std::vector<E>& allowed) {
    return p.addUsage(qverr::kUsageTypeInvalidValue, attributeId, value)
        .addUsageList(qverr::kUsageTypeValidValues, attributeId, allowed);
}
inline qverr::ErrorPayload addChoiceUsages(const qverr::ErrorPayload& p, std::uint32_t,
                                           double value, const std::vector<double>& allowed) {
    return p.addUsageFloat(qverr::kUsageTypeInvalidValue, value)
        .addUsageFloatList(qverr::kUsageTypeValidValues, allowed);
}
inline qverr::ErrorPayload addChoiceUsages(const qverr::ErrorPayload& p, std::uint32_t,
                                           const std::string& value,
                                           const std::vector<std::string>& allowed) {
    return p.addUsageString(qverr::kUsageTypeInvalidValue, value)
        .addUsageStringList(qverr::kUsageTypeValidValues, allowed);
}

} // namespace internal

/// Passes an attribute's desired value to the target when the allowed list holds it.
template <class T> class VectorChoiceBuilder : public midt::BuilderBase {
public:
    VectorChoiceBuilder(midt::Dependency& root,
                        midt::DesiredReaderAttributeRecruiterInterface<T>& attributeObject,
                        midt::CoercedReaderRecruiterInterface<std::vector<T>>& allowedObject,
                        midt::CoercedWriterRecruiterInterface<T>& targetObject)
        : BuilderBase(&root, "VectorChoiceBuilder"),
          desired(getDependencyEnabled(), attributeObject),
          allowed(getDependencyEnabled(), allowedObject),
          target(getDependencyEnabled(), targetObject) {}

    void resolve() override {
        const std::vector<T> values = allowed.read();
        if (!values.empty()) {
            const T value = desired.readDesired();
            if (!internal::contains(values, value)) {
                qvsdo::raiseRuleError(
                    qvsdo::kRuleInvalidValue,
                    QVSDO_RULE_SITE("dsi/builders/VectorChoiceBuilder", __LINE__,
                                    qvsdo::kRuleInvalidValue),
                    [&](const qverr::ErrorPayload& p) {
                        const auto id = static_cast<std::uint32_t>(desired.getAttribute().getId());
                        internal::addChoiceUsages(p.addUsageAttribute(desired), id, value, values);
                    });
            }
        }
        target.write(desired.readDesired());
    }

private:
    midt::AttributeDesiredReaderAccessor<T> desired;
    midt::CoercedReaderAccessor<std::vector<T>> allowed;
    midt::CoercedWriterAccessor<T> target;
};

/// The same check for a value held by a node rather than an attribute; the refusal names
/// no attribute.
template <class T> class NonAttributeVectorChoiceBuilder : public midt::BuilderBase {
public:
    NonAttributeVectorChoiceBuilder(
        midt::Dependency& root, midt::CoercedReaderRecruiterInterface<T>& valueObject,
        midt::CoercedReaderRecruiterInterface<std::vector<T>>& allowedObject,
        midt::CoercedWriterRecruiterInterface<T>& targetObject)
        : BuilderBase(&root, "NonAttributeVectorChoiceBuilder"),
          value(getDependencyEnabled(), valueObject),
          allowed(getDependencyEnabled(), allowedObject),
          target(getDependencyEnabled(), targetObject) {}

    void resolve() override {
        const std::vector<T> values = allowed.read();
        if (!values.empty()) {
            const T checked = value.read();
            if (!internal::contains(values, checked)) {
                qvsdo::raiseRuleError(qvsdo::kRuleInvalidValue,
                                      QVSDO_RULE_SITE("dsi/builders/VectorChoiceBuilder", __LINE__,
                                                      qvsdo::kRuleInvalidValue),
                                      [&](const qverr::ErrorPayload& p) {
                                          internal::addChoiceUsages(p, 0, checked, values);
                                      });
            }
        }
        target.write(value.read());
    }

private:
    midt::CoercedReaderAccessor<T> value;
    midt::CoercedReaderAccessor<std::vector<T>> allowed;
    midt::CoercedWriterAccessor<T> target;
};

} // namespace dsi
