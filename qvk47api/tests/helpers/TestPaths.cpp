/*
 * Finds the build tree by walking up from the running executable to the nearest folder with a
 * CMakeCache.txt, and reads the source folder out of that cache. Each path is worked out on first
 * use and kept in a function static, so the returned pointers last until static destruction; a
 * failed search aborts the program.
 */
#include "helpers/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::string findBinaryDir() {
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (; !dir.empty(); dir = dir.parent_path()) {
        if (fs::exists(dir / "CMakeCache.txt", ec)) {
            return dir.string();
        }
        // The root's parent is the root itself: without this break the walk would never end.
        if (dir == dir.root_path()) {
            break;
        }
    }
    std::fprintf(stderr, "qvtest: no CMakeCache.txt above the test binary\n");
    std::abort();
}

std::string findSourceDir(const std::string& binary) {
    std::ifstream cache(binary + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
        if (line.rfind(key, 0) == 0) {
            return line.substr(key.size());
        }
    }
    std::fprintf(stderr, "qvtest: CMakeCache.txt names no source folder\n");
    std::abort();
}

} // namespace

const char* binaryDir() {
    static const std::string dir = findBinaryDir();
    return dir.c_str();
}

const char* sourceDir() {
    static const std::string dir = findSourceDir(binaryDir());
    return dir.c_str();
}

const char* platformLibDir() {
    static const std::string dir = std::string(binaryDir()) + "/platform/lib";
    return dir.c_str();
}

} // namespace qvtest
