/*
 * Reads the installed version file of a model and publishes its text as an attribute. The path is
 * built from the data root, the file is read whole, and the result becomes the attribute's initial
 * value. One status runs through these steps, and each step returns early once it holds an error,
 * so the caller checks only at the end.
 */
#include "qvsdo/attributes/VersionAttribute.h"

#include <cstdio>
#include <cstring>

#include "support/installPaths.h"

namespace qvsdo {

namespace {

const qverr_ErrorSite kOpenSite{"qvsdo/attributes/VersionAttribute", 40, QV_COMPONENT_NAME,
                                "qvmxl::kErrorFileOpen"};

constexpr const char* kProductKey = "tarvex";

// Only negative codes are errors; zero and positive codes let the work go on.
bool failed(const qverr_Status* status) {
    return status->code < 0;
}

void appendText(qvhtl::String& to, const char* text, qverr_Status* status) {
    to.append(text, text + std::strlen(text), status);
}

// unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

void driverVersionFilePath(const char* modelKey, const char* productKey, qvhtl::String& path,
                           qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    // Built at full length: a path cut short could name another file.
    qvhtl::String root;
    qvsysq_getDataRootDir(root, status);
    if (failed(status)) {
        return;
    }
    // assignRange takes a pointer and a length, whereas append takes a begin and an end pointer.
    path.assignRange(root.c_str(), root.length(), status);
    appendText(path, "/", status);
    appendText(path, productKey, status);
    appendText(path, "/version/", status);
    appendText(path, modelKey, status);
    appendText(path, ".txt", status);
}

void readTextFile(const char* path, qvhtl::String& text, qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    // Emptied before opening, because the loop below only appends and a failed open must not leave
    // the old text behind.
    text.assignRange(nullptr, 0, status);
    // Close-on-exec ("e"): a program another thread starts keeps none of it.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "re"));
    if (!file) {
        qverr_Status_setCodeWithConstant(status, kErrorFileOpen, &kOpenSite, nullptr);
        return;
    }
    char buffer[4096];
    size_t count;
    // A file of 5000 bytes arrives as 4096, then 904, then 0. Zero means either end of file or an
    // error, which is why ferror is asked afterwards.
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, buffer + count, status);
        if (failed(status)) {
            return;
        }
    }
    // A file that opens but cannot be read (a directory, an I/O error) is no content.
    if (std::ferror(file.get())) {
        qverr_Status_setCodeWithConstant(status, kErrorFileOpen, &kOpenSite, nullptr);
    }
}

void readDriverVersionFile(const char* modelKey, const char* productKey, qvhtl::String& text,
                           qverr_Status* status) {
    qvhtl::String path;
    driverVersionFilePath(modelKey, productKey, path, status);
    // Needs no check in between: with a failed status readTextFile returns before it opens the
    // path.
    readTextFile(path.c_str(), text, status);
}

void createVersionAttribute(std::unique_ptr<atat::Attribute<std::string>>& storage,
                            atat::AttributeRegistry& registry, const char* modelKey, int32_t id) {
    std::string version = kVersionNotAvailable;
    {
        // This status stays local, so a missing file is not reported to the caller and shows only
        // as "N/A".
        qverr_Status status;
        qverr_Status_init(&status);
        qvhtl::String text;
        readDriverVersionFile(modelKey, kProductKey, text, &status);
        // Text read before an error is dropped, so a partial version never appears.
        if (!failed(&status)) {
            version.assign(text.c_str(), text.length());
        }
        qverr_Status_release(&status);
    }
    auto attribute = std::make_unique<atat::Attribute<std::string>>(id, "", false, version, nullptr,
                                                                    nullptr, nullptr);
    // Added while the local pointer still owns it: if add throws, the attribute is destroyed and
    // storage is untouched. The later move transfers ownership only, so the address given to the
    // registry stays the same.
    registry.add(attribute.get());
    storage = std::move(attribute);
}

} // namespace qvsdo
