/*
 * Finds the text that explains a status code in explanation files and errors directories, and
 * walks the entries of a directory. A file is parsed in one pass into a map of texts plus at most
 * one defect, and single codes are answered from that result afterwards, so a text read before the
 * defect is still found. Directory searches try the language's folder first and then the directory
 * itself. A code without a text is no error at this level: the output stays empty. The directory
 * iterator reports failures through errno instead of a status, and must be opened before it is
 * read and closed at the end.
 */
#include "support/xlator/errorFiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "support/exception.h"
#include "support/qvapal_status.h"
#include "support/xlator/explanationFolders.h"
#include "support/xlator/pathVariables.h"
#include "support/xlator/payloadWriter.h"
#include "support/xlator/translator.h"

using qvxlator::PayloadWriter;

namespace {

// Lines of an explanation file hold at most 1023 characters besides their end.
constexpr size_t kMaxLineChars = 1023;
// The two extra bytes hold the line end and the terminator, so a line of 1023 characters with its
// '\n' fills all 1025.
constexpr size_t kLineSize = kMaxLineChars + 2;

// Compares without regard to case and ignores what follows the prefix, so attributes after the XML
// version do not matter.
bool startsWith(const char* line, const char* prefix) {
    return strncasecmp(line, prefix, std::strlen(prefix)) == 0;
}

void raiseFileError(qverr_Status* status, const char* debug) {
    PayloadWriter::raise(status, qvapalerr_resourceNotFound, QVERR_SITE(qvapalerr_resourceNotFound))
        .beginObject("qvxlator_debug")
        .string("debug", debug)
        .endObject();
}

// TooLong is kept apart from Read because the buffer then holds just the start of the line, which
// must not be parsed.
enum class Line { Read, End, TooLong };

class File {
public:
    // Close-on-exec ("e"): a program another thread starts keeps none of it.
    explicit File(const char* path) : f_(std::fopen(path, "re")) {}
    // The object owns the stream; a copy would close it a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (f_ != nullptr) {
            std::fclose(f_);
        }
    }
    bool isOpen() const { return f_ != nullptr; }

    // Reads one line with its line end into `line` (kLineSize bytes). A longer
    // line is consumed whole and reported, never split: its tail would be read
    // as a line of its own. Counted byte by byte, so a zero byte inside the
    // line hides nothing.
    Line readLine(char* line) {
        size_t n = 0;
        bool tooLong = false;
        int c = EOF;
        while ((c = getc(f_)) != EOF && c != '\n') {
            // Characters past the limit are dropped but still consumed, which leaves the stream at
            // the start of the next line.
            if (n < kMaxLineChars) {
                line[n++] = static_cast<char>(c);
            } else {
                tooLong = true;
            }
        }
        if (c == '\n') {
            line[n++] = '\n';
        }
        line[n] = '\0';
        if (tooLong) {
            return Line::TooLong;
        }
        // A last line without a line end still counts as Read. End means that nothing at all came
        // before the end of the file, and further calls keep returning it.
        return n == 0 && c == EOF ? Line::End : Line::Read;
    }

private:
    FILE* f_;
};

// Reads the number of a <qverror code="..."> line like sscanf's "%i": the result
// is sscanf's conversion count. A number outside the 32-bit range, in signed
// (from -2^31) or unsigned (up to 2^32 - 1) form, is out of range and reads
// nothing: reduced to 32 bits it would name another code. The unsigned form
// stands for its bits, so 0xBFFA000C names the code -1074135028.
int readCode(const char* text, int32_t* code, bool* outOfRange) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // taken for a new one.
    errno = 0;
    *outOfRange = false;
    const long value = std::strtol(text, nullptr, 0);
    // The upper comparison relies on a long wider than 32 bits. 4294967295 passes and becomes -1,
    // while 4294967296 is out of range.
    if (errno == ERANGE || value < INT32_MIN || value > static_cast<long>(UINT32_MAX)) {
        *outOfRange = true;
        return 0;
    }
    long scanned = 0;
    const int count = std::sscanf(text, "%li", &scanned);
    *code = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(value)));
    return count;
}

void setEmpty(qvhtl::BasicString<char>& s) {
    s.erase(0, s.size());
}

} // namespace

int qvxlator_dirOpen(qvxlator_DirIterator* it, const char* path) {
    if (it == nullptr || path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    // The fields are set before the checks that follow, so that qvxlator_dirClose can be called
    // even when the path is too long or the directory does not open.
    it->dir = nullptr;
    it->entry = nullptr;
    it->hasEntries = false;
    const size_t length = std::strlen(path);
    if (length > qvxlator_kMaxPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(it->path, path, length + 1);
    it->dir = opendir(path);
    if (it->dir == nullptr) {
        // A shortage says nothing of the folder, and is told as it is.
        if (errno != EMFILE && errno != ENFILE && errno != ENOMEM) {
            errno = ENOENT;
        }
        return -1;
    }
    it->hasEntries = true;
    // The iterator starts on the first entry, so a caller reads the record before it moves on. The
    // result is ignored because a directory that yields no entry still counts as opened.
    qvxlator_dirNext(it);
    return 0;
}

int qvxlator_dirNext(qvxlator_DirIterator* it) {
    if (it == nullptr || it->dir == nullptr || !it->hasEntries) {
        return -1;
    }
    // The entry belongs to the directory stream and may be overwritten by the next readdir. A read
    // error looks like the end here, and hasEntries then stops further reads.
    it->entry = readdir(it->dir);
    if (it->entry == nullptr) {
        it->hasEntries = false;
        return -1;
    }
    return 0;
}

int qvxlator_dirReadFile(const qvxlator_DirIterator* it, qvxlator_FileRecord* file) {
    if (it == nullptr || file == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (it->entry == nullptr) {
        errno = ENOENT;
        return -1;
    }
    const char* name = it->entry->d_name;
    const size_t nameLength = std::strlen(name);
    const size_t dirLength = std::strlen(it->path);
    // The sum leaves room for the terminator: a directory of 4000 characters takes a name of up to
    // 94, making 4095 in all.
    if (nameLength > qvxlator_kMaxName || dirLength + 1 + nameLength > qvxlator_kMaxPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(file->path, it->path, dirLength);
    file->path[dirLength] = '/';
    std::memcpy(file->path + dirLength + 1, name, nameLength + 1);
    std::memcpy(file->name, name, nameLength + 1);
    // stat follows symbolic links, so a link to a regular file counts as a regular file. On
    // failure path and name are already filled in, but the fields below are not.
    if (stat(file->path, &file->info) != 0) {
        return -1;
    }
    const char* dot = std::strrchr(file->name, '.');
    // The pointer leads into this record's own name, so a plain copy of the record would still
    // point into the original. "a.b.txt" gives "txt"; a name without a dot gives its terminator,
    // the empty text.
    file->extension = dot != nullptr ? dot + 1 : file->name + nameLength;
    file->isDirectory = S_ISDIR(file->info.st_mode);
    file->isRegularFile = S_ISREG(file->info.st_mode);
    return 0;
}

void qvxlator_dirClose(qvxlator_DirIterator* it) {
    if (it == nullptr) {
        return;
    }
    if (it->dir != nullptr) {
        closedir(it->dir);
    }
    // Clearing the fields makes a second close harmless and lets qvxlator_dirNext return -1
    // afterwards.
    it->dir = nullptr;
    it->entry = nullptr;
    it->hasEntries = false;
}

// Being const, it can raise the same stored defect for one lookup after another. Kind None leaves
// the status alone, which is how describe reports a code that a well-read file does not mention.
void qvxlator::ExplanationDefect::raise(qverr_Status* status) const noexcept {
    switch (kind) {
    case Kind::None:
        return;
    case Kind::NotOpened:
        PayloadWriter::raise(status, qvapalerr_resourceNotFound,
                             QVERR_SITE(qvapalerr_resourceNotFound))
            .errnoError(value)
            .beginObject("qvxlator_debug")
            .string("debug", "Could not open status explanations file")
            .string("path", path.c_str())
            .endObject();
        return;
    case Kind::UnreadableCode:
        PayloadWriter::raise(status, qvapalerr_resourceNotFound,
                             QVERR_SITE(qvapalerr_resourceNotFound))
            .beginObject("qvxlator_debug")
            .string("debug", "Could not successfully read the status data!")
            .integer("sscanf", value)
            .endObject();
        return;
    case Kind::UnterminatedEntry:
        raiseFileError(status, "Bad explanation file. Could not find the end of the status code "
                               "definition !");
        return;
    case Kind::UnidentifiedHeading:
        raiseFileError(status, "Bad explanation file. Unidentified section heading !");
        return;
    case Kind::NoFileInformation:
        PayloadWriter::raise(status, qvapalerr_resourceNotFound,
                             QVERR_SITE(qvapalerr_resourceNotFound))
            .errnoError(value)
            .beginObject("qvxlator_debug")
            .string("qvxlator", "get file info failed")
            .string("path", path.c_str())
            .endObject();
        return;
    }
}

// The text is looked up before the defect, so damage late in a file does not hide the entries
// ahead of it.
void qvxlator::Explanations::describe(int32_t code, qvhtl::BasicString<char>& output,
                                      qverr_Status* status) const {
    setEmpty(output);
    const auto found = texts.find(code);
    if (found != texts.end()) {
        output.assignRange(found->second.data(), found->second.size(), status);
        return;
    }
    defect.raise(status);
}

// Returns true even when a defect was found, since the defect is part of the result; false is kept
// for lack of memory. Earlier contents of explanations are discarded first.
bool qvxlator::readExplanations(const char* path, Explanations& explanations,
                                qverr_Status* status) noexcept {
    using Kind = ExplanationDefect::Kind;
    try {
        explanations.texts.clear();
        explanations.defect = {};
        File file(path);
        if (!file.isOpen()) {
            explanations.defect = {Kind::NotOpened, errno, path};
            return true;
        }

        char line[kLineSize];
        // A file without the two opening lines is no defect. It yields no texts, so each code
        // looked up in it gives the empty text without an error.
        if (file.readLine(line) != Line::Read || !startsWith(line, "<?xml version=\"1.0\"")) {
            return true;
        }
        if (file.readLine(line) != Line::Read || !startsWith(line, "<qvdocument>")) {
            return true;
        }

        // An overlong line is malformed: outside an entry it is skipped like any
        // unknown line; inside one the whole entry is skipped.
        for (Line read; (read = file.readLine(line)) != Line::End;) {
            if (read == Line::TooLong) {
                continue;
            }
            if (startsWith(line, "</qvdocument>")) {
                break;
            }
            if (startsWith(line, "<qverror code=\"")) {
                int32_t entryCode = 0;
                bool outOfRange = false;
                // 15 is the length of the prefix just matched, so the number starts right after
                // the opening quote.
                const int count = readCode(line + 15, &entryCode, &outOfRange);
                // An oversized number skips its own entry and the file is read on, whereas one
                // that cannot be read ends the parse with a defect.
                if (count != 1 && !outOfRange) {
                    explanations.defect = {Kind::UnreadableCode, count, {}};
                    return true;
                }
                bool usable = !outOfRange;
                bool closed = false;
                std::string text;
                // Runs to the closing tag even when the entry is unusable; otherwise its remaining
                // lines would be read as headings of the document.
                while ((read = file.readLine(line)) != Line::End) {
                    if (read == Line::TooLong) {
                        usable = false;
                        text.clear();
                        continue;
                    }
                    if (startsWith(line, "</qverror>")) {
                        closed = true;
                        break;
                    }
                    if (usable) {
                        text += line;
                    }
                }
                if (!closed) {
                    explanations.defect = {Kind::UnterminatedEntry, 0, {}};
                    return true;
                }
                if (usable) {
                    // Strips the line ends at the end of the text, including '\r' from CRLF files:
                    // "a\r\nb\r\n" is stored as "a\r\nb". Those between lines stay.
                    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                        text.pop_back();
                    }
                    // try_emplace leaves an existing text in place, so a repeated code keeps its
                    // first one.
                    explanations.texts.try_emplace(entryCode, std::move(text));
                }
                continue;
            }
            if (startsWith(line, "<qvcomment>")) {
                // Entries inside a comment are skipped with it. A comment that is not closed runs
                // to the end of the file without a defect, unlike an open entry.
                while ((read = file.readLine(line)) != Line::End &&
                       (read == Line::TooLong || !startsWith(line, "</qvcomment>"))) {
                }
                continue;
            }
            // A blank line holds its '\n', so this matches a line that begins with a zero byte.
            // Other unknown lines are passed over.
            if (line[0] == '\0') {
                explanations.defect = {Kind::UnidentifiedHeading, 0, {}};
                return true;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Drops what was read so far, so that a partial map cannot pass for the whole file.
        explanations.texts.clear();
        explanations.defect = {};
        qvhtl::detail::raiseMemoryFull(status);
        return false;
    }
}

// Parses the whole file on each call and keeps nothing, even though one code is wanted.
void qvxlator_readExplanationFile(const char* path, int32_t code, qvhtl::BasicString<char>& output,
                                  qverr_Status* status) {
    if (status->code < 0) {
        return;
    }
    setEmpty(output);
    qvxlator::Explanations explanations;
    if (qvxlator::readExplanations(path, explanations, status)) {
        explanations.describe(code, output, status);
    }
}

void qvxlator_findDescriptionInPath(const char* directory, int32_t code,
                                    qvhtl::BasicString<char>& output, qverr_Status* status,
                                    bool* holdsTexts) {
    if (status->code < 0) {
        return;
    }
    setEmpty(output);
    qvxlator::describeFromFolder(directory, code, output, status, holdsTexts);
}

void qvxlator_raiseInvalidLanguage(qverr_Status* status, int32_t language) {
    PayloadWriter::raise(status, qvapalerr_invalidParameter, QVERR_SITE(qvapalerr_invalidParameter))
        .beginObject("qvxlator_debug")
        .string("gxerrorsparser", "invalid language")
        .integer("lang", language)
        .endObject();
}

void qvxlator_findDescriptionInErrorsDir(const char* directory, int32_t code, uint32_t language,
                                         qvhtl::BasicString<char>& output, qverr_Status* status,
                                         bool* holdsTexts) {
    bool held = false;
    if (holdsTexts == nullptr) {
        // Redirecting a null argument to a local lets the rest of the function write the flag
        // without further checks.
        holdsTexts = &held;
    }
    *holdsTexts = false;
    if (status->code < 0) {
        return;
    }
    setEmpty(output);
    const char* languageName = qvxlator_languageName(language);
    if (languageName == nullptr) {
        qvxlator_raiseInvalidLanguage(status, static_cast<int32_t>(language));
        return;
    }
    qvhtl::BasicString<char> languageDir;
    // Builds the folder path: directory "/x" with language 2 gives "/x/German".
    languageDir.assign(directory, status);
    static constexpr char kSeparator[] = "/";
    languageDir.append(kSeparator, kSeparator + 1, status);
    languageDir.append(languageName, languageName + std::strlen(languageName), status);
    if (status->code < 0) {
        return;
    }
    // A language without a folder of its own is looked up in the directory
    // itself. The folder's identity answers both questions.
    const qvsupport::FileIdentity identity = qvsupport::fileIdentity(languageDir.c_str());
    if (identity.error == 0 && S_ISDIR(identity.mode)) {
        qvxlator::describeFromFolder(languageDir.c_str(), identity, code, output, status,
                                     holdsTexts);
        // An error in the language's folder ends the search. An empty text, which may also come
        // from an entry without lines, goes on to the directory itself.
        if (status->code < 0 || output.size() != 0) {
            return;
        }
    }
    // The second search is handed the same flag, so the first answer is saved and the two are
    // joined afterwards.
    const bool languageHolds = *holdsTexts;
    qvxlator_findDescriptionInPath(directory, code, output, status, holdsTexts);
    *holdsTexts = *holdsTexts || languageHolds;
}

void qvxlator_defaultErrorsDir(qvhtl::BasicString<char>& output, qverr_Status* status) {
    static const char kErrors[] = "/errors";
    qvxlator_lookupVariable("_qvShared32Dir", output, status);
    // The size minus one leaves out the terminator, so 7 characters are appended.
    output.append(kErrors, kErrors + sizeof kErrors - 1, status);
}
