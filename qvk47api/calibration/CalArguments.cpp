/*
 * Checks and converts the raw pointers and lengths of calibration calls, and hands lists of
 * doubles back to caller buffers. Text arguments are meant to pass requireTextPointer before
 * textArgument, which by itself turns a null pointer into an empty text. Failures leave as raised
 * rule errors, and no state is kept between calls.
 */
#include "calibration/CalArguments.h"

#include <algorithm>
#include <cstring>

#include "calibration/GarnelCalErrors.h"
#include "hardware/HardwareErrors.h"

namespace qvK47API {

namespace {
constexpr const char* kSource = "calibration/CalArguments";
} // namespace

void requireTextPointer(const char* pointer, std::uint32_t length, const char* name) {
    if (pointer == nullptr && length != 0)
        qvsdo::raiseRuleError(kCalTextWithoutPointer,
                              QVSDO_RULE_SITE(kSource, __LINE__, kCalTextWithoutPointer),
                              [&](const qverr::ErrorPayload& p) {
                                  return p.addUsageString(qverr::kUsageTypeParameterName, name);
                              });
}

std::string textArgument(const char* pointer, std::uint32_t length) {
    return pointer == nullptr ? std::string() : std::string(pointer, length);
}

std::string fileNameArgument(const char* pointer, std::uint32_t length) {
    // Only the counted bytes are searched: "a.bin" with length 5 passes, while length 6, which
    // takes in the terminator, is refused.
    if (std::memchr(pointer, '\0', length) != nullptr)
        qvsdo::raiseRuleError(
            kErrorInvalidParameter, QVSDO_RULE_SITE(kSource, __LINE__, kErrorInvalidParameter),
            [](const qverr::ErrorPayload& p) {
                return p.addUsageString(qverr::kUsageTypeParameterName, "filename");
            });
    return std::string(pointer, length);
}

void copyOutArrays(std::initializer_list<ArrayOut> arrays) {
    for (const ArrayOut& a : arrays)
        if (a.size != nullptr)
            *a.size = static_cast<std::int32_t>(a.list.size());
    for (const ArrayOut& a : arrays) {
        if (a.buffer == nullptr)
            continue;
        // Lists of 3 and 5 elements with capacities 3 and 4: the first is copied, the second
        // raises, and both sizes are already written.
        if (a.capacity < a.list.size())
            qvsdo::raiseRuleError(kCalBufferTooSmall,
                                  QVSDO_RULE_SITE(kSource, __LINE__, kCalBufferTooSmall),
                                  [](const qverr::ErrorPayload&) {});
        std::copy(a.list.begin(), a.list.end(), a.buffer);
    }
}

} // namespace qvK47API
