#include "impexp/importexport/SaverRestorer.h"

#include <utility>

namespace impexp {

std::int32_t SaverRestorer::save() {
    const std::int32_t need = importerExporter_.exportBuffer(0, nullptr);
    std::string text(static_cast<std::size_t>(need), '\0');
    const std::int32_t result = importerExporter_.exportBuffer(need, text.data());
    saved_.swap(text);
    return result;
}

void SaverRestorer::restore() {
    // Over the current configuration: what the saved document does not hold stays.
    importerExporter_.importBuffer(static_cast<std::int32_t>(saved_.size()), saved_.c_str(),
                                   ImportMode::overlay);
}

} // namespace impexp
