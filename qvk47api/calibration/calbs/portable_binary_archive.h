// Flags and exceptions shared by the two portable binary archives.
//
// Integers travel as a signed length byte (negative for a negative value) followed by the
// magnitude's significant bytes, least significant first unless the archive's flags byte
// says otherwise; characters and floating values travel as raw bytes. The byte order of the
// machine plays no part, so a blob reads the same on every host.
#pragma once

#include <boost/archive/archive_exception.hpp>

namespace calbs {

/// Archive flags: integer bytes most significant first (endian_big) or least significant
/// first (endian_little). The flags byte of a stored archive holds bits 8 to 15.
enum portable_binary_archive_flags : unsigned int {
    endian_big = 0x4000,
    endian_little = 0x8000,
};

/// A stored integer does not fit its target (length byte beyond the target's width).
class portable_binary_iarchive_exception : public boost::archive::archive_exception {
public:
    portable_binary_iarchive_exception()
        : boost::archive::archive_exception(boost::archive::archive_exception::other_exception) {}
    const char* what() const noexcept override { return "integer cannot be represented"; }
};

/// An output archive asked for both byte orders.
class portable_binary_oarchive_exception : public boost::archive::archive_exception {
public:
    portable_binary_oarchive_exception()
        : boost::archive::archive_exception(boost::archive::archive_exception::other_exception) {}
    const char* what() const noexcept override { return "cannot be both big and little endian"; }
};

} // namespace calbs
