#include "impexp/importexport/WriterHelper.h"

namespace impexp {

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
    writer_.Double(*value);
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
        writer_.Double(v);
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
