// The driver version attribute: the text of the installed version file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "support/htl.h"
#include "support/status.h"

namespace qvsdo {

/// Text of the version attribute when the version file cannot be read.
inline constexpr const char* kVersionNotAvailable = "N/A";
/// Status of a file that cannot be opened.
inline constexpr int32_t kErrorFileOpen = static_cast<int32_t>(0xBFFA9171u);

/// <data root>/<product>/version/<model>.txt. Does nothing when the status
/// already holds an error.
void driverVersionFilePath(const char* modelKey, const char* productKey, qvhtl::String& path,
                           qverr_Status* status);

/// Replaces text by the whole content of the file, byte for byte. Does nothing
/// when the status already holds an error.
void readTextFile(const char* path, qvhtl::String& text, qverr_Status* status);

/// The version file's content for the model and product.
void readDriverVersionFile(const char* modelKey, const char* productKey, qvhtl::String& text,
                           qverr_Status* status);

/// Builds the session-wide attribute `id` holding the version text of the
/// model ("N/A" when the file cannot be read) and adds it to the registry. A
/// refused registration leaves `storage` empty and propagates.
void createVersionAttribute(std::unique_ptr<atat::Attribute<std::string>>& storage,
                            atat::AttributeRegistry& registry, const char* modelKey, int32_t id);

} // namespace qvsdo
