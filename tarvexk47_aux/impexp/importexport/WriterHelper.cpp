/*
 * Writes typed values into a JSON document through RapidJSON's pretty writer and gives doubles the
 * document's own notation. Keyed writers emit the key and then the value, so they belong inside an
 * open object; array writers emit only brackets and elements, so an array that is an object's
 * member needs writeKey first. Finite doubles, single or in arrays, are laid out by formatDouble
 * and handed over as raw text, which keeps their form the same in both places.
 */
#include "impexp/importexport/WriterHelper.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace impexp {

std::size_t formatDouble(double value, char (&out)[kDoubleTextCapacity]) noexcept {
    // The shortest round-trip digits come from the standard library (nearest
    // of the shortest); the notation is the document's.
    char scientific[kDoubleTextCapacity];
    // The buffer has room for the longest scientific form: -2.2250738585072014e-308 takes 24 of
    // the 32 characters, so only the end pointer of the result is used.
    const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                          std::chars_format::scientific)
                                .ptr;
    const char* p = scientific;
    char* o = out;
    if (*p == '-') {
        *o++ = '-';
        ++p;
    }
    // Holds the significant digits without the point, at most 17 for a double: 1.234e+33 leaves
    // "1234" here and 33 in exponent.
    char digits[20];
    int count = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    // "e+XX" or "e-XXX": from_chars takes no plus sign.
    int exponent = 0;
    if (p != end) {
        const char* e = p + 1;
        if (*e == '+')
            ++e;
        // Takes the minus sign and leading zeros as they come: "-05" gives -5.
        std::from_chars(e, end, exponent);
    }
    // The exponent is the place of the first digit. 1.5e+02 has digits "15" and exponent 2, so the
    // loop pads to "150" and ".0" follows; 1.5e-03 writes "0.", two zeros and "15", giving 0.0015.
    if (exponent >= -6 && exponent <= 20) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i)
                *o++ = i < count ? digits[i] : '0';
            *o++ = '.';
            // Digits not used up by the integer part form the fraction: 1.234e+01 has written "12"
            // and copies "34" after the point.
            if (count > exponent + 1) {
                std::memcpy(o, digits + exponent + 1,
                            static_cast<std::size_t>(count - exponent - 1));
                o += count - exponent - 1;
            } else {
                *o++ = '0';
            }
        } else {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                *o++ = '0';
            std::memcpy(o, digits, static_cast<std::size_t>(count));
            o += count;
        }
    } else {
        *o++ = digits[0];
        // A single digit gets no point, so 1e+21 becomes "1e21".
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, static_cast<std::size_t>(count - 1));
            o += count - 1;
        }
        *o++ = 'e';
        o = std::to_chars(o, out + kDoubleTextCapacity, exponent).ptr;
    }
    // No terminating NUL is written: a caller must go by this length.
    return static_cast<std::size_t>(o - out);
}

namespace {

void writeDouble(JSONPrettyWriter& writer, double value) {
    if (!std::isfinite(value)) {
        // JSON has no form for it: the writer refuses it and writes nothing.
        writer.Double(value);
        return;
    }
    char text[kDoubleTextCapacity];
    // RawValue copies the text as it stands, while the writer still places the comma, line break
    // and indentation it would for a number.
    writer.RawValue(text, formatDouble(value, text), rapidjson::kNumberType);
}

} // namespace

void WriterHelper::writeInt32(const char* key, const ViInt32* value) {
    writeKey(key);
    writer_.Int(*value);
}

void WriterHelper::writeInt64(const char* key, const ViInt64* value) {
    writeKey(key);
    writer_.Int64(*value);
}

void WriterHelper::writeUInt32(const char* key, const ViUInt32* value) {
    writeKey(key);
    writer_.Uint(*value);
}

void WriterHelper::writeReal64(const char* key, const ViReal64* value) {
    writeKey(key);
    writeDouble(writer_, *value);
}

void WriterHelper::writeString(const char* key, const std::string* value) {
    writeKey(key);
    writer_.String(value->c_str());
}

void WriterHelper::writeBoolean(const char* key, const ViBoolean* value) {
    writeKey(key);
    writer_.Bool(*value != 0);
}

void WriterHelper::writeInt32Array(const std::vector<ViInt32>& values) {
    writer_.StartArray();
    for (ViInt32 v : values)
        writer_.Int(v);
    writer_.EndArray();
}

void WriterHelper::writeInt64Array(const std::vector<ViInt64>& values) {
    writer_.StartArray();
    for (ViInt64 v : values)
        writer_.Int64(v);
    writer_.EndArray();
}

void WriterHelper::writeUInt32Array(const std::vector<ViUInt32>& values) {
    writer_.StartArray();
    for (ViUInt32 v : values)
        writer_.Uint(v);
    writer_.EndArray();
}

void WriterHelper::writeReal64Array(const std::vector<ViReal64>& values) {
    writer_.StartArray();
    for (ViReal64 v : values)
        writeDouble(writer_, v);
    writer_.EndArray();
}

void WriterHelper::writeStringArray(const std::vector<std::string>& values) {
    writer_.StartArray();
    for (const std::string& v : values)
        writer_.String(v.c_str());
    writer_.EndArray();
}

void WriterHelper::writeBooleanArray(const std::vector<ViBoolean>& values) {
    writer_.StartArray();
    for (ViBoolean v : values)
        writer_.Bool(v != 0);
    writer_.EndArray();
}

void WriterHelper::writeKey(const char* key) {
    writer_.Key(key);
}

void WriterHelper::startObject() {
    writer_.StartObject();
}

void WriterHelper::endObject() {
    writer_.EndObject();
}

void WriterHelper::startArray() {
    writer_.StartArray();
}

void WriterHelper::endArray() {
    writer_.EndArray();
}

} // namespace impexp
