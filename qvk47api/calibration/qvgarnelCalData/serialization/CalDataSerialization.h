// The one set of serialisation routines of the calibration classes, used by the XML archives
// and by the portable binary archives alike: element names and order, class versions (0,
// ModuleInfo 1), no object tracking. Maps and lists are written as "count", "item_version"
// and one "item" per entry; a map item is a class of its own holding "first" and "second".
//
// Loading checks each section's signature and versions as soon as they are read, empties
// maps before their items are read, keeps the first of two items with equivalent keys, and
// refuses a count that the rest of the input cannot hold (InputLimit) instead of allocating
// for it, and a key of a channel or ADC core setting no model has. XML text of an integer
// must be decimal digits (a minus sign first for the signed fields) of a value within the
// field's type: nothing wraps or is cut to fit. Writing refuses a key whose valid flag is
// false (a load may read one: no query reaches its entry, so the section stays usable),
// naming the section and the key; writing XML refuses a NaN or an infinity, which its reader
// could not read back, naming the value (SavePosition).
//
// Include only where an archive is instantiated: the routines are templates over it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <map>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/throw_exception.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include "calibration/qvgarnelCalData/CalDataErrors.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/keyCheckers.h"
#include "calibration/qvgarnelCalData/ExternalCal/ExternalCalData.h"
#include "calibration/qvgarnelCalData/FactoryCal/FactoryCalData.h"
#include "calibration/qvgarnelCalData/SelfCal/SelfCalData.h"

/// An element name in padded storage (ElementName), and the name-value pair of it.
#define CAL_ELEMENT_NAME(literal)                                                                  \
    ([]() noexcept -> const char* {                                                                \
        static constexpr ::garnelCalData::archive::ElementName calElementName_(literal);           \
        return calElementName_.text;                                                               \
    }())
#define CAL_NVP(literal, value) ::boost::serialization::make_nvp(CAL_ELEMENT_NAME(literal), value)

namespace garnelCalData::archive {

/// The input a loading archive reads from; counts are bounded by what remains of it.
/// Registered on the archive by the loaders (archiveHelpers) as a helper keyed by
/// kInputLimitKey; an archive without it reads counts unbounded.
struct InputLimit {
    std::streambuf* source = nullptr;
};
inline char kInputLimitKey;

/// Element names live in zero-padded storage of kLongestTagName + 1 bytes: the XML reader
/// compares an end tag's name with the expected one reading as many bytes of the expected
/// name as the end tag has characters, past its terminator when the tag is longer. The XML
/// loader refuses documents with longer end tags before they reach the reader.
inline constexpr std::size_t kLongestTagName = 63;

struct ElementName {
    template <std::size_t N> consteval ElementName(const char (&name)[N]) {
        static_assert(N <= kLongestTagName + 1, "element name too long");
        for (std::size_t i = 0; i + 1 < N; ++i)
            text[i] = name[i];
    }
    char text[kLongestTagName + 1] = {};
};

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

template <class Archive>
inline constexpr bool kXmlLoad = std::is_same_v<Archive, boost::archive::xml_iarchive>;
template <class Archive>
inline constexpr bool kXmlSave = std::is_same_v<Archive, boost::archive::xml_oarchive>;

/// An integer element of an XML document, read from the archive's stream: optional white
/// space, a minus sign for signed types only, then decimal digits of a value the type holds.
/// Anything else fails the stream, which the archive reports as its input-stream error.
template <class T> struct DecimalText {
    static_assert(std::is_integral_v<T> && (std::is_unsigned_v<T> || sizeof(T) < 8));
    T* value;
};

template <class T> std::istream& operator>>(std::istream& is, DecimalText<T> text) {
    const std::istream::sentry ready(is);
    if (!ready)
        return is;
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
        if (is.peek() == '-') {
            negative = true;
            is.get();
        }
    }
    const std::uint64_t largest =
        negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(
                       std::numeric_limits<T>::min()))
                 : static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    std::uint64_t magnitude = 0;
    bool digits = false;
    for (int c = is.peek(); c >= '0' && c <= '9'; c = is.peek()) {
        is.get();
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (largest - digit) / 10) {
            is.setstate(std::ios::failbit);
            return is;
        }
        magnitude = magnitude * 10 + digit;
        digits = true;
    }
    if (!digits) {
        is.setstate(std::ios::failbit);
        return is;
    }
    *text.value = negative ? static_cast<T>(-static_cast<std::int64_t>(magnitude))
                           : static_cast<T>(magnitude);
    return is;
}

/// An integer field: from XML as DecimalText, otherwise as the archive reads and writes it.
template <class Archive, class T> void integer(Archive& ar, const char* name, T& value) {
    if constexpr (kXmlLoad<Archive>) {
        DecimalText<T> text{&value};
        ar& boost::serialization::make_nvp(name, text);
    } else {
        ar& boost::serialization::make_nvp(name, value);
    }
}

/// Where a save is: the section, its member and the key of the map item being written, so
/// that a refused key or value can be named.
struct SavePosition {
    const char* section = nullptr;
    const char* member = nullptr;
    const tDeviceConfigurationKey* key = nullptr;
};
inline char kSavePositionKey;

template <class Archive> SavePosition& savePosition(Archive& ar) {
    return ar.template get_helper<SavePosition>(&kSavePositionKey);
}

/// The member and the key of the item being written, each followed by '/' ("" for none).
std::string positionName(const SavePosition& position);

/// Raises kErrorSoftwareFault for a key whose valid flag is false, naming the section, the
/// member and the key.
[[noreturn]] void raiseKeyNotValid(const SavePosition& position);

/// Raises kErrorValueWithoutXmlForm naming the value: the member, the key of its item, the
/// field and, in a list, the index of the value (from 0; none: SIZE_MAX).
[[noreturn]] void raiseValueWithoutXmlForm(const SavePosition& position, const char* field,
                                           std::size_t index, double value);

template <class Archive>
void requireXmlForm(Archive& ar, const char* field, double value,
                    std::size_t index = std::numeric_limits<std::size_t>::max()) {
    if constexpr (kXmlSave<Archive>) {
        if (!std::isfinite(value))
            raiseValueWithoutXmlForm(savePosition(ar), field, index, value);
    }
}

/// A double field.
template <class Archive> void doubleField(Archive& ar, const char* name, double& value) {
    requireXmlForm(ar, name, value);
    ar& boost::serialization::make_nvp(name, value);
}

/// A member of a section holding calibration values: its name is the first part of the
/// name of a refused value.
template <class Archive, class T> void member(Archive& ar, const char* name, T& value) {
    if constexpr (Archive::is_saving::value) {
        SavePosition& position = savePosition(ar);
        const SavePosition outer = position;
        position = SavePosition{outer.section, name, nullptr};
        ar& boost::serialization::make_nvp(name, value);
        position = outer;
    } else {
        ar& boost::serialization::make_nvp(name, value);
    }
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
        pairMember(ar, CAL_ELEMENT_NAME("first"), *first);
        pairMember(ar, CAL_ELEMENT_NAME("second"), *second);
    }

private:
    template <class Archive, class T> static void pairMember(Archive& ar, const char* name, T& v) {
        if constexpr (std::is_integral_v<T>)
            integer(ar, name, v);
        else
            ar& boost::serialization::make_nvp(name, v);
    }
};

/// "count" and "item_version" of a collection; from XML as decimal text.
template <class Archive>
void collectionCount(Archive& ar, boost::serialization::collection_size_type& count) {
    if constexpr (kXmlLoad<Archive>) {
        std::uint64_t value = 0;
        integer(ar, CAL_ELEMENT_NAME("count"), value);
        count = boost::serialization::collection_size_type(static_cast<std::size_t>(value));
    } else {
        ar& CAL_NVP("count", count);
    }
}

template <class Archive> void itemVersion(Archive& ar) {
    if constexpr (kXmlLoad<Archive>) {
        std::uint32_t value = 0;
        integer(ar, CAL_ELEMENT_NAME("item_version"), value);
    } else {
        boost::serialization::item_version_type version(0);
        ar& CAL_NVP("item_version", version);
    }
}

/// A map member, written as a class of its own.
template <class M> struct MapField {
    M* map;

    template <class Archive> void serialize(Archive& ar, unsigned int version) {
        checkClassVersion<MapField>(ar, version);
        using Key = typename M::key_type;
        using Value = typename M::mapped_type;
        boost::serialization::collection_size_type count(map->size());
        collectionCount(ar, count);
        if constexpr (Archive::is_saving::value) {
            itemVersion(ar);
            for (auto& entry : *map) {
                MapItem<Key, Value> item{const_cast<Key*>(&entry.first), &entry.second};
                if constexpr (Archive::is_saving::value &&
                              std::is_same_v<Key, tDeviceConfigurationKey>) {
                    SavePosition& position = savePosition(ar);
                    const SavePosition outer = position;
                    position.key = &entry.first;
                    ar& CAL_NVP("item", item);
                    position = outer;
                } else {
                    ar& CAL_NVP("item", item);
                }
            }
        } else {
            if (readsItemVersion(ar))
                itemVersion(ar);
            checkCount(ar, count);
            map->clear();
            for (std::size_t i = 0; i < count; ++i) {
                Key key{};
                Value value{};
                MapItem<Key, Value> item{&key, &value};
                ar& CAL_NVP("item", item);
                // Equivalent keys: the first item read stays.
                map->emplace(std::move(key), std::move(value));
            }
        }
    }
};

/// A list of doubles: written without class information of its own.
struct DoubleList {
    std::vector<double>* values;
    const char* name;

    template <class Archive> void serialize(Archive& ar, unsigned int) {
        boost::serialization::collection_size_type count(values->size());
        collectionCount(ar, count);
        if constexpr (Archive::is_saving::value) {
            for (std::size_t i = 0; i < values->size(); ++i)
                requireXmlForm(ar, name, (*values)[i], i);
            itemVersion(ar);
        } else {
            if (readsItemVersion(ar))
                itemVersion(ar);
            checkCount(ar, count);
            values->resize(count);
        }
        for (double& value : *values)
            ar& CAL_NVP("item", value);
    }
};

template <class Archive, class M> void mapField(Archive& ar, const char* name, M& map) {
    MapField<M> field{&map};
    ar& boost::serialization::make_nvp(name, field);
}

template <class Archive>
void doubleList(Archive& ar, const char* name, std::vector<double>& values) {
    DoubleList list{&values, name};
    ar& boost::serialization::make_nvp(name, list);
}

/// Fields kept as uint32 and stored as int32.
template <class Archive> void int32Field(Archive& ar, const char* name, std::uint32_t& field) {
    std::int32_t value = static_cast<std::int32_t>(field);
    integer(ar, name, value);
    if constexpr (Archive::is_loading::value)
        field = static_cast<std::uint32_t>(value);
}

/// What a section's loader checks: the driver section version V is the section's kVersion.
template <class Section> struct SectionChecks;
template <> struct SectionChecks<FactoryCalData> {
    static constexpr const char* name = "factory";
    static constexpr const CalDataError& versionTooOld = kErrorSoftwareTooNewForHardware;
    static constexpr const CalDataError& oldestTooNew = kErrorHardwareTooNewForSoftware;
};
template <> struct SectionChecks<ExternalCalData> {
    static constexpr const char* name = "external";
    static constexpr const CalDataError& versionTooOld = kErrorSoftwareTooNewForExtCalibrationData;
    static constexpr const CalDataError& oldestTooNew = kErrorExtCalibrationDataTooNewForSoftware;
};
template <> struct SectionChecks<SelfCalData> {
    static constexpr const char* name = "self-calibration";
    static constexpr const CalDataError& versionTooOld = kErrorSoftwareTooNewForSelfCalibrationData;
    static constexpr const CalDataError& oldestTooNew = kErrorSelfCalibrationDataTooNewForSoftware;
};

inline constexpr const char* kSerializationFile =
    "calibration/qvgarnelCalData/serialization/CalDataSerialization";

template <class Archive, class Section> void sectionHeader(Archive& ar, Section& s) {
    using Checks = SectionChecks<Section>;
    if constexpr (Archive::is_saving::value)
        savePosition(ar).section = Checks::name;
    integer(ar, CAL_ELEMENT_NAME("deviceCalSectionSignature"), s.deviceCalSectionSignature);
    if constexpr (Archive::is_loading::value) {
        if (s.deviceCalSectionSignature != Section::kSignature)
            raiseCalDataError(kErrorSoftwareFault,
                              GARNELCALDATA_SITE(kSerializationFile, kErrorSoftwareFault));
    }
    integer(ar, CAL_ELEMENT_NAME("deviceVersion"), s.deviceVersion);
    integer(ar, CAL_ELEMENT_NAME("deviceOldestCompatibleDriver"), s.deviceOldestCompatibleDriver);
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
    if constexpr (Archive::is_saving::value) {
        if (!k.valid)
            archive::raiseKeyNotValid(archive::savePosition(ar));
    }
    archive::integer(ar, CAL_ELEMENT_NAME("channel"), k.channel);
    archive::integer(ar, CAL_ELEMENT_NAME("adcCores"), k.adcCores);
    archive::integer(ar, CAL_ELEMENT_NAME("impedance"), k.impedance);
    archive::integer(ar, CAL_ELEMENT_NAME("bandwidth"), k.bandwidth);
    archive::integer(ar, CAL_ELEMENT_NAME("coupling"), k.coupling);
    archive::integer(ar, CAL_ELEMENT_NAME("verticalRange"), k.verticalRange);
    archive::integer(ar, CAL_ELEMENT_NAME("inputAttenuation"), k.inputAttenuation);
    ar& CAL_NVP("valid", k.valid);
    // No query could reach such an entry, and no model could use it.
    if constexpr (Archive::is_loading::value) {
        if (k.channel > kLargestChannel || k.adcCores > kLargestAdcCores)
            boost::serialization::throw_exception(boost::archive::archive_exception(
                boost::archive::archive_exception::input_stream_error));
    }
}

/// The more significant half is written first.
template <class Archive>
void serialize(Archive& ar, SerializableQvtypesAbsoluteTime& t, unsigned int version) {
    archive::checkClassVersion<SerializableQvtypesAbsoluteTime>(ar, version);
    archive::integer(ar, CAL_ELEMENT_NAME("timeMsb"), t.time.seconds);
    archive::integer(ar, CAL_ELEMENT_NAME("timeLsb"), t.time.fraction);
}

template <class Archive> void serialize(Archive& ar, ModuleInfo& m, unsigned int version) {
    archive::checkClassVersion<ModuleInfo>(ar, version);
    ar& CAL_NVP("moduleAssemblyDate", m.moduleAssemblyDate);
    ar& CAL_NVP("valid", m.valid);
}

template <class Archive> void serialize(Archive& ar, ReservedField& r, unsigned int version) {
    archive::checkClassVersion<ReservedField>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("reservedFieldMap"), r.reservedFieldMap);
}

// Records of the maps.

template <class Archive>
void serialize(Archive& ar, AdcCalData<Key>::GainOffsetStruct& s, unsigned int version) {
    archive::checkClassVersion<AdcCalData<Key>::GainOffsetStruct>(ar, version);
    archive::integer(ar, CAL_ELEMENT_NAME("gain"), s.gain);
    archive::integer(ar, CAL_ELEMENT_NAME("offset"), s.offset);
    ar& CAL_NVP("offsetIsNegative", s.offsetIsNegative);
    ar& CAL_NVP("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, OmicBwCalData<Key>::BandwidthStruct& s, unsigned int version) {
    archive::checkClassVersion<OmicBwCalData<Key>::BandwidthStruct>(ar, version);
    archive::integer(ar, CAL_ELEMENT_NAME("bw"), s.bw);
    ar& CAL_NVP("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, MagnitudeResponseCalData<Key>::MagnitudeResponseStruct& s,
               unsigned int version) {
    archive::checkClassVersion<MagnitudeResponseCalData<Key>::MagnitudeResponseStruct>(ar, version);
    archive::doubleList(ar, CAL_ELEMENT_NAME("analogResponse_dB"), s.analogResponse_dB);
    archive::doubleList(ar, CAL_ELEMENT_NAME("frequencies_Hz"), s.frequencies_Hz);
    archive::doubleField(ar, CAL_ELEMENT_NAME("baselevel_V"), s.baselevel_V);
    ar& CAL_NVP("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, EqualizationCalData<Key>::EqualizationStruct& s, unsigned int version) {
    archive::checkClassVersion<EqualizationCalData<Key>::EqualizationStruct>(ar, version);
    archive::doubleList(ar, CAL_ELEMENT_NAME("filterCoefficients"), s.filterCoefficients);
    archive::doubleField(ar, CAL_ELEMENT_NAME("timedelay_s"), s.timedelay_s);
    ar& CAL_NVP("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, CompensatedAttenuationCalData<Key>::CompensatedAttenuationStruct& s,
               unsigned int version) {
    archive::checkClassVersion<CompensatedAttenuationCalData<Key>::CompensatedAttenuationStruct>(
        ar, version);
    archive::integer(ar, CAL_ELEMENT_NAME("dacCode"), s.dacCode);
    ar& CAL_NVP("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, DcReferenceCalData<Key>::DcReferenceStruct& s, unsigned int version) {
    archive::checkClassVersion<DcReferenceCalData<Key>::DcReferenceStruct>(ar, version);
    archive::doubleField(ar, CAL_ELEMENT_NAME("gain"), s.gain);
    archive::doubleField(ar, CAL_ELEMENT_NAME("offset"), s.offset);
    ar& CAL_NVP("valid", s.valid);
}

template <class Archive>
void serialize(Archive& ar, DcGainOffsetCalData<Key>::DcGainOffsetStruct& s, unsigned int version) {
    archive::checkClassVersion<DcGainOffsetCalData<Key>::DcGainOffsetStruct>(ar, version);
    archive::doubleField(ar, CAL_ELEMENT_NAME("gain"), s.gain);
    archive::doubleField(ar, CAL_ELEMENT_NAME("offset"), s.offset);
    ar& CAL_NVP("valid", s.valid);
}

// The map containers: their map, then their reserved field.

template <class Archive> void serialize(Archive& ar, AdcCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<AdcCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("gainOffsetMap"), c.gainOffsetMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

template <class Archive> void serialize(Archive& ar, OmicBwCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<OmicBwCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("bandwidthMap"), c.bandwidthMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, MagnitudeResponseCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<MagnitudeResponseCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("magnitudeResponseMap"), c.magnitudeResponseMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, EqualizationCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<EqualizationCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("equalizationMap"), c.equalizationMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, CompensatedAttenuationCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<CompensatedAttenuationCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("compensatedAttenuationMap"),
                      c.compensatedAttenuationMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, DcReferenceCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<DcReferenceCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("dcReferenceMap"), c.dcReferenceMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

template <class Archive>
void serialize(Archive& ar, DcGainOffsetCalData<Key>& c, unsigned int version) {
    archive::checkClassVersion<DcGainOffsetCalData<Key>>(ar, version);
    archive::mapField(ar, CAL_ELEMENT_NAME("dcGainOffsetMap"), c.dcGainOffsetMap);
    ar& CAL_NVP("reservedField", c.reservedField);
}

// The sections.

template <class Archive> void serialize(Archive& ar, FactoryCalData& s, unsigned int version) {
    archive::checkClassVersion<FactoryCalData>(ar, version);
    archive::sectionHeader(ar, s);
    archive::member(ar, CAL_ELEMENT_NAME("moduleInfo"), s.moduleInfo);
    archive::member(ar, CAL_ELEMENT_NAME("adcCalData"), s.adcCalData);
    archive::member(ar, CAL_ELEMENT_NAME("omicBwCalData"), s.omicBwCalData);
    archive::int32Field(ar, CAL_ELEMENT_NAME("fifoCalSampleIndex"), s.fifoCalSampleIndex);
    ar& CAL_NVP("fifoCalSampleIndexValid", s.fifoCalSampleIndexValid);
    archive::doubleField(ar, CAL_ELEMENT_NAME("externalTriggerDelay"), s.externalTriggerDelay);
    ar& CAL_NVP("externalTriggerDelayValid", s.externalTriggerDelayValid);
    archive::member(ar, CAL_ELEMENT_NAME("magnitudeResponseCalData"), s.magnitudeResponseCalData);
    archive::member(ar, CAL_ELEMENT_NAME("equalizationCalData"), s.equalizationCalData);
    archive::int32Field(ar, CAL_ELEMENT_NAME("softwareLimitedMemorySizeInMegaBytes"),
                        s.softwareLimitedMemorySizeInMegaBytes);
    ar& CAL_NVP("softwareLimitedMemorySizeInMegaBytesValid",
                s.softwareLimitedMemorySizeInMegaBytesValid);
    archive::doubleField(ar, CAL_ELEMENT_NAME("systemLevelHealthVoltageLevelCh0"), s.systemLevelHealthVoltageLevelCh0);
    ar& CAL_NVP("systemLevelHealthVoltageLevelCh0Valid", s.systemLevelHealthVoltageLevelCh0Valid);
    archive::doubleField(ar, CAL_ELEMENT_NAME("systemLevelHealthVoltageLevelCh1"), s.systemLevelHealthVoltageLevelCh1);
    ar& CAL_NVP("systemLevelHealthVoltageLevelCh1Valid", s.systemLevelHealthVoltageLevelCh1Valid);
    ar& CAL_NVP("systemLevelHealthEnabled", s.systemLevelHealthEnabled);
    ar& CAL_NVP("systemLevelHealthEnabledValid", s.systemLevelHealthEnabledValid);
    ar& CAL_NVP("reservedField", s.reservedField);
}

template <class Archive> void serialize(Archive& ar, ExternalCalData& s, unsigned int version) {
    archive::checkClassVersion<ExternalCalData>(ar, version);
    archive::sectionHeader(ar, s);
    archive::member(ar, CAL_ELEMENT_NAME("compensatedAttenuationCalData_ch0"), s.compensatedAttenuationCalData_ch0);
    archive::member(ar, CAL_ELEMENT_NAME("compensatedAttenuationCalData_ch1"), s.compensatedAttenuationCalData_ch1);
    archive::member(ar, CAL_ELEMENT_NAME("dcReferenceCalData_50ohm_ch0"), s.dcReferenceCalData_50ohm_ch0);
    archive::member(ar, CAL_ELEMENT_NAME("dcReferenceCalData_50ohm_ch1"), s.dcReferenceCalData_50ohm_ch1);
    archive::member(ar, CAL_ELEMENT_NAME("dcReferenceCalData_1Mohm_ch0"), s.dcReferenceCalData_1Mohm_ch0);
    archive::member(ar, CAL_ELEMENT_NAME("dcReferenceCalData_1Mohm_ch1"), s.dcReferenceCalData_1Mohm_ch1);
    archive::integer(ar, CAL_ELEMENT_NAME("timebaseOffset"), s.timebaseOffset);
    ar& CAL_NVP("timebaseOffsetValid", s.timebaseOffsetValid);
    ar& CAL_NVP("reservedField", s.reservedField);
}

template <class Archive> void serialize(Archive& ar, SelfCalData& s, unsigned int version) {
    archive::checkClassVersion<SelfCalData>(ar, version);
    archive::sectionHeader(ar, s);
    archive::member(ar, CAL_ELEMENT_NAME("dcGainOffsetCalData_50ohm_ch0"), s.dcGainOffsetCalData_50ohm_ch0);
    archive::member(ar, CAL_ELEMENT_NAME("dcGainOffsetCalData_50ohm_ch1"), s.dcGainOffsetCalData_50ohm_ch1);
    archive::member(ar, CAL_ELEMENT_NAME("dcGainOffsetCalData_1Mohm_ch0"), s.dcGainOffsetCalData_1Mohm_ch0);
    archive::member(ar, CAL_ELEMENT_NAME("dcGainOffsetCalData_1Mohm_ch1"), s.dcGainOffsetCalData_1Mohm_ch1);
    archive::doubleList(ar, CAL_ELEMENT_NAME("phaseDacCoefficients"), s.phaseDacCoefficients);
    ar& CAL_NVP("phaseDacCoefficientsValid", s.phaseDacCoefficientsValid);
    ar& CAL_NVP("reservedField", s.reservedField);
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

template <class T> struct implementation_level<garnelCalData::archive::DecimalText<T>> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<primitive_type> type;
    BOOST_STATIC_CONSTANT(int, value = primitive_type);
};

/// Like a list of doubles of the serialization library: it takes a class number where it
/// first occurs but never shows class information.
template <> struct implementation_level<garnelCalData::archive::DoubleList> {
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<object_serializable> type;
    BOOST_STATIC_CONSTANT(int, value = object_serializable);
};

} // namespace boost::serialization
