// Errors raised by the calibration data model, its archives and the calibration flash store.
//
// Every failure throws qverr::Exception naming the raise site, the error constant and the
// translator "mxlator_qvK47API". The constant texts and messages are read by the translator
// and the calibration tool, so they are fixed.
//
//     garnelCalData::raiseCalDataError(
//         garnelCalData::kErrorTimebaseCalibrationInvalid,
//         GARNELCALDATA_SITE("calibration/qvgarnelCalData/GarnelCalData",
//                            garnelCalData::kErrorTimebaseCalibrationInvalid));
#pragma once

#include <cstdint>
#include <utility>

#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace garnelCalData {

/// A status code and the text the payload quotes as its "error_constant".
struct CalDataError {
    std::int32_t code;
    const char* constant;
};

/// A key field, channel or impedance outside its valid set.
inline constexpr CalDataError kErrorInvalidParameter{
    static_cast<std::int32_t>(qvapalerr_invalidParameter), "qvapalerr_invalidParameter"};
/// A keyed query without an entry for its key.
inline constexpr CalDataError kErrorChannelConfigurationNotFound{
    qverr::code(0xBFFA8313), "hsaiCalDataErrors::kErrorChannelConfigurationNotFound"};
/// The timebase offset is not valid.
inline constexpr CalDataError kErrorTimebaseCalibrationInvalid{
    qverr::code(0xBFFA8311), "hsaiCalDataErrors::kErrorTimebaseCalibrationInvalid"};
/// Phase DAC coefficients not valid or a code out of range; a key that cannot be written.
inline constexpr CalDataError kErrorSoftwareFault{qverr::code(0xBFFA9178),
                                                  "qvmxl::kErrorSoftwareFault"};
/// A synchronisation calibration query this model does not answer.
inline constexpr CalDataError kErrorCalFunctionNotSupported{
    qverr::code(0xBFFA908D), "qvmxl::kErrorCalFunctionNotSupported"};

/// A flash record that is not valid where its length or payload is asked for; a password
/// digest of another length than 32; misc info whose two readings disagree.
inline constexpr CalDataError kErrorCorruptNonvolatileMemory{
    qverr::code(0xBFFA9174), "qvmxl::kErrorCorruptNonvolatileMemory"};

// Stored sections of a layout this driver cannot read: deviceVersion below the section
// version this driver writes (...TooNewFor...Data / ...ForHardware), or an oldest compatible
// version above it.
inline constexpr CalDataError kErrorSoftwareTooNewForHardware{
    qverr::code(0xBFFA902C), "qvmxl::kErrorSoftwareTooNewForHardware"};
inline constexpr CalDataError kErrorHardwareTooNewForSoftware{
    qverr::code(0xBFFA902D), "qvmxl::kErrorHardwareTooNewForSoftware"};
inline constexpr CalDataError kErrorSoftwareTooNewForExtCalibrationData{
    qverr::code(0xBFFA9029), "qvmxl::kErrorSoftwareTooNewForExtCalibrationData"};
inline constexpr CalDataError kErrorExtCalibrationDataTooNewForSoftware{
    qverr::code(0xBFFA902B), "qvmxl::kErrorExtCalibrationDataTooNewForSoftware"};
inline constexpr CalDataError kErrorSoftwareTooNewForSelfCalibrationData{
    qverr::code(0xBFFA9028), "qvmxl::kErrorSoftwareTooNewForSelfCalibrationData"};
inline constexpr CalDataError kErrorSelfCalibrationDataTooNewForSoftware{
    qverr::code(0xBFFA902A), "qvmxl::kErrorSelfCalibrationDataTooNewForSoftware"};

// Section data that cannot be read, one code per section; raised with the header entry
// kHeaderInvalidCalibrationData.
inline constexpr CalDataError kErrorFactorySectionUnreadable{qverr::code(0xBFFA9178), "errorCode"};
inline constexpr CalDataError kErrorExternalSectionUnreadable{qverr::code(0xBFFA9095),
                                                              "errorCode"};
inline constexpr CalDataError kErrorSelfSectionUnreadable{qverr::code(0xBFFA9063), "errorCode"};

// Messages of kErrorInvalidParameter: one bare string in "ordered_data".
inline constexpr const char* kMessageInvalidChannel = "Invalid Channel";
inline constexpr const char* kMessageInvalidAdcCores = "Invalid Adc Cores";
inline constexpr const char* kMessageInvalidImpedance = "Invalid Impedance";
inline constexpr const char* kMessageInvalidBandwidth = "Invalid Bandwidth";
inline constexpr const char* kMessageInvalidCoupling = "Invalid Coupling";
inline constexpr const char* kMessageInvalidVerticalRange = "Invalid Vertical Range Setting";

/// A calibration file that cannot be read or written: reported as the standard exception
/// it replaces (the archive library's text under "std_exception_what"), with the errno of
/// the failed step under "internal_error".
inline constexpr CalDataError kErrorFileAccess{qverr::kErrorPlatformInternal,
                                               "Errors::internalSoftwareError"};
/// A value the XML form cannot hold (NaN, an infinity): the export names it and writes nothing.
inline constexpr CalDataError kErrorValueWithoutXmlForm{qverr::kErrorInvalidValue,
                                                        "qverr::kErrorInvalidValue"};
/// Header entry of kErrorCorruptNonvolatileMemory when a flash write did not read back as
/// written (a write-protected or failing flash).
inline constexpr const char* kHeaderFlashWriteNotKept = "Written calibration record did not read back";

/// Usage of the header entry that unreadable section data carries.
inline constexpr const char* kHeaderInvalidCalibrationData = "Invalid Calibration Data";

/// Throws the error with its site; when the code is taken, names the translator and calls
/// fill(qverr::ErrorPayload) to append the entries.
template <class Fill>
[[noreturn]] void raiseCalDataError(const CalDataError& error, const qverr_ErrorSite* site,
                                    Fill&& fill) {
    qverr::raiseWith(error.code, site, qverr::kTranslatorQvK47API, std::forward<Fill>(fill));
}

/// As above, with the translator named and no entries.
[[noreturn]] void raiseCalDataError(const CalDataError& error, const qverr_ErrorSite* site);

/// Throws kErrorInvalidParameter with MESSAGE as its one bare string entry.
[[noreturn]] void raiseInvalidParameter(const qverr_ErrorSite* site, const char* message);

} // namespace garnelCalData

/// Static raise site: the file as the payload names it (without extension), this line, and
/// the constant text of a garnelCalData::CalDataError.
#define GARNELCALDATA_SITE(file, error)                                                           \
    ([]() noexcept -> const qverr_ErrorSite* {                                                    \
        static const qverr_ErrorSite garnelCalDataSite_{(file), __LINE__, QV_COMPONENT_NAME,      \
                                                        (error).constant};                        \
        return &garnelCalDataSite_;                                                               \
    }())
