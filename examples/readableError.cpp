/*
 * Turns a driver status into English text and manages the memory of status records. A Status
 * carries the reallocate callback, through which its JSON buffer is grown and, at destruction,
 * freed. printReadableError asks a translator for a static description, then for a dynamic one,
 * whose JSON printRendered prints line by line. Texts from the translator are allocated through
 * allocate and released here with free, so both must stay on the C heap. A second Status collects
 * the translator's own failures and leaves the status being shown untouched.
 */
#include "readableError.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <rapidjson/document.h>

namespace qvexample {
namespace {

constexpr uint32_t kEnglish = 0;
// The translator that explains the device library's errors.
constexpr const char* kDeviceTranslator = "mxlator_qvK47API";

// The record's buffer: the JSON text, zero bytes, and 'J' in the last byte.
bool reallocate(qverr_Status* status, int32_t capacity) {
    // Capacity 0 means release; the destructor relies on it. Resetting the fields lets the record
    // grow again afterwards.
    if (capacity == 0) {
        std::free(status->json);
        status->json = nullptr;
        status->capacity = 0;
        return true;
    }
    if (capacity < 0) {
        return false;
    }
    // A buffer never shrinks: a smaller request keeps the present one.
    if (static_cast<uint32_t>(capacity) <= status->capacity) {
        return true;
    }
    const char* text = status->json != nullptr ? status->json : "{}";
    const size_t length = std::strlen(text);
    const size_t size = capacity < 512 ? 512 : static_cast<size_t>(capacity);
    // The text, its terminating zero and the final 'J' must all fit: in 512 bytes a text of 510
    // passes, one of 511 is refused.
    if (length + 1 >= size) {
        return false;
    }
    // calloc supplies the zero bytes between text and 'J', including the terminator. The old
    // buffer is freed only after the copy, so a failed allocation leaves the record as it was.
    char* buffer = static_cast<char*>(std::calloc(size, 1));
    if (buffer == nullptr) {
        return false;
    }
    std::memcpy(buffer, text, length);
    buffer[size - 1] = 'J';
    std::free(status->json);
    status->json = buffer;
    status->capacity = static_cast<uint32_t>(size);
    return true;
}

// Texts handed out by the translator are the caller's: malloc here, free below.
void* allocate(void*, size_t size, void*, qverr_Status*) {
    return std::malloc(size);
}

// Flattens a JSON value for printing, recursing into arrays: ["a", "b"] becomes "a, b". Numbers go
// through double, so 12 reads "12.000000"; null and objects give an empty string.
std::string text(const rapidjson::Value& v) {
    if (v.IsString()) {
        return v.GetString();
    }
    if (v.IsArray()) {
        std::string joined;
        for (const auto& element : v.GetArray()) {
            joined += (joined.empty() ? "" : ", ") + text(element);
        }
        return joined;
    }
    if (v.IsBool()) {
        return v.GetBool() ? "true" : "false";
    }
    if (v.IsNumber()) {
        return std::to_string(v.GetDouble());
    }
    return "";
}

std::string member(const rapidjson::Value& entry, const char* name) {
    // The checks come first because RapidJSON's operator[] requires an object that has the member.
    return entry.IsObject() && entry.HasMember(name) ? text(entry[name]) : "";
}

// The rendered payload: {"dynamic":[{type, key, value}...], "debug":[...]}.
void printRendered(const char* rendered, std::FILE* out) {
    rapidjson::Document d;
    d.Parse(rendered);
    // Text that does not parse leaves the document null, so it ends here too and prints nothing.
    if (!d.IsObject()) {
        return;
    }
    if (d.HasMember("dynamic") && d["dynamic"].IsArray()) {
        for (const auto& entry : d["dynamic"].GetArray()) {
            const std::string type = member(entry, "type");
            if (type == "usage") {
                std::fprintf(out, "  %s: %s\n", member(entry, "key").c_str(),
                             member(entry, "value").c_str());
            } else if (type == "header") {
                std::fprintf(out, "  %s:\n", member(entry, "value").c_str());
            } else if (type == "elaboration") {
                std::fprintf(out, "  %s\n", member(entry, "value").c_str());
            } else if (type == "empty") {
                std::fprintf(out, "\n");
            }
        }
    }
    std::string file, line, component;
    if (d.HasMember("debug") && d["debug"].IsArray()) {
        for (const auto& entry : d["debug"].GetArray()) {
            const std::string key = member(entry, "key");
            if (key == "File") {
                file = member(entry, "value");
            } else if (key == "Line") {
                line = member(entry, "value");
            } else if (key == "Component") {
                component = member(entry, "value");
            }
        }
    }
    // Line and component are shown only along with a file name.
    if (!file.empty()) {
        std::fprintf(out, "  Raised in %s, line %s%s%s%s\n", file.c_str(), line.c_str(),
                     component.empty() ? "" : " (", component.c_str(), component.empty() ? "" : ")");
    }
}

} // namespace

Status::Status() : record_{0, 0, reallocate, nullptr} {}

Status::~Status() {
    if (record_.json != nullptr) {
        record_.reallocate(&record_, 0);
    }
}

void printReadableError(const qverr_Status& status, std::FILE* out) {
    if (status.code == 0) {
        return;
    }
    const char* payload = status.json != nullptr ? status.json : "{}";
    std::fprintf(out, "%s %d (0x%08X)", status.code < 0 ? "Error" : "Warning", status.code,
                 static_cast<unsigned>(status.code));

    Status own; // the translator's own failures
    qvxlator_Translator* translator = qvxlator_exported_create(kDeviceTranslator, "{}", own.get());
    if (translator != nullptr) {
        char* description = translator->getStaticDesc(translator, status.code, kEnglish, allocate,
                                                       nullptr, own.get());
        std::fprintf(out, ": %s\n", description != nullptr ? description : "");
        std::free(description);
        // This entry of the translator is optional; without it only the static description
        // appears.
        if (translator->getDynamicDesc != nullptr) {
            char* rendered = translator->getDynamicDesc(translator, payload, kEnglish, "json1",
                                                        allocate, nullptr, own.get());
            if (rendered != nullptr) {
                printRendered(rendered, out);
            }
            std::free(rendered);
        }
        translator->destroy(translator);
    } else {
        // Ends the line with the code, which was begun without a newline.
        std::fprintf(out, "\n");
    }
    if (own.record().code < 0) {
        std::fprintf(out, "  (no description: the translator failed with %d)\n", own.record().code);
    }
    std::fprintf(out, "JSON: %s\n", payload);
}

} // namespace qvexample
