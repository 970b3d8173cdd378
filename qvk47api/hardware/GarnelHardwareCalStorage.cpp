// The calibration flash of the real module: the section commits, the erase and the records
// that need no password. The password-guarded writers are with the password check.
#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"

namespace qvK47API {
namespace {

// Clamping keeps an oversized blob visibly oversized. A plain cast would wrap, turning a size of
// 0x100000010 into 0x10 and passing off a fragment as the whole blob.
std::uint32_t blobLength(const std::string& blob) {
    // The flash section is far smaller than 4 GiB; its own check refuses what does not fit.
    return blob.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(blob.size());
}

} // namespace

// The whole section is serialized in memory before the flash is touched, so a failure while saving
// leaves the stored section as it was. The blob is local and has to live until the write returns.
void GarnelHardware::commitFactoryCalDataToFlash() {
    std::string blob;
    calData->saveFactoryCalDataToBlob(blob);
    calFlash->writeFactoryBlob(blob.data(), blobLength(blob));
}

void GarnelHardware::commitSelfCalDataToFlash() {
    std::string blob;
    calData->saveSelfCalDataToBlob(blob);
    calFlash->writeSelfBlob(blob.data(), blobLength(blob));
}

void GarnelHardware::commitExternalCalDataToFlash(const std::string& externalCalPassword) {
    std::string blob;
    calData->saveExternalCalDataToBlob(blob);
    // The password is checked after the blob is built but before the write. A check that throws
    // therefore costs only the serialization and leaves the flash unchanged.
    checkCalibrationPassword(externalCalPassword);
    calFlash->writeExternalBlob(blob.data(), blobLength(blob));
}

// Only the flash object is addressed; this method leaves the data held in calData alone.
void GarnelHardware::eraseCalFlash() {
    calFlash->eraseAll();
}

// Both pointers are dereferenced here to form references, so the caller must pass valid ones. The
// same holds for the other date getters.
void GarnelHardware::getVerificationDate(std::uint64_t* verificationDate_msb,
                                         std::uint64_t* verificationDate_lsb) {
    calFlash->readVerificationDate(*verificationDate_msb, *verificationDate_lsb);
}

void GarnelHardware::getCalibrationDueDate(std::uint64_t* calibrationDueDate_msb,
                                           std::uint64_t* calibrationDueDate_lsb) {
    calFlash->readCalibrationDueDate(*calibrationDueDate_msb, *calibrationDueDate_lsb);
}

std::string GarnelHardware::getMiscInfo() {
    return calFlash->readMiscInfo();
}

void GarnelHardware::getExternalCalAdjustmentDateAndTemperature(std::uint64_t* adjustmentDate_msb,
                                                                std::uint64_t* adjustmentDate_lsb,
                                                                double* temperature) {
    calFlash->readExternalAdjustment(*adjustmentDate_msb, *adjustmentDate_lsb, *temperature);
}

void GarnelHardware::setSelfCalAdjustmentDateAndTemperature(std::uint64_t adjustmentDate_msb,
                                                            std::uint64_t adjustmentDate_lsb,
                                                            double temperature) {
    // The temperature is checked ahead of the write, so that a NaN or infinity does not reach the
    // flash. The two date words are passed on as they are.
    requireFiniteArgument("temperature", temperature);
    calFlash->writeSelfAdjustment(adjustmentDate_msb, adjustmentDate_lsb, temperature);
}

// Reads back the three values that setSelfCalAdjustmentDateAndTemperature stores.
void GarnelHardware::getSelfCalAdjustmentDateAndTemperature(std::uint64_t* adjustmentDate_msb,
                                                            std::uint64_t* adjustmentDate_lsb,
                                                            double* temperature) {
    calFlash->readSelfAdjustment(*adjustmentDate_msb, *adjustmentDate_lsb, *temperature);
}

} // namespace qvK47API
