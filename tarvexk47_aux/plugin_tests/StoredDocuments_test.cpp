// Documents the exporter wrote before imports gave back what the attributes
// that write others write (kept in data/): each imports into a fresh
// session, and into one with other settings, to the state it describes: the
// session's export holds exactly the document's attributes again, and both
// sessions agree on every exportable attribute.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "SessionPicture.h"
#include "TarvexK47.h"
#include "helpers/TestPaths.h"

namespace storeddocuments {
namespace {

using session_picture::attributesOf;
using session_picture::countDifferences;
using session_picture::exportedDocument;
using session_picture::Picture;
using session_picture::pictureOf;

std::string readStored(const std::string& name) {
    const std::string path =
        std::string(qvtest::sourceDir()) + "/tarvexk47_aux/plugin_tests/data/" + name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ViSession openSimulated(const char* model) {
    ViSession vi = 0;
    const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimStored"), VI_FALSE, VI_TRUE,
                                        options.c_str(), &vi),
              VI_SUCCESS);
    return vi;
}

ViStatus importText(ViSession vi, const std::string& text) {
    return TarvexK47_ImportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(text.size()),
                                                        text.c_str());
}

TEST(StoredDocuments, ImportToTheStateTheyDescribe) {
    const struct {
        const char* file;
        const char* model;
    } stored[] = {{"k47-reference-levels.json", "K47"},
                  {"k48-start-time.json", "K48"},
                  {"k49-start-time-and-levels.json", "K49"}};
    for (const auto& [file, model] : stored) {
        SCOPED_TRACE(file);
        const std::string document = readStored(file);
        ASSERT_FALSE(attributesOf(document).empty());

        const ViSession fresh = openSimulated(model);
        ASSERT_EQ(importText(fresh, document), VI_SUCCESS);
        EXPECT_EQ(attributesOf(exportedDocument(fresh)), attributesOf(document));
        const Picture imported = pictureOf(fresh);
        EXPECT_EQ(TarvexK47_close(fresh), VI_SUCCESS);

        // Over settings of the same attributes, a channel's level reset among them.
        const ViSession used = openSimulated(model);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(used, "", 1250607, 85.0), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ResetAttribute(used, "1", 1150040), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(used, "", 1250109, 3e-6), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(used, "0", 1150038, 25.0), VI_SUCCESS);
        ASSERT_EQ(importText(used, document), VI_SUCCESS);
        EXPECT_EQ(attributesOf(exportedDocument(used)), attributesOf(document));
        EXPECT_EQ(countDifferences(imported, pictureOf(used), file), 0);
        EXPECT_EQ(TarvexK47_close(used), VI_SUCCESS);
    }
}

} // namespace
} // namespace storeddocuments
