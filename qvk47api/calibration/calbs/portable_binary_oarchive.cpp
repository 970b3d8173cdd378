/*
 * Encodes integers, strings and class names for the reader and writes the header while the archive
 * is being built. The constructor sets m_flags first, since init tests it and save_integer takes
 * the byte order from it. Strings and class names go out as a length from save_integer followed by
 * their bytes.
 */
#include "calibration/calbs/portable_binary_oarchive.h"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>

namespace calbs {
namespace {

// A fixed number keeps the header bytes independent of the library linked in; it goes out as 01
// 0A.
constexpr std::int64_t kHeaderLibraryVersion = 10;

} // namespace

portable_binary_oarchive::portable_binary_oarchive(std::streambuf& sb, unsigned int flags)
    : primitive_base_t(sb, 0 != (flags & boost::archive::no_codecvt)), archive_base_t(flags),
      m_flags(flags & (endian_big | endian_little)) {
    init(flags);
}

void portable_binary_oarchive::init(unsigned int flags) {
    // Tested before the first write, so a refused pair leaves the stream untouched.
    if (m_flags == (endian_big | endian_little))
        boost::serialization::throw_exception(portable_binary_oarchive_exception());
    if (0 == (flags & boost::archive::no_header)) {
        // Wrapped in a string because a bare const char* would match the integer template.
        save(std::string(boost::archive::BOOST_ARCHIVE_SIGNATURE()));
        save_integer(kHeaderLibraryVersion);
    }
    // With neither bit set the byte is 0, and integers are little-endian.
    const unsigned char flagsByte = static_cast<unsigned char>(m_flags >> 8);
    save(flagsByte);
}

// 300 is written as 02 2C 01, big-endian as 02 01 2C; for -300 the length byte is FE.
void portable_binary_oarchive::save_integer(std::int64_t v) {
    if (v == 0) {
        save(static_cast<unsigned char>(0));
        return;
    }
    // The magnitude in unsigned arithmetic: the most negative value has no positive
    // counterpart in 64 signed bits but 2^63 fits here, and reads back unchanged.
    std::uint64_t magnitude =
        v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    unsigned char bytes[8];
    int size = 0;
    for (; magnitude != 0; magnitude >>= 8)
        bytes[size++] = static_cast<unsigned char>(magnitude & 0xFF);
    const signed char length = static_cast<signed char>(v < 0 ? -size : size);
    save(length);
    if (m_flags & endian_big) {
        for (int i = size - 1; i >= 0; --i)
            save(bytes[i]);
    } else {
        save_binary(bytes, static_cast<std::size_t>(size));
    }
}

void portable_binary_oarchive::save(const std::string& t) {
    save_integer(static_cast<std::int64_t>(t.size()));
    save_binary(t.data(), t.size());
}

void portable_binary_oarchive::save(const boost::archive::class_name_type& t) {
    save(std::string(static_cast<const char*>(t)));
}

} // namespace calbs

namespace boost::archive {
template class detail::archive_serializer_map<calbs::portable_binary_oarchive>;
template class basic_binary_oprimitive<calbs::portable_binary_oarchive, std::ostream::char_type,
                                       std::ostream::traits_type>;
} // namespace boost::archive
