// Saving and loading one calibration section whole: as an XML document ("data" in a
// "boost_serialization" root of version 15) or as a portable binary blob.
//
// Loaders raise every archive error met inside the section as ERRORCODE (one code per
// section, CalDataErrors.h) with the header entry "Invalid Calibration Data"; the section's
// own signature and version checks pass through with their codes, and so do errors before
// the section (no XML archive of this kind, a blob header that is no archive header): those
// leave as the archive library's exceptions. File errors are kErrorFileAccess. A failed load leaves the object partly read:
// load into a fresh object and keep it only on success.
//
// Savers write the object as it is; stamping its header is the caller's part.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "calibration/qvgarnelCalData/CalDataErrors.h"

namespace garnelCalData {

/// Appends the section's XML document to OUT.
template <class Section> void saveObjectToXml(const Section& object, std::string& out);

/// The document is complete in memory before the file is opened, so a refused key or value
/// leaves an existing file as it was. A file that cannot be written raises kErrorFileAccess
/// with the archive library's output-stream text and the errno; so does, with EFBIG and the
/// document's size and the limit, a document above the 16 MiB the reader takes.
template <class Section>
void saveObjectToXmlFile(const Section& object, const std::string& fileName);

/// Reads the section element of DOCUMENT into OBJECT.
template <class Section>
void loadObjectFromXml(std::string_view document, Section& object, const CalDataError& errorCode);

/// Reads only a regular file of at most 16 MiB, opened without blocking; any other file, or
/// one that cannot be read, raises kErrorFileAccess with the archive library's input-stream
/// text and the errno (EISDIR a folder, EINVAL another kind of file, EFBIG a larger one).
template <class Section>
void loadObjectFromXmlFile(const std::string& fileName, Section& object,
                           const CalDataError& errorCode);

/// Appends the section's blob (archive header, then the section) to OUT; OUT is unchanged
/// when the save fails.
template <class Section> void saveObjectToBlob(const Section& object, std::string& out);

/// Reads the section from BYTES; bytes after it are not read.
template <class Section>
void loadObjectFromBlob(std::span<const std::uint8_t> bytes, Section& object,
                        const CalDataError& errorCode);

/// Raises ERRORCODE with the header entry "Invalid Calibration Data".
[[noreturn]] void raiseInvalidCalibrationData(const CalDataError& errorCode);

} // namespace garnelCalData
