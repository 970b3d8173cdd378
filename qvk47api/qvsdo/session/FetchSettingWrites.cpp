#include "qvsdo/session/FetchSettingWrites.h"

#include "qvsdo/attributes/ScopeSessionAttributes.h"

namespace qvsdo {

namespace {

template <class Attribute> void flagThrough(Attribute& attribute) noexcept {
    attribute.getDesiredNode().getDependency()->markResolveRequiredThrough();
}

} // namespace

void FetchSettingWrites::undoWhatVanishedWritesLeft() noexcept {
    const bool wrote = writing.load(std::memory_order_relaxed);
    if (!wrote && !rulesRunning.load(std::memory_order_relaxed))
        return;
    if (wrote && kept.putBack != nullptr)
        kept.putBack(kept);
    // A mark cut short leaves rules below a flagged node unflagged, which a
    // later mark would not reach; a run cut short may have done the same.
    FetchParameterAttributes& f = attributes->fetchParameters;
    flagThrough(f.fetchRelativeTo);
    flagThrough(f.fetchOffset);
    flagThrough(f.fetchRecordNumber);
    flagThrough(f.fetchNumRecords);
    flagThrough(f.fetchNumSamples);
    flagThrough(f.fetchDataType);
    flagThrough(f.fetchNumWaveforms);
    flagThrough(f.fetchRecordMode);
    flagThrough(f.fetchInterleavedData);
    flagThrough(f.fetchInterleavedIqData);
    flagThrough(f.actualNumComponents);
    for (std::size_t c = 0; c < attributes->channels.size(); ++c)
        flagThrough(attributes->channels[c].fetchSelected);
    writing.store(false, std::memory_order_relaxed);
    rulesRunning.store(false, std::memory_order_relaxed);
}

} // namespace qvsdo
