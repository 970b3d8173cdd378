// The one set of serialisation routines of the calibration classes, used by the XML archives
// and by the portable binary archives alike: element names and order, class versions (0,
// ModuleInfo 1), no object tracking. Maps and lists are written as "count", "item_version"
// and one "item" per entry; a map item is a class of its own holding "first" and "second".
//
// Loading checks each section's signature and versions as soon as they are read, empties
// maps before their items are read, keeps the first of two items with equivalent keys, and
// refuses a count that the rest of the input cannot hold (InputLimit) instead of allocating
// for it. Writing refuses a key whose valid flag is false.
//
// Include only where an archive is instantiated: the routines are templates over it.
#pragma once

#include <cstdint>
#include <map>
#include <streambuf>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include "calibration/qvgarnelCalData/CalDataErrors.h"
#include "calibration/qvgarnelCalData/ExternalCal/ExternalCalData.h"
#include "calibration/qvgarnelCalData/FactoryCal/FactoryCalData.h"
#include "calibration/qvgarnelCalData/SelfCal/SelfCalData.h"

namespace garnelCalData::archive {

/// The input a loading archive reads from; counts are bounded by what remains of it.
/// Registered on the archive by the loaders (archiveHelpers) as a helper keyed by
/// kInputLimitKey; an archive without it reads counts unbounded.
struct InputLimit {
    std::streambuf* source = nullptr;
};
inline char kInputLimitKey;

/// Every item takes at least one byte of input in both archive forms.
template <class Archive> void checkCount(Archive& ar, std::uint64_t count) {
    const InputLimit& limit = ar.template get_helper<InputLimit>(&kInputLimitKey);
    if (limit.source == nullptr)
        return;
    const std::streamsize left = limit.source->in_avail();
    if (left < 0 || count > static_cast<std::uint64_t>(left))
        boost::serialization::throw_exception(boost::archive::archive_exception(
            boost::archive::archive_exception::input_stream_error));
}

template <class Archive> bool readsItemVersion(Archive& ar) {
    return boost::archive::library_version_type(3) < ar.get_library_version();
}

/// A stored class version above the one this driver writes is refused as an archive error.
template <class T, class Archive> void checkClassVersion(Archive&, unsigned int version) {
    if constexpr (Archive::is_loading::value) {
        if (version > boost::serialization::version<T>::value)
            boost::serialization::throw_exception(boost::archive::archive_exception(
                boost::archive::archive_exception::unsupported_class_version));
    }
}

/// One entry of a map, as written: its key ("first") and its value ("second").
template <class K, class V> struct MapItem {
    K* first;
    V* second;

    template <class Archive> void serialize(Archive& ar, unsigned int version) {
        checkClassVersion<MapItem>(ar, version);
        ar& boost::serialization::make_nvp("first", *first);
        ar& boost::serialization::make_nvp("second", *second);
    }
};

/// A map member, written as a class of its own.
template <class M> struct MapField {
    M* map;

    template <class Archive> void serialize(Archive& ar, unsigned int version) {
        checkClassVersion<MapField>(ar, version);
        using Key = typename M::key_type;
        using Value = typename M::mapped_type;
        boost::serialization::collection_size_type count(map->size());
        ar& boost::serialization::make_nvp("count", count);
        boost::serialization::item_version_type itemVersion(0);
        if constexpr (Archive::is_saving::value) {
            ar& boost::serialization::make_nvp("item_version", itemVersion);
            for (auto& entry : *map) {
                MapItem<Key, Value> item{const_cast<Key*>(&entry.first), &entry.second};
                ar& boost::serialization::make_nvp("item", item);
            }
        } else {
            if (readsItemVersion(ar))
                ar& boost::serialization::make_nvp("item_version", itemVersion);
            checkCount(ar, count);
            map->clear();
            for (std::size_t i = 0; i < count; ++i) {
                Key key{};
                Value value{};
                MapItem<Key, Value> item{&key, &value};
                ar& boost::serialization::make_nvp("item", item);
                // Equivalent keys: the first item read stays.
                map->emplace(std::move(key), std::move(value));
            }
        }
    }
};

/// A list of doubles: written without class information of its own.
struct DoubleList {
    std::vector<double>* values;

    template <class Archive> void serialize(Archive& ar, unsigned int) {
        boost::serialization::collection_size_type count(values->size());
        ar& boost::serialization::make_nvp("count", count);
        boost::serialization::item_version_type itemVersion(0);
        if constexpr (Archive::is_saving::value) {
            ar& boost::serialization::make_nvp("item_version", itemVersion);
        } else {
            if (readsItemVersion(ar))
                ar& boost::serialization::make_nvp("item_version", itemVersion);
            checkCount(ar, count);
            values->resize(count);
        }
        for (double& value : *values)
            ar& boost::serialization::make_nvp("item", value);
    }
};

template <class Archive, class M> void mapField(Archive& ar, const char* name, M& map) {
    MapField<M> field{&map};
    ar& boost::serialization::make_nvp(name, field);
}

template <class Archive>
void doubleList(Archive& ar, const char* name, std::vector<double>& values) {
    DoubleList list{&values};
    ar& boost::serialization::make_nvp(name, list);
}

/// Fields kept as uint32 and stored as int32.
template <class Archive> void int32Field(Archive& ar, const char* name, std::uint32_t& field) {
    std::int32_t value = static_cast<std::int32_t>(field);
    ar& boost::serialization::make_nvp(name, value);
    if constexpr (Archive::is_loading::value)
        field = static_cast<std::uint32_t>(value);
}

/// What a section's loader checks: the driver section version V is the section's kVersion.
template <class Section> struct SectionChecks;
template <> struct SectionChecks<FactoryCalData> {
    static constexpr const CalDataError& versionTooOld = kErrorSoftwareTooNewForHardware;
    static constexpr const CalDataError& oldestTooNew = kErrorHardwareTooNewForSoftware;
};
template <> struct SectionChecks<ExternalCalData> {
    static constexpr const CalDataError& versionTooOld = kErrorSoftwareTooNewForExtCalibrationData;
    static constexpr const CalDataError& oldestTooNew = kErrorExtCalibrationDataTooNewForSoftware;
};
template <> struct SectionChecks<SelfCalData> {
    static constexpr const CalDataError& versionTooOld = kErrorSoftwareTooNewForSelfCalibrationData;
    static constexpr const CalDataError& oldestTooNew = kErrorSelfCalibrationDataTooNewForSoftware;
};

inline constexpr const char* kSerializationFile =
    "calibration/qvgarnelCalData/serialization/CalDataSerialization";

template <class Archive, class Section> void sectionHeader(Archive& ar, Section& s) {
    using Checks = SectionChecks<Section>;
    ar& boost::serialization::make_nvp("deviceCalSectionSignature", s.deviceCalSectionSignature);
    if constexpr (Archive::is_loading::value) {
        if (s.deviceCalSectionSignature != Section::kSignature)
            raiseCalDataError(kErrorSoftwareFault,
                              GARNELCALDATA_SITE(kSerializationFile, kErrorSoftwareFault));
    }
    ar& boost::serialization::make_nvp("deviceVersion", s.deviceVersion);
    ar& boost::serialization::make_nvp("deviceOldestCompatibleDriver",
                                       s.deviceOldestCompatibleDriver);
    if constexpr (Archive::is_loading::value) {
        if (s.deviceVersion < Section::kVersion)
            raiseCalDataError(Checks::versionTooOld,
                              GARNELCALDATA_SITE(kSerializationFile, Checks::versionTooOld));
        if (s.deviceOldestCompatibleDriver > Section::kVersion)
            raiseCalDataError(Checks::oldestTooNew,
                              GARNELCALDATA_SITE(kSerializationFile, Checks::oldestTooNew));
    }
}

} // namespace garnelCalData::archive

namespace garnelCalData {

using Key = tDeviceConfigurationKey;

template <class Archive>
void serialize(Archive& ar, tDeviceConfigurationKey& k, unsigned int version) {
    archive::checkClassVersion<tDeviceConfigurationKey>(ar, version);
    using boost::serialization::make_nvp;
    if constexpr (Archive::is_saving::value) {
        if (!k.valid)
            raiseCalDataError(kErrorSoftwareFault,
                              GARNELCALDATA_SITE(archive::kSerializationFile, kErrorSoftwareFault));
    }
    ar& make_nvp("channel", k.channel);
    ar& make_nvp("adcCores", k.adcCores);
    ar& make_nvp("impedance", k.impedance);
    ar& make_nvp("bandwidth", k.bandwidth);
    ar& make_nvp("coupling", k.coupling);
    ar& make_nvp("verticalRange", k.verticalRange);
    ar& make_nvp("inputAttenuation", k.inputAttenuation);
    ar& make_nvp("valid", k.valid);
}

/// The more significant half is written first.
template <class Archive>
void serialize(Archive& ar, SerializableQvtypesAbsoluteTime& t, unsigned int version) {
    archive::checkClassVersion<SerializableQvtypesAbsoluteTime>(ar, version);
    ar& boost::serialization::make_nvp("timeMsb", t.time.seconds);
    ar& boost::serialization::make_nvp("timeLsb", t.time.fraction);
}

template <class Archive> void serialize(Archive& ar, ModuleInfo& m, unsigned int version) {
    archive::checkClassVersion<ModuleInfo>(ar, version);
    ar& boost::serialization::make_nvp("moduleAssemblyDate", m.moduleAssemblyDate);
    ar& boost::serialization::make_nvp("valid", m.valid);
}

template <class Archive> void serialize(Archive& ar, ReservedField& r, unsigned int version) {
    archive::checkClassVersion<ReservedField>(ar, version);
    archive::mapField(ar, "reservedFieldMap", r.reservedFieldMap);
}

// Records of the maps.

template <class Archive>
void serialize(Archive& ar, AdcCalData<Key>::GainOffsetStruct& s, unsigned int version) {
    archive::checkClassVersion<AdcCalData<Key>::GainOffsetStruct>(ar, version);
    ar& boost::serialization::make_nvp("gain", s.gain);
    ar& boost::serialization::make_nvp("offset", s.offset);
    ar& boost::serialization::make_nvp("offsetIsNegative", s.offsetIsNegative);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, OmicBwCalData<Key>::BandwidthStruct& s, unsigned int version) {
    archive::checkClassVersion<OmicBwCalData<Key>::BandwidthStruct>(ar, version);
    ar& boost::serialization::make_nvp("bw", s.bw);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, MagnitudeResponseCalData<Key>::MagnitudeResponseStruct& s,
               unsigned int version) {
    archive::checkClassVersion<MagnitudeResponseCalData<Key>::MagnitudeResponseStruct>(ar, version);
    archive::doubleList(ar, "analogResponse_dB", s.analogResponse_dB);
    archive::doubleList(ar, "frequencies_Hz", s.frequencies_Hz);
    ar& boost::serialization::make_nvp("baselevel_V", s.baselevel_V);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, EqualizationCalData<Key>::EqualizationStruct& s, unsigned int version) {
    archive::checkClassVersion<EqualizationCalData<Key>::EqualizationStruct>(ar, version);
    archive::doubleList(ar, "filterCoefficients", s.filterCoefficients);
    ar& boost::serialization::make_nvp("timedelay_s", s.timedelay_s);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, CompensatedAttenuationCalData<Key>::CompensatedAttenuationStruct& s,
               unsigned int version) {
    archive::checkClassVersion<CompensatedAttenuationCalData<Key>::CompensatedAttenuationStruct>(
        ar, version);
    ar& boost::serialization::make_nvp("dacCode", s.dacCode);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, DcReferenceCalData<Key>::DcReferenceStruct& s, unsigned int version) {
    archive::checkClassVersion<DcReferenceCalData<Key>::DcReferenceStruct>(ar, version);
    ar& boost::serialization::make_nvp("gain", s.gain);
    ar& boost::serialization::make_nvp("offset", s.offset);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, DcGainOffsetCalData<Key>::DcGainOffsetStruct& s, unsigned int version) {
    archive::checkClassVersion<DcGainOffsetCalData<Key>::DcGainOffsetStruct>(ar, version);
    ar& boost::serialization::make_nvp("gain", s.gain);
    ar& boost::serialization::make_nvp("offset", s.offset);
    ar& boost::serialization::make_nvp("valid", s.valid);
}

// The map containers: their map, then their reserved field.

template <class Archive> void serialize(Archive& ar, AdcCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<AdcCalData<Key>>(ar, version);
    archive::mapField(ar, "gainOffsetMap", c.gainOffsetMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

template <class Archive> void serialize(Archive& ar, OmicBwCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<OmicBwCalData<Key>>(ar, version);
    archive::mapField(ar, "bandwidthMap", c.bandwidthMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, MagnitudeResponseCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<MagnitudeResponseCalData<Key>>(ar, version);
    archive::mapField(ar, "magnitudeResponseMap", c.magnitudeResponseMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, EqualizationCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<EqualizationCalData<Key>>(ar, version);
    archive::mapField(ar, "equalizationMap", c.equalizationMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, CompensatedAttenuationCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<CompensatedAttenuationCalData<Key>>(ar, version);
    archive::mapField(ar, "compensatedAttenuationMap", c.compensatedAttenuationMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, DcReferenceCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<DcReferenceCalData<Key>>(ar, version);
    archive::mapField(ar, "dcReferenceMap", c.dcReferenceMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, DcGainOffsetCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<DcGainOffsetCalData<Key>>(ar, version);
    archive::mapField(ar, "dcGainOffsetMap", c.dcGainOffsetMap);
    ar& boost::serialization::make_nvp("reservedField", c.reservedField);
}

// The sections.

template <class Archive> void serialize(Archive& ar, FactoryCalData& s, unsigned int version) {
    archive::checkClassVersion<FactoryCalData>(ar, version);
    using boost::serialization::make_nvp;
    archive::sectionHeader(ar, s);
    ar& make_nvp("moduleInfo", s.moduleInfo);
    ar& make_nvp("adcCalData", s.adcCalData);
    ar& make_nvp("omicBwCalData", s.omicBwCalData);
    archive::int32Field(ar, "fifoCalSampleIndex", s.fifoCalSampleIndex);
    ar& make_nvp("fifoCalSampleIndexValid", s.fifoCalSampleIndexValid);
    ar& make_nvp("externalTriggerDelay", s.externalTriggerDelay);
    ar& make_nvp("externalTriggerDelayValid", s.externalTriggerDelayValid);
    ar& make_nvp("magnitudeResponseCalData", s.magnitudeResponseCalData);
    ar& make_nvp("equalizationCalData", s.equalizationCalData);
    archive::int32Field(ar, "softwareLimitedMemorySizeInMegaBytes",
                        s.softwareLimitedMemorySizeInMegaBytes);
    ar& make_nvp("softwareLimitedMemorySizeInMegaBytesValid",
                 s.softwareLimitedMemorySizeInMegaBytesValid);
    ar& make_nvp("systemLevelHealthVoltageLevelCh0", s.systemLevelHealthVoltageLevelCh0);
    ar& make_nvp("systemLevelHealthVoltageLevelCh0Valid", s.systemLevelHealthVoltageLevelCh0Valid);
    ar& make_nvp("systemLevelHealthVoltageLevelCh1", s.systemLevelHealthVoltageLevelCh1);
    ar& make_nvp("systemLevelHealthVoltageLevelCh1Valid", s.systemLevelHealthVoltageLevelCh1Valid);
    ar& make_nvp("systemLevelHealthEnabled", s.systemLevelHealthEnabled);
    ar& make_nvp("systemLevelHealthEnabledValid", s.systemLevelHealthEnabledValid);
    ar& make_nvp("reservedField", s.reservedField);
}

template <class Archive> void serialize(Archive& ar, ExternalCalData& s, unsigned int version) {
    archive::checkClassVersion<ExternalCalData>(ar, version);
    using boost::serialization::make_nvp;
    archive::sectionHeader(ar, s);
    ar& make_nvp("compensatedAttenuationCalData_ch0", s.compensatedAttenuationCalData_ch0);
    ar& make_nvp("compensatedAttenuationCalData_ch1", s.compensatedAttenuationCalData_ch1);
    ar& make_nvp("dcReferenceCalData_50ohm_ch0", s.dcReferenceCalData_50ohm_ch0);
    ar& make_nvp("dcReferenceCalData_50ohm_ch1", s.dcReferenceCalData_50ohm_ch1);
    ar& make_nvp("dcReferenceCalData_1Mohm_ch0", s.dcReferenceCalData_1Mohm_ch0);
    ar& make_nvp("dcReferenceCalData_1Mohm_ch1", s.dcReferenceCalData_1Mohm_ch1);
    ar& make_nvp("timebaseOffset", s.timebaseOffset);
    ar& make_nvp("timebaseOffsetValid", s.timebaseOffsetValid);
    ar& make_nvp("reservedField", s.reservedField);
}

template <class Archive> void serialize(Archive& ar, SelfCalData& s, unsigned int version) {
    archive::checkClassVersion<SelfCalData>(ar, version);
    using boost::serialization::make_nvp;
    archive::sectionHeader(ar, s);
    ar& make_nvp("dcGainOffsetCalData_50ohm_ch0", s.dcGainOffsetCalData_50ohm_ch0);
    ar& make_nvp("dcGainOffsetCalData_50ohm_ch1", s.dcGainOffsetCalData_50ohm_ch1);
    ar& make_nvp("dcGainOffsetCalData_1Mohm_ch0", s.dcGainOffsetCalData_1Mohm_ch0);
    ar& make_nvp("dcGainOffsetCalData_1Mohm_ch1", s.dcGainOffsetCalData_1Mohm_ch1);
    archive::doubleList(ar, "phaseDacCoefficients", s.phaseDacCoefficients);
    ar& make_nvp("phaseDacCoefficientsValid", s.phaseDacCoefficientsValid);
    ar& make_nvp("reservedField", s.reservedField);
}

} // namespace garnelCalData

// Class versions and tracking. Every class carries class information (version 0 unless set
// here) and is never tracked; the list of doubles carries none.

#define GARNELCALDATA_UNTRACKED(T) BOOST_CLASS_TRACKING(T, boost::serialization::track_never)

namespace garnelCalData::archive {
using AdcRecord = AdcCalData<Key>::GainOffsetStruct;
using OmicBwRecord = OmicBwCalData<Key>::BandwidthStruct;
using MagnitudeResponseRecord = MagnitudeResponseCalData<Key>::MagnitudeResponseStruct;
using EqualizationRecord = EqualizationCalData<Key>::EqualizationStruct;
using CompensatedAttenuationRecord =
    CompensatedAttenuationCalData<Key>::CompensatedAttenuationStruct;
using DcReferenceRecord = DcReferenceCalData<Key>::DcReferenceStruct;
using DcGainOffsetRecord = DcGainOffsetCalData<Key>::DcGainOffsetStruct;
using AdcContainer = AdcCalData<Key>;
using OmicBwContainer = OmicBwCalData<Key>;
using MagnitudeResponseContainer = MagnitudeResponseCalData<Key>;
using EqualizationContainer = EqualizationCalData<Key>;
using CompensatedAttenuationContainer = CompensatedAttenuationCalData<Key>;
using DcReferenceContainer = DcReferenceCalData<Key>;
using DcGainOffsetContainer = DcGainOffsetCalData<Key>;
} // namespace garnelCalData::archive

BOOST_CLASS_VERSION(garnelCalData::ModuleInfo, 1)
GARNELCALDATA_UNTRACKED(garnelCalData::ModuleInfo)
GARNELCALDATA_UNTRACKED(garnelCalData::tDeviceConfigurationKey)
GARNELCALDATA_UNTRACKED(garnelCalData::SerializableQvtypesAbsoluteTime)
GARNELCALDATA_UNTRACKED(garnelCalData::ReservedField)
GARNELCALDATA_UNTRACKED(garnelCalData::FactoryCalData)
GARNELCALDATA_UNTRACKED(garnelCalData::ExternalCalData)
GARNELCALDATA_UNTRACKED(garnelCalData::SelfCalData)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::AdcRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::OmicBwRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::MagnitudeResponseRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::EqualizationRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::CompensatedAttenuationRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::DcReferenceRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::DcGainOffsetRecord)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::AdcContainer)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::OmicBwContainer)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::MagnitudeResponseContainer)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::EqualizationContainer)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::CompensatedAttenuationContainer)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::DcReferenceContainer)
GARNELCALDATA_UNTRACKED(garnelCalData::archive::DcGainOffsetContainer)

namespace boost::serialization {

template <class K, class V> struct tracking_level<garnelCalData::archive::MapItem<K, V>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<track_never> type;
    BOOST_STATIC_CONSTANT(int, value = track_never);
};

template <class M> struct tracking_level<garnelCalData::archive::MapField<M>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<track_never> type;
    BOOST_STATIC_CONSTANT(int, value = track_never);
};

/// Like a list of doubles of the serialization library: it takes a class number where it
/// first occurs but never shows class information.
template <> struct implementation_level<garnelCalData::archive::DoubleList> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<object_serializable> type;
    BOOST_STATIC_CONSTANT(int, value = object_serializable);
};

} // namespace boost::serialization
