// The section loads and saves of GarnelCalData: blobs and XML files.
#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace garnelCalData {
namespace {

// Moves the three calibration sections between memory and their stored forms, binary blobs and XML
// files. The constructor fills the sections from blobs; later an XML read replaces one whole
// section, and the save and write methods store one. Both ways out go through this stamp first,
// which overwrites the section's signature and version fields with the driver's own constants.
// Storing therefore changes the live section, which is why those methods are not const.
template <class Section> void stamp(Section& section) {
    section.deviceCalSectionSignature = Section::kSignature;
    section.deviceVersion = Section::kVersion;
    section.deviceOldestCompatibleDriver = Section::kOldestCompatibleVersion;
}

template <class Section>
void loadFromBlob(std::span<const std::uint8_t> blob, Section& section,
                  const CalDataError& unreadable) {
    // An empty blob is no error: the section simply keeps its constructed state.
    if (!blob.empty())
        loadObjectFromBlob(blob, section, unreadable);
}

// Read into a fresh section and keep it only when the whole document was accepted.
template <class Section>
void readXmlFile(const std::string& fileName, Section& live, const CalDataError& unreadable) {
    Section fresh;
    loadObjectFromXmlFile(fileName, fresh, unreadable);
    live = fresh;
}

template <class Section> void writeXmlFile(const std::string& fileName, Section& section) {
    // Stamping has to come before the save: a default-built SelfCalData has signature 0, while its
    // loader insists on 203.
    stamp(section);
    saveObjectToXmlFile(section, fileName);
}

template <class Section> void saveToBlob(Section& section, std::string& out) {
    // A self section loaded with version 2 is stored again as version 1.
    stamp(section);
    saveObjectToBlob(section, out);
}

} // namespace

// If a load throws, no object comes into being, so loading straight into the members cannot leave
// a half-filled one behind.
GarnelCalData::GarnelCalData(std::span<const std::uint8_t> factoryBlob,
                             std::span<const std::uint8_t> externalBlob,
                             std::span<const std::uint8_t> selfBlob) {
    loadFromBlob(factoryBlob, m_factoryCalData, kErrorFactorySectionUnreadable);
    loadFromBlob(externalBlob, m_externalCalData, kErrorExternalSectionUnreadable);
    loadFromBlob(selfBlob, m_selfCalData, kErrorSelfSectionUnreadable);
}

void GarnelCalData::writeFactoryCalDataToXmlFile(const std::string& fileName) {
    writeXmlFile(fileName, m_factoryCalData);
}

void GarnelCalData::readFactoryCalDataFromXmlFile(const std::string& fileName) {
    readXmlFile(fileName, m_factoryCalData, kErrorFactorySectionUnreadable);
}

void GarnelCalData::writeExternalCalDataToXmlFile(const std::string& fileName) {
    writeXmlFile(fileName, m_externalCalData);
}

void GarnelCalData::readExternalCalDataFromXmlFile(const std::string& fileName) {
    readXmlFile(fileName, m_externalCalData, kErrorExternalSectionUnreadable);
}

void GarnelCalData::writeSelfCalDataToXmlFile(const std::string& fileName) {
    writeXmlFile(fileName, m_selfCalData);
}

void GarnelCalData::readSelfCalDataFromXmlFile(const std::string& fileName) {
    readXmlFile(fileName, m_selfCalData, kErrorSelfSectionUnreadable);
}

void GarnelCalData::saveFactoryCalDataToBlob(std::string& out) {
    saveToBlob(m_factoryCalData, out);
}

void GarnelCalData::saveExternalCalDataToBlob(std::string& out) {
    saveToBlob(m_externalCalData, out);
}

void GarnelCalData::saveSelfCalDataToBlob(std::string& out) {
    saveToBlob(m_selfCalData, out);
}

} // namespace garnelCalData
