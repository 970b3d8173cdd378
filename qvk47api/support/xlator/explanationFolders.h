// The explanation files of a directory, read once and kept for the process.
//
// A look-up of a kept directory opens nothing: it checks with stat that the
// directory and the files it reads (those up to the one that answers) are
// still the ones read (device, inode, size and times), so texts installed
// anew are read again, and a process that has used all its file descriptors
// still gets every text it had read.
#pragma once

#include <stdint.h>

#include "support/files.h"
#include "support/htl.h"
#include "support/status.h"

namespace qvsupport {
class ForkAwareMutex;
}

namespace qvxlator {

/// Looks code up in the regular *.txt and *.err files of directory, in
/// directory order, as reading them one after the other would: the first text
/// of the code, else the error of the first file (or entry) that cannot be
/// read, else the empty text. A directory that cannot be opened is -52006
/// ("open dir failed"), unless it was read before and still exists: then the
/// texts read before answer, as they do when a changed file cannot be opened
/// for want of descriptors or memory. holdsTexts (optional) tells whether a
/// file read explains any code at all (false for a folder not read).
void describeFromFolder(const char* directory, int32_t code, qvhtl::BasicString<char>& output,
                        qverr_Status* status, bool* holdsTexts = nullptr);

/// The same with the directory's identity as the caller just took it.
void describeFromFolder(const char* directory, const qvsupport::FileIdentity& identity,
                        int32_t code, qvhtl::BasicString<char>& output, qverr_Status* status,
                        bool* holdsTexts = nullptr);

/// Test hook: the lock of the folders kept.
qvsupport::ForkAwareMutex& explanationFoldersLockForTests() noexcept;

} // namespace qvxlator
