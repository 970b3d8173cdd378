// The in-memory copy of a configuration: what a save keeps, also when it
// fails, and what a restore hands to the import.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "helpers/PayloadJson.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "impexp/importexport/SaverRestorer.h"
#include "support/exception.h"

namespace {

/// Renders DOCUMENT; the export that copies can be made to fail.
class ScriptedImporterExporter final : public impexp::ImporterExporterInterface {
public:
    void importBuffer(std::int32_t size, const char* text, impexp::ImportMode mode) override {
        imported.assign(text, static_cast<std::size_t>(size));
        importMode = mode;
    }
    std::int32_t exportBuffer(std::int32_t size, char* buffer) override {
        const auto need = static_cast<std::int32_t>(document.size() + 1);
        if (size == 0)
            return need;
        if (failCopy)
            QVERR_RAISE(errors::bufferTooSmall);
        std::memcpy(buffer, document.c_str(), static_cast<std::size_t>(need));
        return 0;
    }
    void importFile(const char*, impexp::ImportMode) override {}
    void exportFile(const char*) override {}
    void registerRetargeter(ViAttr, std::shared_ptr<const impexp::StringValueRetargeter>) override {
    }

    std::string document;
    bool failCopy = false;
    std::string imported = "untouched";
    impexp::ImportMode importMode = impexp::ImportMode::replace;
};

TEST(SaverRestorer, RestoreImportsTheLastSuccessfulSave) {
    ScriptedImporterExporter engine;
    impexp::SaverRestorer saved(engine);
    // Nothing saved: an empty text for the import to refuse.
    saved.restore();
    EXPECT_EQ(engine.imported, "");

    engine.document = "{\"a\":1}";
    EXPECT_EQ(saved.save(), 0);
    saved.restore();
    EXPECT_EQ(engine.imported, std::string("{\"a\":1}") + '\0');

    // A longer document whose copy fails leaves the earlier save whole.
    engine.document = "{\"a\":1,\"b\":2}";
    engine.failCopy = true;
    EXPECT_EQ(static_cast<std::uint32_t>(testing_payload::catchStatus([&] { saved.save(); }).first),
              0xBFFA87B5u);
    saved.restore();
    EXPECT_EQ(engine.imported, std::string("{\"a\":1}") + '\0');

    engine.failCopy = false;
    EXPECT_EQ(saved.save(), 0);
    saved.restore();
    EXPECT_EQ(engine.imported, engine.document + '\0');
    // Over the session's configuration: nothing is reset first.
    EXPECT_EQ(engine.importMode, impexp::ImportMode::overlay);
}

} // namespace
