// Device directories for the system configuration stand-in, written as the
// stand-in reads them (platform/qvsysapi/include/qvsysapi_standin.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qvK47ProductIds.h"
#include "qvsysapi.h"
#include "qvsysapi_standin.h"

namespace sysapitest {

// Escapes just the double quote and the backslash, so a"b comes out as "a\"b" with its outer
// quotes. Control characters go through unchanged, so a text with a line break would not give a
// valid JSON string.
inline std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

/// One driver entry of a device.
struct Entry {
    std::string driver;
    std::string resource;
    std::string alias;
    std::string driverDevice;
};

// Collects the properties as ready JSON fragments, one per id. Each setter returns the device
// itself so that calls can be chained, and a later call for the same id replaces what an earlier
// one stored.
class Device {
public:
    /// A device that may be opened (0x1024000 = 1).
    Device() { number(qvsys::kPropertyPresent, 1); }

    // All property setters end here. The fragment is put into the directory as it stands, so it
    // must be a complete JSON value; a plain text has to go through text() to get its quotes.
    Device& raw(uint32_t id, const std::string& json) {
        properties_[id] = json;
        return *this;
    }
    Device& number(uint32_t id, int64_t value) { return raw(id, std::to_string(value)); }
    Device& text(uint32_t id, const std::string& value) { return raw(id, quoted(value)); }
    // Seventeen significant digits bring a finite double back exactly. The wrapping object keeps a
    // real apart from an integer: 2.0 prints as a bare 2, which number() would store in the same
    // way.
    Device& real(uint32_t id, double value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "{\"real\":%.17g}", value);
        return raw(id, buffer);
    }
    // The error object takes the place of the value under the same id, so a property holds either
    // a value or an error, whichever was set last.
    Device& failing(uint32_t id, int32_t code) {
        char json[48];
        std::snprintf(json, sizeof json, "{\"error\":%d}", code);
        return raw(id, json);
    }
    // Also takes out what the constructor put in, such as kPropertyPresent; an id that was never
    // set is no error.
    Device& without(uint32_t id) {
        properties_.erase(id);
        return *this;
    }
    Device& date(uint32_t id, int year, int month, int day) {
        char json[64];
        std::snprintf(json, sizeof json, "{\"date\":[%d,%d,%d]}", year, month, day);
        return raw(id, json);
    }
    // An empty vector gives {"bytes":[]}, a property that is there but has no bytes. The numbers
    // are written in decimal without a range check.
    Device& bytes(uint32_t id, const std::vector<int>& values) {
        std::string json = "{\"bytes\":[";
        for (size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                json += ",";
            json += std::to_string(values[i]);
        }
        return raw(id, json + "]}");
    }
    Device& key(const std::string& value) { return text(qvsys::kPropertyDeviceKey, value); }
    /// Adds a driver entry (count 0x101C000, and the entry's texts).
    Device& entry(const Entry& e) {
        // The index is the count before this entry, and each text goes to its base id plus that
        // index. The second entry therefore writes kPropertyEntryDriverName + 1 and raises the
        // stored count from 1 to 2.
        const uint32_t j = entries_++;
        number(qvsys::kPropertyEntryCount, entries_);
        text(qvsys::kPropertyEntryDriverName + j, e.driver);
        text(qvsys::kPropertyEntryResourceName + j, e.resource);
        text(qvsys::kPropertyEntryAlias + j, e.alias);
        return text(qvsys::kPropertyEntryDriverDeviceName + j, e.driverDevice);
    }
    Device& selfTest(int32_t result) {
        selfTest_ = result;
        return *this;
    }
    Device& selfCalibration(const std::string& answer) {
        selfCalibration_ = answer;
        return *this;
    }

    // The map is ordered, so properties come out by ascending id whatever the order of the
    // setters, and equal devices give equal text.
    std::string json() const {
        std::string out = "{\"properties\":{";
        bool first = true;
        for (const auto& [id, value] : properties_) {
            char key[16];
            // The longest key, "0xFFFFFFFF": with its quotes and colon, takes 13 characters and
            // the terminator, which fits the 16.
            std::snprintf(key, sizeof key, "\"0x%X\":", id);
            if (!first)
                out += ",";
            out += key;
            out += value;
            first = false;
        }
        out += "},\"selfTest\":";
        out += std::to_string(selfTest_);
        out += ",\"selfCalibration\":";
        // The self-calibration answer is written as a JSON string, the self-test result above as a
        // plain number.
        out += quoted(selfCalibration_);
        return out + "}";
    }

private:
    std::map<uint32_t, std::string> properties_;
    uint32_t entries_ = 0;
    int32_t selfTest_ = 0;
    std::string selfCalibration_ = "0";
};

/// Makes DEVICES the stand-in's directory.
inline void setDirectory(const std::vector<Device>& devices) {
    std::string json = "{\"devices\":[";
    for (size_t i = 0; i < devices.size(); ++i) {
        if (i > 0)
            json += ",";
        json += devices[i].json();
    }
    // A fatal assertion leaves just this function, which must return void for it; the calling test
    // runs on unless it checks for the failure itself.
    ASSERT_EQ(qvsysapi_standin_setDirectory((json + "]}").c_str()), 0) << json;
}

inline std::vector<std::string> log() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < qvsysapi_standin_logSize(); ++i)
        lines.emplace_back(qvsysapi_standin_logLine(i));
    return lines;
}

// The search is allowed to match at position 0 alone, so a line with the prefix further in does
// not count; an empty prefix counts every line.
inline int count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

/// A simulated K47 named "DevN" (alias "devN", key "key-devN") in slot
/// "PXI1Slot<N+1>", with the serial number and identifier bytes given.
inline Device simulatedK47(int n, const std::string& serial, const std::vector<int>& identifier) {
    const std::string id = std::to_string(n);
    // With n = 0 this gives "Dev0", "dev0", "key-dev0" and "PXI1Slot1". The chain yields a
    // reference to the temporary, from which the returned device is copied before the temporary
    // ends.
    return Device()
        .key("key-dev" + id)
        .entry({"tarvexk47", "PXI1Slot" + std::to_string(n + 1), "Dev" + id, "dev" + id})
        .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
        .number(qvsys::kPropertySimulated, 1)
        .text(qvsys::kPropertySerialNumber, serial)
        .bytes(qvsys::kPropertyIdentifier, identifier);
}

} // namespace sysapitest
