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
/// 4095 characters) or ENOENT (the directory cannot be opened).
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
/// or fails.
void qvxlator_findDescriptionInPath(const char* directory, int32_t code,
                                    qvhtl::BasicString<char>& output, qverr_Status* status);

/// Searches directory/<language name>, then the directory itself. An invalid
/// language index is -52005.
void qvxlator_findDescriptionInErrorsDir(const char* directory, int32_t code, uint32_t language,
                                         qvhtl::BasicString<char>& output, qverr_Status* status);

/// Raises -52005 for a language index that names no language.
void qvxlator_raiseInvalidLanguage(qverr_Status* status, int32_t language);

/// The standard errors directory: "_qvShared32Dir" followed by "/errors".
void qvxlator_defaultErrorsDir(qvhtl::BasicString<char>& output, qverr_Status* status);

namespace qvxlator {

/// The default translator's description of code: the errors directory in the
/// language, then in English; -52006 when neither explains the code.
char* describeFromErrorsDir(const char* directory, int32_t code, uint32_t languageAndAde,
                            qvxlator_AllocateFn allocate, void* allocateContext,
                            qverr_Status* status);

} // namespace qvxlator
