// One entry of the attribute list between a session and a JSON document.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "IviEngine.h"
#include "impexp/importexport/IviAttributeBaseInterface.h"

namespace impexp {

/// IVI type code of each value type an entry can hold.
template <class T> struct JSONAttributeType;
template <> struct JSONAttributeType<ViInt32> {
    static constexpr std::int32_t code = IVI_VAL_INT32;
};
template <> struct JSONAttributeType<ViInt64> {
    static constexpr std::int32_t code = IVI_VAL_INT64;
};
template <> struct JSONAttributeType<ViReal64> {
    static constexpr std::int32_t code = IVI_VAL_REAL64;
};
template <> struct JSONAttributeType<std::string> {
    static constexpr std::int32_t code = IVI_VAL_STRING;
};
template <> struct JSONAttributeType<ViAddr> { static constexpr std::int32_t code = IVI_VAL_ADDR; };
template <> struct JSONAttributeType<ViSession> {
    static constexpr std::int32_t code = IVI_VAL_SESSION;
};
template <> struct JSONAttributeType<ViBoolean> {
    static constexpr std::int32_t code = IVI_VAL_BOOLEAN;
};

/// Key, name and (once set) value of one attribute. Values are read and
/// written through JSONAttributeContainer only.
template <class T> class JSONAttribute final : public IviAttributeBaseInterface {
public:
    JSONAttribute(AttributeKey key, std::string name)
        : key_(std::move(key)), name_(std::move(name)) {}
    JSONAttribute(const JSONAttribute&) = delete;
    JSONAttribute& operator=(const JSONAttribute&) = delete;

    AttributeKey getKey() const override { return key_; }
    std::string getName() const override { return name_; }
    std::int32_t getType() const override { return JSONAttributeType<T>::code; }
    /// Every entry of a document stands for a value somebody chose.
    bool wasSetByUser() const override { return true; }

    /// The value; a default value while none was set.
    T value() const { return value_ ? *value_ : T{}; }
    void setValue(const T& value) { value_ = value; }

private:
    AttributeKey key_;
    std::optional<T> value_;
    std::string name_;
};

} // namespace impexp
