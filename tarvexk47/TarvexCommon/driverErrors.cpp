/*
 * Turns failures into the codes and message numbers the driver reports: a status into the
 * session's error information, a measurement result code into a message number, a caught exception
 * into a status.
 */
#include "TarvexCommon/driverErrors.h"

#include "support/exception.h"

namespace tarvexcommon {

ViStatus recordError(ViSession vi, ViStatus status) noexcept {
    Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// The numbers follow no fixed offset (6 gives 3008 but 7 gives 3006), hence a searched table; 13
// has no row and gives 3037.
std::int32_t measurementMessage(std::uint32_t code) noexcept {
    // Result code and message number, in the order of the result codes.
    static constexpr struct {
        std::uint32_t code;
        std::int32_t message;
    } kMessages[] = {
        {0, 3000},  {1, 3001},  {2, 3002},  {3, 3003},  {4, 3004},  {5, 3005},  {6, 3008},
        {7, 3006},  {8, 3007},  {9, 3009},  {10, 3010}, {11, 3011}, {12, 3012}, {15, 3013},
        {16, 3014}, {20, 3016}, {21, 3017}, {26, 3018}, {30, 3019}, {31, 3020}, {32, 3021},
        {33, 3022}, {34, 3023}, {35, 3024}, {36, 3025}, {37, 3026}, {39, 3027}, {40, 3028},
        {41, 3029}, {42, 3030}, {43, 3031}, {44, 3032}, {45, 3033}, {46, 3034}, {47, 3035},
        {48, 3036}, {49, 3015}, {50, 3038}, {51, 3039},
    };
    for (const auto& entry : kMessages)
        if (entry.code == code)
            return entry.message;
    return 3037;
}

// Call it only inside a catch block. The code is copied out before the release.
ViStatus currentExceptionStatus() noexcept {
    qverr_Status status;
    qverr_Status_init(&status);
    atat::translateException(&status, atat::deviceApiExceptionCodes());
    const ViStatus code = status.code;
    qverr_Status_release(&status);
    return code;
}

} // namespace tarvexcommon
