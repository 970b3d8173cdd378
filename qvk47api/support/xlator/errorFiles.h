// Error explanation files and the errors directories that hold them.
//
// An explanation file is XML-like text read line by line:
//   <?xml version="1.0" ...?>
//   <qvdocument>
//   <qverror code="-200">
//   text lines of the entry
//   </qverror>
//   <qvcomment> ... </qvcomment>
//   </qvdocument>
#pragma once

#include <dirent.h>
#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <unordered_map>

#include "support/htl.h"
#include "support/status.h"
#include "support/xlator/translator.h"

enum { qvxlator_kMaxPath = 4095, qvxlator_kMaxName = 255 };

/// Iterator over the entries of one directory.
struct qvxlator_DirIterator {
    char path[qvxlator_kMaxPath + 1];
    DIR* dir;
    struct dirent* entry; ///< current entry, null at the end
    bool hasEntries;
};

/// The current entry of a directory iterator.
struct qvxlator_FileRecord {
    char path[qvxlator_kMaxPath + 1]; ///< directory, '/', name
    char name[qvxlator_kMaxName + 1];
    struct stat info;
    const char* extension; ///< text after the last '.' of name, "" when none
    bool isDirectory;
    bool isRegularFile;
};

/// 0, or -1 with errno EINVAL (null or empty path), ENAMETOOLONG (path above
/// 4095 characters), EMFILE, ENFILE or ENOMEM (no descriptor or memory to
/// open it) or ENOENT (the directory cannot be opened otherwise).
int qvxlator_dirOpen(qvxlator_DirIterator* it, const char* path);
/// Moves to the next entry; 0, or -1 at the end.
int qvxlator_dirNext(qvxlator_DirIterator* it);
/// Fills the record for the current entry; 0, or -1 with errno EINVAL (no
/// iterator or record), ENOENT (no entry), ENAMETOOLONG, or that of stat.
int qvxlator_dirReadFile(const qvxlator_DirIterator* it, qvxlator_FileRecord* file);
void qvxlator_dirClose(qvxlator_DirIterator* it);

/// Looks code up in one explanation file. The output is empty when the file
/// does not explain the code; errors are -52006 and leave it empty.
void qvxlator_readExplanationFile(const char* path, int32_t code, qvhtl::BasicString<char>& output,
                                  qverr_Status* status);

/// Reads the directory's regular files named *.txt and *.err (extension
/// compared with case) in directory order, up to the first that explains code
/// or fails. A directory's files are read once and kept for the process
/// (explanationFolders.h); they are read again only when they changed.
/// holdsTexts (optional) tells whether one of the files read explains any code.
void qvxlator_findDescriptionInPath(const char* directory, int32_t code,
                                    qvhtl::BasicString<char>& output, qverr_Status* status,
                                    bool* holdsTexts = nullptr);

/// Searches directory/<language name>, then the directory itself. An invalid
/// language index is -52005. holdsTexts (optional) tells whether one of the
/// files read in either explains any code.
void qvxlator_findDescriptionInErrorsDir(const char* directory, int32_t code, uint32_t language,
                                         qvhtl::BasicString<char>& output, qverr_Status* status,
                                         bool* holdsTexts = nullptr);

/// Raises -52005 for a language index that names no language.
void qvxlator_raiseInvalidLanguage(qverr_Status* status, int32_t language);

/// The standard errors directory: "_qvShared32Dir" followed by "/errors".
void qvxlator_defaultErrorsDir(qvhtl::BasicString<char>& output, qverr_Status* status);

namespace qvxlator {

/// Why an explanation file, or an entry of a directory of them, explains
/// nothing from some point on; raised as reading the file would.
struct ExplanationDefect {
    enum class Kind : uint8_t {
        None,
        NotOpened,           ///< value: errno of the open; path: the file
        UnreadableCode,      ///< value: the conversion count
        UnterminatedEntry,
        UnidentifiedHeading,
        NoFileInformation,   ///< value: errno; path: the directory
    };
    Kind kind = Kind::None;
    int value = 0;
    std::string path;

    void raise(qverr_Status* status) const noexcept;
};

/// One explanation file read whole: the text of each code (its first entry
/// counts) up to the first defect.
struct Explanations {
    std::unordered_map<int32_t, std::string> texts;
    ExplanationDefect defect;

    /// What reading the file for code gives: its text, else the defect's
    /// error (output empty), else the empty text.
    void describe(int32_t code, qvhtl::BasicString<char>& output, qverr_Status* status) const;
};

/// Reads the file at path into explanations; a file that cannot be opened is
/// the defect NotOpened. False, with -52000 in the status, when memory ran out.
bool readExplanations(const char* path, Explanations& explanations, qverr_Status* status) noexcept;

/// The default translator's description of code: the errors directory in the
/// language, then in English; -52006 when neither explains the code.
char* describeFromErrorsDir(const char* directory, int32_t code, uint32_t languageAndAde,
                            qvxlator_AllocateFn allocate, void* allocateContext,
                            qverr_Status* status);

} // namespace qvxlator
