/*
 * Puts the driver's requests through checks and a refresh before the registry computes anything. A
 * measurement first tests its pointers, then the two-channel rule, then calls refreshSettings,
 * which drops the cached results if the data, the settings or a library read earlier changed, and
 * only then clears newData_ and asks the registry. The processing chain itself lives in the
 * registry; hasTwoChannelStep is kept beside it here and has to change together with it.
 */
#include "measurement/measLib.h"

#include "measurement/measCodes.h"

bool measIsTwoChannel(std::uint32_t id) {
    return id == 1014 || id == 1018 || (id >= 4012 && id <= 4015);
}

measLib::measLib(measArray* input, measClassTable classes)
    : input_(input), registry_(input, classes) {
    settings.init();
}

void measLib::markNewData() {
    newData_ = true;
    registry_.inputRenewed();
}

void measLib::markRecord(std::int64_t number) {
    newData_ = true;
    registry_.inputRefilled(number);
}

std::uint32_t measLib::checkReference(std::uint32_t id) const {
    if (!measIsTwoChannel(id)) return measCode::kSuccess;
    if (settings.otherChannel == this) return measCode::kReferenceIsSelf;
    // A null reference passes this check; only a reference that is set is asked for its steps.
    if (settings.otherChannel != nullptr && settings.otherChannel->hasTwoChannelStep != 0)
        return measCode::kReferenceBusy;
    return measCode::kSuccess;
}

std::uint32_t measLib::measure(std::uint32_t id, double* result) {
    if (result == nullptr) return measCode::kNullPointer;
    if (const std::uint32_t code = checkReference(id); code != 0) return code;
    refreshSettings();
    // Cleared after refreshSettings, which reads the flag: cleared before, a new record could be
    // answered with results of the last one. A registry error does not set it again, because the
    // old results are already dropped.
    newData_ = false;
    return registry_.measureScalar(id, result);
}

std::uint32_t measLib::measureStatistics(std::uint32_t id, double* value, double* mean,
                                         double* stdev, double* minimum, double* maximum,
                                         std::int32_t* count) {
    if (value == nullptr || mean == nullptr || stdev == nullptr || minimum == nullptr ||
        maximum == nullptr || count == nullptr)
        return measCode::kNullPointer;
    if (const std::uint32_t code = checkReference(id); code != 0) return code;
    refreshSettings();
    newData_ = false;
    return registry_.measureStatistics(id, value, mean, stdev, minimum, maximum, count);
}

std::uint32_t measLib::measureArray(std::uint32_t id, std::uint32_t capacity, double* buffer,
                                    std::uint32_t* outCount, double* outInitialX,
                                    double* outXIncrement) {
    if (outCount == nullptr || outInitialX == nullptr || outXIncrement == nullptr ||
        (buffer == nullptr && capacity != 0))
        return measCode::kNullPointer;
    if (const std::uint32_t code = checkReference(id); code != 0) return code;
    refreshSettings();
    newData_ = false;
    return registry_.measureArray(id, capacity, buffer, outCount, outInitialX, outXIncrement);
}

bool measLib::readsUnchanged() const {
    if (registry_.readsLost) return false;
    if (walking_) return true;
    walking_ = true;
    bool unchanged = true;
    // Library A may hold reads of B and B reads of A: the walk from A asks B, B asks A again, and
    // walking_ ends it there.
    for (std::uint32_t i = 0; unchanged && i < registry_.readCount; ++i)
        unchanged = registry_.reads[i].library->unchangedSince(registry_.reads[i].revision);
    walking_ = false;
    return unchanged;
}

bool measLib::unchangedSince(std::uint64_t revision) const {
    return !newData_ && registry_.revision == revision && settings.equals(*registry_.settings) &&
           readsUnchanged();
}

void measLib::refreshSettings() {
    if (!newData_ && settings.equals(*registry_.settings) && readsUnchanged()) return;
    registry_.invalidateAll(measId::kAll);
    registry_.settings->copy(settings);
}

std::uint32_t measLib::addProcessingStep(std::uint32_t id) {
    if (measIsTwoChannel(id)) {
        if (const std::uint32_t code = checkReference(id); code != 0) return code;
        hasTwoChannelStep = 1;
    }
    // The registry copies its current settings into the step, so the driver's must have arrived
    // there first. newData_ is left as it is, so the next measurement still sees a pending record.
    refreshSettings();
    return registry_.addProcessingStep(id);
}

void measLib::clearProcessingSteps() {
    hasTwoChannelStep = 0;
    registry_.clearProcessingSteps();
}

std::uint32_t measLib::restoreSteps(const SavedChain& saved) {
    const std::uint32_t code = registry_.restoreProcessingSteps(saved.steps);
    hasTwoChannelStep = code == 0 ? saved.twoChannelStep : 0;
    return code;
}

void measLib::giveBack(Aside& aside) {
    // doPreprocess raises chainRuns with each run, so an equal count means the chain did not run
    // since setAside and the results may stand.
    if (registry_.chainRuns == aside.chainRuns) return;
    registry_.restoreEveryCarried(aside.carried);
    // The chain starts again from the input as it arrived.
    registry_.invalidateAll(measId::kAll);
}

void measLib::takeBackSteps(const ChainMark& mark) {
    registry_.truncateProcessingSteps(mark.steps);
    hasTwoChannelStep = mark.twoChannelStep;
}
