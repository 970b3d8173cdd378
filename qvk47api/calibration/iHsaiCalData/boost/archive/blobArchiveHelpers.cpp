/*
 * Writes a calibration section through a binary archive into a string, reads one back from a range
 * of bytes, and builds two of the errors that saving and loading raise. A save collects its bytes
 * in a local stream and appends them as the last step. A load lays a stream buffer over the
 * caller's bytes and turns archive exceptions met in the section into the caller's code. The
 * position helpers tell which member and key a refused save had reached.
 */
#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"

#include <sstream>
#include <string>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream_buffer.hpp>

#include "calibration/calbs/portable_binary_iarchive.h"
#include "calibration/calbs/portable_binary_oarchive.h"
#include "calibration/qvgarnelCalData/serialization/CalDataSerialization.h"

namespace garnelCalData {

void raiseInvalidCalibrationData(const CalDataError& errorCode) {
    // The three sections' codes quote one constant text.
    raiseCalDataError(
        errorCode,
        GARNELCALDATA_SITE("calibration/iHsaiCalData/boost/archive/archiveHelpers",
                           kErrorFactorySectionUnreadable),
        [](const qverr::ErrorPayload& p) { return p.addHeaderEntry(kHeaderInvalidCalibrationData); });
}

namespace archive {

std::string positionName(const SavePosition& position) {
    // A null pointer leaves its part out: a position with a member alone gives the member and a
    // slash, an empty position gives an empty text. The closing slash lets the caller append a
    // field name directly.
    std::ostringstream name;
    if (position.member != nullptr)
        name << position.member << '/';
    if (position.key != nullptr) {
        const tDeviceConfigurationKey& k = *position.key;
        name << "item[channel=" << k.channel << " adcCores=" << k.adcCores
             << " impedance=" << k.impedance << " bandwidth=" << k.bandwidth
             << " coupling=" << k.coupling << " verticalRange=" << k.verticalRange
             << " inputAttenuation=" << k.inputAttenuation << "]/";
    }
    return name.str();
}

void raiseKeyNotValid(const SavePosition& position) {
    const std::string name = positionName(position) + "first/valid";
    const std::string comment =
        std::string("The ") + (position.section != nullptr ? position.section : "calibration") +
        " section holds a key marked not valid, which cannot be written";
    raiseCalDataError(kErrorSoftwareFault,
                      GARNELCALDATA_SITE(kSerializationFile, kErrorSoftwareFault),
                      [&](const qverr::ErrorPayload& p) {
                          return p.addUsageString(qverr::kUsageTypeParameterName, name)
                              .addUsageBool(qverr::kUsageTypeInvalidValue, false)
                              .addComment(comment);
                      });
}

} // namespace archive

template <class Section> void saveObjectToBlob(const Section& object, std::string& out) {
    std::ostringstream os;
    {
        // The inner block ends the archive's life before os is read, so whatever its destructor
        // still writes is in the blob.
        calbs::portable_binary_oarchive oa(os);
        oa << boost::serialization::make_nvp("data", object);
    }
    out += os.str();
}

template <class Section>
void loadObjectFromBlob(std::span<const std::uint8_t> bytes, Section& object,
                        const CalDataError& errorCode) {
    // Reads the caller's memory in place, so bytes must stay valid until the load returns.
    boost::iostreams::stream_buffer<boost::iostreams::array_source> sb(
        reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Header errors are the archive's own.
    calbs::portable_binary_iarchive ia(sb);
    // Gives the section's loading code access to the input buffer, so it must be set before the
    // read starts.
    ia.template get_helper<archive::InputLimit>(&archive::kInputLimitKey).source = &sb;
    try {
        ia >> boost::serialization::make_nvp("data", object);
    } catch (const boost::archive::archive_exception&) {
        raiseInvalidCalibrationData(errorCode);
    }
}

#define GARNELCALDATA_BLOB_ARCHIVES(Section)                                                       \
    template void saveObjectToBlob<Section>(const Section&, std::string&);                         \
    template void loadObjectFromBlob<Section>(std::span<const std::uint8_t>, Section&,             \
                                              const CalDataError&);
// The templates are defined in this source file, so a new section type needs its own line here or
// its callers fail to link.
GARNELCALDATA_BLOB_ARCHIVES(FactoryCalData)
GARNELCALDATA_BLOB_ARCHIVES(ExternalCalData)
GARNELCALDATA_BLOB_ARCHIVES(SelfCalData)

} // namespace garnelCalData
