// One in-memory copy of a session's attribute configuration: the document an
// export to a buffer gives, imported back on restore.
#pragma once

#include <cstdint>
#include <string>

#include "impexp/importexport/ImporterExporter.h"

namespace impexp {

class SaverRestorerInterface {
public:
    virtual ~SaverRestorerInterface() = default;
    virtual std::int32_t save() = 0;
    virtual void restore() = 0;
};

class SaverRestorer final : public SaverRestorerInterface {
public:
    explicit SaverRestorer(ImporterExporterInterface& importerExporter) noexcept
        : importerExporter_(importerExporter) {}
    SaverRestorer(const SaverRestorer&) = delete;
    SaverRestorer& operator=(const SaverRestorer&) = delete;

    /// Keeps the current document (and its NUL); a failure keeps the text
    /// saved before.
    std::int32_t save() override;
    /// Imports the kept document over the current configuration (nothing is
    /// reset first; a refused restore changes nothing); before any save that
    /// fails as a text that is no JSON.
    void restore() override;

private:
    ImporterExporterInterface& importerExporter_;
    std::string saved_;
};

} // namespace impexp
