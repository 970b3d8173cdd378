/*
 * Looks up the text of a status code in explanation files on disk, without calling the driver. A
 * lookup settles the share folder once, then tries up to four folders below it in turn and stops
 * at the first that has the code. A folder is parsed whole when first asked for and kept in a
 * static map, so files changed later in the run go unnoticed. The references handed out point into
 * that map or to a static empty string, so they outlive the call.
 */
#include "InstalledTexts.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <strings.h>
#include <vector>

namespace hostile::detail {

namespace {

using Texts = std::map<ViStatus, std::string>;

/// The folders of each language, by index.
constexpr const char* kLanguageFolders[] = {"English",  "French", "German",
                                            "Japanese", "Korean", "ChineseS"};

bool beginsWith(const std::string& line, const char* prefix) {
    return ::strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

/// Where the texts are installed: the folder the share file names, else the
/// default place.
const std::string& sharedFolder() {
    static const std::string folder = [] {
        std::ifstream file("/etc/quorv/share/share.dir", std::ios::binary);
        if (!file)
            return std::string("/usr/local/quorv/share");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Trailing blanks and slashes go because callers append "/mierrors/..." themselves:
        // "/opt/q/" and a newline becomes "/opt/q".
        while (!text.empty() && (std::strchr(" \t\r\n\v\f/", text.back()) != nullptr ||
                                 text.back() == '\0'))
            text.pop_back();
        const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
        return first == std::string::npos ? std::string() : text.substr(first);
    }();
    return folder;
}

/// One explanation file's entries: after the XML declaration and the
/// document's opening line, each entry's code and the lines up to its end.
void readFile(const std::string& path, Texts& texts) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    // A file must open with exactly these two lines, letter case aside, or it adds nothing.
    if (!std::getline(file, line) || !beginsWith(line, "<?xml version=\"1.0\"") ||
        !std::getline(file, line) || !beginsWith(line, "<qvdocument>"))
        return;
    while (std::getline(file, line) && !beginsWith(line, "</qvdocument>")) {
        if (beginsWith(line, "<qvcomment>")) {
            while (std::getline(file, line) && !beginsWith(line, "</qvcomment>")) {
            }
            continue;
        }
        if (!beginsWith(line, "<qverror code=\""))
            continue;
        // Base 0 accepts decimal and 0x codes. Parsing in 64 bits lets 0xBFFA0001 (3220832257)
        // through, and the cast then wraps it to the negative status -1074135039.
        const auto code = static_cast<ViStatus>(
            std::strtoll(line.c_str() + std::strlen("<qverror code=\""), nullptr, 0));
        std::string text;
        bool ended = false;
        while (std::getline(file, line)) {
            if (beginsWith(line, "</qverror>")) {
                ended = true;
                break;
            }
            text += line + "\n";
        }
        // An entry cut off by the end of the file is dropped; those before it stay.
        if (!ended)
            return;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // emplace keeps the first text when a code occurs again, in this file or a later one of
        // the folder.
        texts.emplace(code, text);
    }
}

/// Every file of a folder, read once.
const Texts& folderTexts(const std::string& folder) {
    static std::map<std::string, Texts> folders;
    const auto known = folders.find(folder);
    if (known != folders.end())
        return known->second;
    Texts texts;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    for (const std::string& name : names)
        readFile(folder + "/" + name, texts);
    // A folder that can't be opened is remembered as empty. Map nodes don't move, so references
    // returned earlier survive this insertion.
    return folders.emplace(folder, std::move(texts)).first->second;
}

} // namespace

const std::string& installedText(ViInt32 language, ViStatus code) {
    static const std::string none;
    const char* folder = kLanguageFolders[language >= 0 && language <= 5 ? language : 0];
    const std::string& shared = sharedFolder();
    // For English both folders of a pair are the same, and the repeat costs just a map lookup.
    for (const std::string& where :
         {shared + "/mierrors/Tarvex/" + folder, shared + "/mierrors/Tarvex/English",
          shared + "/errors/" + folder, shared + "/errors/English"}) {
        const Texts& texts = folderTexts(where);
        const auto found = texts.find(code);
        if (found != texts.end())
            return found->second;
    }
    return none;
}

} // namespace hostile::detail
