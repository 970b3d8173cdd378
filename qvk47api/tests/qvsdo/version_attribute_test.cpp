/*
 * Covers the driver version attribute from path to value: the path of a version text file is
 * built, the file is read, and its content, or "N/A" when it cannot be read, becomes the value of
 * a string attribute found through the registry. The path and read steps take a status and skip
 * their work once it holds an error, so they can be chained.
 */
#include "helpers/RelocatedDataRoot.h"
#include "helpers/TestPaths.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "atat/AttributeRegistry.h"
#include "qvsdo/attributes/VersionAttribute.h"
#include "support/installPaths.h"

namespace {

namespace fs = std::filesystem;

// Pairs the init and release calls, so the status is released on each way out of a test.
struct Status {
    Status() { qverr_Status_init(&s); }
    ~Status() { qverr_Status_release(&s); }
    qverr_Status s;
};

atat::AttributeRegistry makeRegistry() {
    // The hex codes are too large for int32_t as positive numbers, so the casts make them
    // negative: 0xBFFA000C becomes -1074135028.
    return atat::AttributeRegistry(static_cast<int32_t>(0xBFFA000C),
                                   static_cast<int32_t>(0xBFFA0014),
                                   static_cast<int32_t>(0xBFFA4001));
}

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the caller reads the file. Binary mode keeps line ends as given, and old content is
    // replaced.
    std::ofstream(path, std::ios::binary) << content;
}

std::string versionOf(atat::AttributeRegistry& registry) {
    // The cast gives null for a null pointer and for an attribute of another type. Both yield
    // "<missing>", which differs from an empty version and from "N/A".
    auto* attribute = dynamic_cast<iattr::APIAttribute<std::string>*>(registry.get(1150513, ""));
    return attribute ? attribute->getValue() : "<missing>";
}

/// A fresh version attribute built the way the device session builds it.
std::string createVersion() {
    auto registry = makeRegistry();
    // Declared after the registry, so the attribute is destroyed first; its value is copied out
    // before either goes.
    std::unique_ptr<atat::Attribute<std::string>> version;
    qvsdo::createVersionAttribute(version, registry, "qvk47", 1150513);
    EXPECT_EQ(registry.get(1150513, ""), version.get());
    return versionOf(registry);
}

TEST(VersionAttribute, PathIsUnderTheDefaultDataRoot) {
    Status status;
    qvhtl::String path;
    qvsdo::driverVersionFilePath("qvk47", "tarvex", path, &status.s);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_STREQ(path.c_str(), "/usr/share/tarvex/version/qvk47.txt");
}

TEST(VersionAttribute, TextFileIsReadWholeAndMissingFilesAreReported) {
    const fs::path file =
        fs::temp_directory_path() / ("qvk47api-version-" + std::to_string(getpid()) + ".txt");
    // The explicit length keeps the text after the zero byte, where a plain literal would be cut.
    const std::string content("1.2.3\r\nsecond line\0 after a zero byte\n", 37);
    writeFile(file, content);

    Status status;
    qvhtl::String text;
    // Old text in the target shows that a read replaces the content instead of appending to it.
    text.assign("stale", &status.s);
    qvsdo::readTextFile(file.c_str(), text, &status.s);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(std::string(text.c_str(), text.length()), content);

    fs::remove(file);
    qvsdo::readTextFile(file.c_str(), text, &status.s);
    EXPECT_EQ(status.s.code, static_cast<int32_t>(0xBFFA9171));
    EXPECT_EQ(text.length(), 0u);

    // A status that already holds an error makes every step do nothing.
    Status fresh;
    // Filled through a second status because the first still holds the missing-file error.
    // /dev/null can be opened and reads as empty, so a read that ignored the error would clear
    // this text.
    qvhtl::String kept;
    kept.assign("kept", &fresh.s);
    qvhtl::String path;
    qvsdo::driverVersionFilePath("qvk47", "tarvex", path, &status.s);
    qvsdo::readTextFile("/dev/null", kept, &status.s);
    EXPECT_STREQ(path.c_str(), "");
    EXPECT_STREQ(kept.c_str(), "kept");

    // A file that opens but cannot be read is reported like a missing one.
    Status directory;
    qvsdo::readTextFile(fs::temp_directory_path().c_str(), text, &directory.s);
    EXPECT_EQ(directory.s.code, static_cast<int32_t>(0xBFFA9171));
}

TEST(VersionAttribute, IsAPlainSessionWideStringThatAcceptsWrites) {
    // The "N/A" expected below holds just while no file exists at the default path.
    if (fs::exists("/usr/share/tarvex/version/qvk47.txt")) {
        GTEST_SKIP() << "a driver version file is installed on this machine";
    }
    auto registry = makeRegistry();
    std::unique_ptr<atat::Attribute<std::string>> version;
    qvsdo::createVersionAttribute(version, registry, "qvk47", 1150513);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->getValue(), "N/A");
    EXPECT_STREQ(version->getChannelName(), "");
    EXPECT_EQ(version->getAuthor(), atat::kAuthorDefault);
    EXPECT_FALSE(version->isDirty());
    version->setValue("x");
    EXPECT_EQ(version->getValue(), "x");

    // The id is already registered, so creation throws and the second pointer stays empty.
    std::unique_ptr<atat::Attribute<std::string>> second;
    EXPECT_THROW(qvsdo::createVersionAttribute(second, registry, "qvk47", 1150513),
                 qverr::Exception);
    EXPECT_FALSE(second);
}

fs::path relocatedVersionFile(const fs::path& tarvexDir) {
    return tarvexDir / "version" / "qvk47.txt";
}

TEST_F(RelocatedDataRoot, DISABLED_VersionIsTheFileContentByteForByte) {
    const fs::path versionFile = relocatedVersionFile(tarvexDir());
    // Longer than 99 characters: a path cut there would name another file.
    ASSERT_GT(versionFile.string().size(), 99u);
    writeFile(versionFile, "24.5.0f123\n");
    EXPECT_EQ(createVersion(), "24.5.0f123\n");
    // An empty file counts as available: the version is an empty string, not "N/A".
    writeFile(versionFile, "");
    EXPECT_EQ(createVersion(), "");
}

TEST_F(RelocatedDataRoot, DISABLED_VersionIsNotAvailableWithoutTheFile) {
    const fs::path versionFile = relocatedVersionFile(tarvexDir());
    EXPECT_EQ(createVersion(), "N/A");
    fs::create_directories(versionFile); // a directory is no readable text file
    EXPECT_EQ(createVersion(), "N/A");
}

} // namespace
