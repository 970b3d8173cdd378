/*
 * Turns a load mode into a calibration data model. The mode decides which flash sections are read
 * and whether an invalid one is an error or is simply left out. Each section is described by a
 * constant that bundles its flash accessors with its errors, so one set of helpers serves all
 * three. The sections arrive as byte blobs, an empty blob standing for a section not taken, and
 * the model is built from them only after all reads have succeeded.
 */
#include "hardware/CalDataLoader.h"

#include <vector>

#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/HardwareErrors.h"

namespace qvK47API {
namespace {

using Blob = std::vector<std::uint8_t>;
using garnelNonvolatileMap::GarnelCalFlash;

// The line comes in as an argument, so the reported position does not shift when code here moves.
constexpr qverr_ErrorSite siteOf(const qvsdo::RuleError& error, int line) {
    return qverr_ErrorSite{kHardwareSource, line, QV_COMPONENT_NAME, error.constant};
}

// One section of the flash as the loader sees it, with the errors of its own.
struct Section {
    // True means the section is not usable; mind the inverted sense when adding a check.
    bool (GarnelCalFlash::*isInvalid)();
    std::uint32_t (GarnelCalFlash::*length)();
    // Returns how many bytes it read, which readSection() compares with the length.
    std::uint32_t (GarnelCalFlash::*read)(void*, std::uint32_t);
    std::int32_t invalidCode;
    qverr_ErrorSite invalidSite;
    // A short read has its own code because the factory section reports it differently from an
    // invalid section.
    std::int32_t shortCode;
    qverr_ErrorSite shortSite;
};

// Both failures share one code here; only the line in the site tells them apart.
const Section kSelf{&GarnelCalFlash::isSelfBlobInvalid,
                    &GarnelCalFlash::getSelfBlobLength,
                    &GarnelCalFlash::readSelfBlob,
                    kErrorSelfCalConstsInvalid.code,
                    siteOf(kErrorSelfCalConstsInvalid, kSelfSectionInvalidLine),
                    kErrorSelfCalConstsInvalid.code,
                    siteOf(kErrorSelfCalConstsInvalid, kSelfSectionShortLine)};
const Section kExternal{&GarnelCalFlash::isExternalBlobInvalid,
                        &GarnelCalFlash::getExternalBlobLength,
                        &GarnelCalFlash::readExternalBlob,
                        kErrorExtCalConstsInvalid.code,
                        siteOf(kErrorExtCalConstsInvalid, kExternalSectionInvalidLine),
                        kErrorExtCalConstsInvalid.code,
                        siteOf(kErrorExtCalConstsInvalid, kExternalSectionShortLine)};
// The factory section is the one every mode that reads sections relies on.
const Section kFactory{&GarnelCalFlash::isFactoryBlobInvalid,
                       &GarnelCalFlash::getFactoryBlobLength,
                       &GarnelCalFlash::readFactoryBlob,
                       kErrorPlatformSoftwareFault.code,
                       siteOf(kErrorPlatformSoftwareFault, kFactorySectionInvalidLine),
                       kErrorSoftwareFault.code,
                       siteOf(kErrorSoftwareFault, kFactorySectionShortLine)};
const qverr_ErrorSite kUnknownModeSite = siteOf(kErrorInvalidParameter, kUnknownLoadModeLine);

Blob readSection(GarnelCalFlash& flash, const Section& section) {
    const std::uint32_t length = (flash.*section.length)();
    Blob blob(length);
    // With a length of 100, a read of 99 raises the error. With a length of 0 it cannot, and the
    // blob stays empty.
    if ((flash.*section.read)(blob.data(), length) < length) {
        raiseHardwareError(section.shortCode, &section.shortSite);
    }
    return blob;
}

Blob requireSection(GarnelCalFlash& flash, const Section& section) {
    // Validity is checked before the length is asked for, so an invalid section is not read.
    if ((flash.*section.isInvalid)()) {
        raiseHardwareError(section.invalidCode, &section.invalidSite);
    }
    return readSection(flash, section);
}

Blob sectionWhenValid(GarnelCalFlash& flash, const Section& section) {
    // Only invalidity is tolerated: a valid section that reads short still raises.
    return (flash.*section.isInvalid)() ? Blob{} : readSection(flash, section);
}

} // namespace

std::shared_ptr<garnelCalData::GarnelCalData> loadCalData(GarnelCalFlash& flash,
                                                          std::uint16_t mode) {
    Blob self;
    Blob external;
    Blob factory;
    switch (mode) {
    case 3:
    case 2:
        // The order decides which error surfaces: in mode 3, if self-calibration and factory are
        // both invalid, the self-calibration error is raised.
        self = mode == 3 ? requireSection(flash, kSelf) : sectionWhenValid(flash, kSelf);
        external = requireSection(flash, kExternal);
        factory = requireSection(flash, kFactory);
        break;
    case 1:
        external = sectionWhenValid(flash, kExternal);
        factory = requireSection(flash, kFactory);
        break;
    case 0:
        // An invalid factory section is no error here, so the model may be built from three empty
        // blobs.
        factory = sectionWhenValid(flash, kFactory);
        break;
    case 4:
        // Returns without touching the flash, as mode 5 does.
        return std::make_shared<garnelCalData::GarnelCalData>();
    case 5: {
        auto defaults = std::make_shared<garnelCalData::GarnelCalData>();
        defaults->loadDefaults(true);
        return defaults;
    }
    default:
        raiseHardwareError(kErrorInvalidParameter.code, &kUnknownModeSite);
    }
    // The order is factory, external, self, the reverse of the reads; all three share a type, so a
    // swap would compile.
    return std::make_shared<garnelCalData::GarnelCalData>(factory, external, self);
}

} // namespace qvK47API
