// Writing operations of the attribute configuration document over
// RapidJSON's pretty writer (keys with typed values, arrays, brackets).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "IviEngine.h"

namespace impexp {

using JSONPrettyWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

/// Room formatDouble needs: sign, 21 digits and ".0", or 17 digits, point and "e-324".
inline constexpr std::size_t kDoubleTextCapacity = 32;

/// The document's form of a finite double: the shortest digits that read back
/// as VALUE (the nearest such), in positional notation while the exponent of
/// the leading digit lies in -6..20 (with ".0" when there is no fraction),
/// else as mantissa, "e" and exponent ("1e-7", "1.234e33"); -0.0 keeps its
/// sign. Writes into OUT and returns the length.
std::size_t formatDouble(double value, char (&out)[kDoubleTextCapacity]) noexcept;

/// Each keyed operation writes the key (its NUL-terminated text), then the
/// value; array operations write their own brackets and no key. Strings end
/// at their first NUL byte, doubles are written by formatDouble (NaN and the
/// infinities write nothing). The writer's results are not examined.
class WriterHelper {
public:
    explicit WriterHelper(JSONPrettyWriter& writer) noexcept : writer_(writer) {}
    virtual ~WriterHelper() = default;
    WriterHelper(const WriterHelper&) = delete;
    WriterHelper& operator=(const WriterHelper&) = delete;

    virtual void writeInt32(const char* key, const ViInt32* value);
    virtual void writeInt64(const char* key, const ViInt64* value);
    virtual void writeUInt32(const char* key, const ViUInt32* value);
    virtual void writeReal64(const char* key, const ViReal64* value);
    virtual void writeString(const char* key, const std::string* value);
    /// true for any non-zero value.
    virtual void writeBoolean(const char* key, const ViBoolean* value);
    virtual void writeInt32Array(const std::vector<ViInt32>& values);
    virtual void writeInt64Array(const std::vector<ViInt64>& values);
    virtual void writeUInt32Array(const std::vector<ViUInt32>& values);
    virtual void writeReal64Array(const std::vector<ViReal64>& values);
    virtual void writeStringArray(const std::vector<std::string>& values);
    virtual void writeBooleanArray(const std::vector<ViBoolean>& values);
    /// The key alone: an object or array follows.
    virtual void writeKey(const char* key);
    virtual void startObject();
    virtual void endObject();
    virtual void startArray();
    virtual void endArray();

private:
    JSONPrettyWriter& writer_;
};

} // namespace impexp
