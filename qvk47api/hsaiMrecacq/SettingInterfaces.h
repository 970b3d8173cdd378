// Where an engine's acquisition settings and hardware traits come from and
// who receives them at every commit.
#pragma once

#include "hsaiMrecacq/AcquisitionSettings.h"
#include "hsaiMrecacq/HardwareTraits.h"

namespace qvmrecacq {

class SettingProviderInterface {
public:
    /// Fills the record without its initialise flag.
    virtual void getSettings(AcquisitionSettings& settings) = 0;
    virtual void getSettingsWithFlag(AcquisitionSettings& settings) = 0;
    virtual ~SettingProviderInterface() = default;
};

class SettingReceiverInterface {
public:
    /// Takes the record without its initialise flag.
    virtual void receiveSettings(const AcquisitionSettings& settings) = 0;
    virtual void receiveSettingsWithFlag(const AcquisitionSettings& settings) = 0;
    virtual ~SettingReceiverInterface() = default;
};

class HWTraitProviderInterface {
public:
    virtual void getTraits(HardwareTraits& traits, bool flag) = 0;
    virtual ~HWTraitProviderInterface() = default;
};

class HWTraitReceiverInterface {
public:
    virtual void receiveTraits(const HardwareTraits& traits) = 0;
    virtual ~HWTraitReceiverInterface() = default;
};

} // namespace qvmrecacq
