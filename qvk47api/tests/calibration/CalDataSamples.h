// Calibration data for the archive tests: every field of every section holds a value of its
// own, every map one or two entries.
#pragma once

#include <cstdint>
#include <string>

#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/KeyShapes.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace caldata_test {

/// Small sections, stamped as a save stamps them.
inline garnelCalData::GarnelCalData sampleCalData() {
    using namespace garnelCalData;
    GarnelCalData cal;
    // 2^63 + 5: a fraction above the signed range, stored as a negative integer.
    cal.setModuleInfo({0x8000000000000005ull, 3600000000ull});
    cal.setAdcCalData(1, 0, 500, 3, true);
    cal.setOmicBwCalData(0, 1, 7, 250);
    cal.setFifoCalSampleIndex(-17);
    cal.setExternalTriggerDelay(-2.5e-9);
    cal.setMagnitudeResponse(1, 1, 0, 4, {-0.5, -3.0}, {1e6, 2e6, 3e6}, 0.125);
    cal.setEqualization(0, 1, 1, 1, 9, {0.25, -0.75, 1e-300}, 4e-12);
    cal.setSoftwareLimitedMemorySize(2048);
    cal.setSystemLevelHealthVoltageLevel(0, 1.5);
    cal.setSystemLevelHealthVoltageLevel(1, -1.5);
    cal.setSystemLevelHealthEnabled(1);
    cal.setTimebaseOffset(0x1234);
    cal.setCompensatedAttenuation(0, 2, 700);
    cal.setCompensatedAttenuation(1, 8, 900);
    cal.setDcReference(0, 0, 0, 1, 3, 320.5, 32000.25);
    cal.setDcReference(1, 1, 1, 0, 6, 330.5, 33000.25);
    cal.setDcGainOffset(0, 1, 1, 0, 0, 1.01, -0.02);
    cal.setDcGainOffset(1, 0, 0, 1, 5, 0.99, 0.03);
    cal.setPhaseDacCoefficients({100.0, 2.0, -0.5});
    cal.invalidatePhaseDacCoefficients();

    FactoryCalData& f = cal.factoryCalData();
    f.reservedField.reservedFieldMap = {{1, 10}, {65535, 0xFFFFFFFF}};
    // A key outside its map's shape: kept and written again, found by no query.
    f.adcCalData.gainOffsetMap[tDeviceConfigurationKey(1, 0, 1, 0, 0, 9, 1)].gain = 77;
    f.adcCalData.reservedField.reservedFieldMap = {{2, 20}};
    cal.externalCalData().dcReferenceCalData_1Mohm_ch1.reservedField.reservedFieldMap = {{3, 30}};
    cal.selfCalData().reservedField.reservedFieldMap = {{4, 40}};

    std::string scratch;
    cal.saveFactoryCalDataToBlob(scratch);
    cal.saveExternalCalDataToBlob(scratch);
    cal.saveSelfCalDataToBlob(scratch);
    return cal;
}

/// The section's XML document: equal documents, equal sections.
template <class Section> std::string xmlOf(const Section& section) {
    std::string out;
    garnelCalData::saveObjectToXml(section, out);
    return out;
}

} // namespace caldata_test
