// The single entry point of one multi-record acquisition engine: builds the
// engine over the running bitfile's status and data FIFOs, keeps the
// requested and the calculated configuration, commits configurations, and
// waits for and fetches record data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hardware/qvisl/FifoFpgaHw.h"
#include "hsaiMrecacq/CommandControlInterface.h"
#include "hsaiMrecacq/HWControlInterface.h"
#include "hsaiMrecacq/SettingsCalculatorInterface.h"
#include "qvmrecacq/DataConsumerStrategyInterface.h"
#include "qvmrecacq/HWControl.h"
#include "qvmrecacq/SettingsCalculator.h"

namespace hsaiMrecacq {

/// Relative-to codes of getRecordInfo, waitForData and fetch: 0 first sample
/// of the record, 1 reference trigger, 2 first pretrigger sample, 3 most
/// recent sample, 4 current read position.
///
/// Every operation but the accessors throws -52006 while the engine is not
/// completely built (the traits could not be read). Offsets are
/// two's-complement int64 values carried as uint64. Not thread-safe: the
/// caller's session serialises the calls.
class MultirecordAcquisition {
public:
    /// Reads the traits through `commandControl`; when that fails the object
    /// stays not ready. Otherwise builds the engine and tells the module to
    /// abort; failures while building propagate. The command control stays
    /// the caller's and must outlive the object.
    MultirecordAcquisition(std::uint32_t session,
                           qvmrecacq::CommandControlInterface* commandControl);
    /// A ready engine is aborted once; a failure of that is dropped.
    ~MultirecordAcquisition();
    MultirecordAcquisition(const MultirecordAcquisition&) = delete;
    MultirecordAcquisition& operator=(const MultirecordAcquisition&) = delete;

    bool isReady() const;
    qvmrecacq::HWControl* getHWControl() const { return hwControl.get(); }
    qvmrecacq::HWTraitProviderInterface* getTraitProvider() const { return traitProvider; }
    const qvmrecacq::AcquisitionConfiguration& getConfiguration() const {
        return requestedConfiguration;
    }

    void initialize(bool flag);
    /// Prepares (sizing the record containers) and starts the engine.
    void initiate();
    /// Stops the engine: it is unconfigured afterwards.
    void abort();
    /// Tells the module to stop, ends waiting fetches and marks the engine as
    /// about to be initiated.
    void prepareForInitiate();
    qvmrecacq::AcquisitionStatus getAcquisitionStatus();
    /// Timestamp words per record of the committed settings.
    std::uint64_t getHardwareTrait();
    /// The buffer's size is its capacity. Needs an initiated engine.
    void getRecordTimestamps(std::uint64_t record, std::vector<std::uint64_t>& buffer,
                             std::uint64_t* count);
    /// Samples available from the position.
    std::uint64_t getRecordInfo(std::uint64_t record, std::uint32_t relativeTo,
                                std::uint64_t offset);
    void setFetchFifoSetting(std::uint64_t depth);
    /// Needs an initiated engine.
    void adjustReferenceTrigger(std::uint64_t firstRecord,
                                const std::vector<std::int64_t>& adjustments,
                                std::int32_t timeoutMs);
    /// The module's onboard memory in bytes.
    std::uint64_t calculateSettings();
    /// Calculates a configuration (with the module's traits, their channels
    /// regrouped by a non-zero divisor) and stores and sends nothing. Outputs
    /// (each may be null): records, record slots, record stride, records
    /// that fit, longest record that fits, samples and pretrigger samples.
    void configure(bool finiteRecords, bool finiteSamples, std::uint64_t numberOfRecords,
                   std::uint64_t numberOfSamples, std::uint64_t pretriggerSamples,
                   std::uint64_t extraSamplesPerRecord, bool recordsMustFit,
                   std::uint32_t maxTimestampsPerRecord, std::uint32_t statusFifoRecordCapacity,
                   std::uint32_t channelDivisor, bool validate, std::uint64_t* numRecords,
                   std::uint64_t* recordSlots, std::uint64_t* recordStride,
                   std::uint64_t* recordsThatFit, std::uint64_t* longestRecordThatFits,
                   std::uint64_t* samples, std::uint64_t* pretrigger);
    /// Stores the configuration, recalculates with the traits and commits
    /// portion 0 to 5 to the engine.
    void applyCommitPortion(const qvmrecacq::AcquisitionConfiguration& configuration,
                            std::uint32_t portion, const qvmrecacq::HardwareTraits& traits);
    /// Commits a configuration on the module's own traits; outputs (each may
    /// be null) the records and the longest record that fit.
    void commit(bool finiteRecords, bool finiteSamples, std::uint64_t numberOfRecords,
                std::uint64_t numberOfSamples, std::uint64_t pretriggerSamples,
                std::uint64_t extraSamplesPerRecord, bool recordsMustFit,
                std::uint32_t maxTimestampsPerRecord, std::uint32_t statusFifoRecordCapacity,
                std::uint64_t* recordsThatFit, std::uint64_t* longestRecordThatFits);
    /// Waits up to the time-out (0: one look, -1: no limit) until the samples
    /// can be fetched; `start` and `count` give the range.
    void waitForData(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t numSamples,
                     std::uint64_t offset, std::int32_t timeoutMs, std::uint64_t& start,
                     std::uint64_t& count);
    /// Waits, then moves the record's samples into the consumer and its
    /// timestamps into the buffer (which must not be null).
    void fetch(std::uint64_t record, std::uint32_t relativeTo, std::uint64_t numSamples,
               std::int32_t timeoutMs, std::uint64_t offset,
               qvmrecacq::DataConsumerStrategyInterface* consumer, std::uint64_t& firstSample,
               std::uint64_t* timestampBuffer, std::uint64_t timestampCapacity,
               std::uint64_t timestampsRequested, std::uint64_t* timestampCount,
               bool selectionChanged);

    /// Moves samples of record 0 from the first pretrigger sample plus `offset` into the
    /// consumer, after the module regrouped its data lanes for the current channel
    /// selection. -52006 while not ready, -52003 for a null consumer.
    void fetchSingleRecord(std::uint64_t numSamples, std::uint64_t offset, std::int32_t timeoutMs,
                           qvmrecacq::DataConsumerStrategyInterface* consumer);

private:
    void buildEngine(std::uint32_t session, const qvmrecacq::HardwareTraits& traits);
    void checkReady() const;
    /// The arguments with the fixed fields of requestedConfiguration.
    qvmrecacq::AcquisitionConfiguration
    configurationOf(bool finiteRecords, bool finiteSamples, std::uint64_t numberOfRecords,
                    std::uint64_t numberOfSamples, std::uint64_t pretriggerSamples,
                    std::uint64_t extraSamplesPerRecord, bool recordsMustFit,
                    std::uint32_t maxTimestampsPerRecord,
                    std::uint32_t statusFifoRecordCapacity) const;

    std::unique_ptr<qvisl::FifoFpgaHw<unsigned long>> statusFifo;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned char>> dataFifo;
    qvmrecacq::CommandControlInterface* commandControl;
    std::unique_ptr<qvmrecacq::HWControl> hwControl;
    qvmrecacq::HWTraitProviderInterface* traitProvider = nullptr;
    qvmrecacq::AcquisitionConfiguration requestedConfiguration{};
    qvmrecacq::AcquisitionConfiguration calculatedConfiguration{};
    std::unique_ptr<qvmrecacq::SettingsCalculator> settingsCalculator;
    bool awaitingInitiate = false;
};

} // namespace hsaiMrecacq
