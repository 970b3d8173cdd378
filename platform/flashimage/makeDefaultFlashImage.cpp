// Writes the simulated module's default flash image: the model defaults' three
// calibration sections as blobs in their flash sections, every other section
// erased. The image is made the way a module gets it: through the flash store
// over the simulated module's driver, into the module's image file.
//
// Usage: qvsim_flash_image <output file>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/tInterfaceProxy_garnel.h"
#include "support/files.h"
#include "qvsim.h"

namespace {

void writeSection(garnelNonvolatileMap::GarnelCalFlash& flash, const std::string& blob,
                  void (garnelNonvolatileMap::GarnelCalFlash::*write)(const void*, std::uint32_t)) {
    (flash.*write)(blob.data(), static_cast<std::uint32_t>(blob.size()));
}

void makeImage(const std::string& resource) {
    qvK47API::tInterfaceProxy_garnel proxy(*qvsim_deviceSystemCalls());
    nQVAPALS100::tStatus status;
    proxy.open((QVSIM_DEVICE_PREFIX + resource).c_str(), status);
    if (status.isFatal())
        throw std::runtime_error("cannot open the simulated module's device file");
    garnelNonvolatileMap::GarnelCalFlash flash(proxy);
    flash.eraseAll();

    garnelCalData::GarnelCalData defaults;
    defaults.loadDefaults(true);
    std::string factory, external, self;
    defaults.saveFactoryCalDataToBlob(factory);
    defaults.saveExternalCalDataToBlob(external);
    defaults.saveSelfCalDataToBlob(self);
    writeSection(flash, factory, &garnelNonvolatileMap::GarnelCalFlash::writeFactoryBlob);
    writeSection(flash, self, &garnelNonvolatileMap::GarnelCalFlash::writeSelfBlob);
    writeSection(flash, external, &garnelNonvolatileMap::GarnelCalFlash::writeExternalBlob);
    if (flash.isFactoryBlobInvalid() || flash.isSelfBlobInvalid() || flash.isExternalBlobInvalid())
        throw std::runtime_error("a written section does not read back as valid");
    proxy.close();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    // The module keeps its windows in image files of a scratch folder beside the output;
    // the finished image then replaces the output whole.
    const std::string folder = output.substr(0, output.find_last_of('/') + 1);
    std::string scratch = folder + "flash-image-XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string resource = "flash-image-" + std::to_string(::getpid());
    int result = 0;
    if (qvsim_createModule(resource.c_str(), 0x7C47, scratch.c_str()) != 0) {
        std::fprintf(stderr, "cannot create the simulated module\n");
        result = 1;
    } else {
        try {
            makeImage(resource);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "default flash image: %s\n", e.what());
            result = 1;
        }
        qvsim_destroyModule(resource.c_str());
    }
    if (result == 0) {
        std::ifstream image(scratch + "/calFlash.img", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(image),
                                std::istreambuf_iterator<char>()};
        const int error = image.bad() ? EIO : qvsupport::replaceFile(output, bytes);
        if (error != 0) {
            std::fprintf(stderr, "%s: %s\n", output.c_str(), std::strerror(error));
            result = 1;
        }
    }
    std::remove((scratch + "/calFlash.img").c_str());
    std::remove((scratch + "/eepromWindow.img").c_str());
    ::rmdir(scratch.c_str());
    return result;
}
