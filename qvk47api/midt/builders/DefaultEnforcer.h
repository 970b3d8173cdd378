// A rule that allows only an attribute's default value.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "atat/Strategies.h"
#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "support/exception.h"

namespace midt {

namespace internal {

/// One usage entry holding a value in its type's form: text, int32, float, bool, or an
/// enumeration named by the attribute whose table lists its values.
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, const std::string& value);
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, int value);
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, unsigned int value);
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, long value);
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, unsigned long value);
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, double value);
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, bool value);
template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage,
                                  std::int32_t attributeId, E value) {
    return p.addUsageEnum(usage, attributeId, static_cast<std::int32_t>(value));
}

/// The raise site: line 24 for the plain types, 40 for the enumerations.
const qverr_ErrorSite* defaultEnforcerSite(bool enumeration) noexcept;

} // namespace internal

template <class T> class DefaultEnforcerBuilder : public BuilderBase {
public:
    DefaultEnforcerBuilder(Dependency& root,
                           DesiredReaderAttributeRecruiterInterface<T>& attributeObject,
                           std::int32_t code)
        : BuilderBase(&root, "DefaultEnforcerBuilder"),
          attribute(getDependencyEnabled(), attributeObject), errorCode(code) {}

    /// The scope's default enforcers all raise 0xBFFA0010.
    static BuilderBase* create(Dependency& root,
                               DesiredReaderAttributeRecruiterInterface<T>& attributeObject,
                               std::int32_t statusCode) {
        return new DefaultEnforcerBuilder(root, attributeObject, statusCode);
    }

    /// Equal: texts without regard to case, doubles within the relative tolerance,
    /// everything else exactly. Writes nothing.
    void resolve() override {
        const T defaultValue = attribute.getAttribute().readDefault();
        const T desired = attribute.readDesired();
        if (!atat::DefaultComparison<T>::isEqual(desired, defaultValue))
            throwNotDefault(errorCode, attribute);
    }

    /// Raises the code naming the attribute, its desired value as the invalid value and its
    /// default as the valid one. A code of 0 throws an exception without code.
    [[noreturn]] static void throwNotDefault(std::int32_t code,
                                             const AttributeDesiredReaderAccessor<T>& accessor) {
        qverr::raiseWith(code, internal::defaultEnforcerSite(std::is_enum_v<T>),
                         qverr::kTranslatorQvK47API, [&](const qverr::ErrorPayload& p) {
                             const std::int32_t id = accessor.getAttribute().getId();
                             internal::addUsageValue(
                                 internal::addUsageValue(p.addUsageAttribute(accessor),
                                                         qverr::kUsageTypeInvalidValue, id,
                                                         accessor.readDesired()),
                                 qverr::kUsageTypeValidValues, id,
                                 accessor.getAttribute().readDefault());
                         });
    }

private:
    AttributeDesiredReaderAccessor<T> attribute;
    std::int32_t errorCode;
};

} // namespace midt
