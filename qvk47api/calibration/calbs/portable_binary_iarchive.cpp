/*
 * Decodes stored integers, strings and class names, and checks the archive header while the reader
 * is being built. The constructor runs init, which consumes signature, library version and flags
 * byte in that order; m_flags then sets the byte order of later integers. Strings take their
 * length from load_integer, and class names go through the string load. Bytes are consumed in
 * sequence, so loads must follow the order of the saves.
 */
#include "calibration/calbs/portable_binary_iarchive.h"

#include <cstring>

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/serialization/extended_type_info.hpp>

namespace calbs {
namespace {

// Strings grow with what the stream delivers, so a forged length cannot demand memory the
// input does not back.
constexpr std::size_t kStringChunk = 4096;

} // namespace

portable_binary_iarchive::portable_binary_iarchive(std::streambuf& sb, unsigned int flags)
    : primitive_base_t(sb, 0 != (flags & boost::archive::no_codecvt)), archive_base_t(flags) {
    init(flags);
}

// The header is decoded while m_flags is still 0, least significant byte first. A big-endian
// header reads the same, since the signature's length and the writer's version 10 take one
// magnitude byte each.
void portable_binary_iarchive::init(unsigned int flags) {
    if (0 == (flags & boost::archive::no_header)) {
        std::string signature;
        load(signature);
        if (signature != boost::archive::BOOST_ARCHIVE_SIGNATURE())
            boost::serialization::throw_exception(boost::archive::archive_exception(
                boost::archive::archive_exception::invalid_signature));
        // The stored library version is neither checked nor kept.
        (void)load_integer(2);
    }
    unsigned char flagsByte = 0;
    load(flagsByte);
    m_flags = static_cast<unsigned int>(flagsByte) << 8;
}

// The bytes FE 2C 01 give size 2 and magnitude 0x012C, hence -300. MAXSIZE must not exceed 8, the
// room in the local buffer.
std::int64_t portable_binary_iarchive::load_integer(int maxsize) {
    signed char length = 0;
    load(length);
    if (length == 0)
        return 0;
    const bool negative = length < 0;
    // int arithmetic: a length byte of -128 becomes 128 and is refused below.
    const int size = negative ? -static_cast<int>(length) : static_cast<int>(length);
    if (size > maxsize)
        boost::serialization::throw_exception(portable_binary_iarchive_exception());

    unsigned char bytes[8] = {};
    load_binary(bytes, static_cast<std::size_t>(size));
    // Turned round over SIZE bytes only, so that the loop below finds the most significant byte
    // last.
    if (m_flags & endian_big) {
        for (int i = 0; i < size / 2; ++i)
            std::swap(bytes[i], bytes[size - 1 - i]);
    }
    std::uint64_t magnitude = 0;
    for (int i = size - 1; i >= 0; --i)
        magnitude = (magnitude << 8) | bytes[i];
    return static_cast<std::int64_t>(negative ? std::uint64_t{0} - magnitude : magnitude);
}

// A length of 10000 is read as 4096, 4096 and 1808 bytes; a stream that ends early makes
// load_binary throw.
void portable_binary_iarchive::load(std::string& t) {
    const std::uint64_t length = static_cast<std::uint64_t>(load_integer(8));
    t.clear();
    for (std::uint64_t left = length; left != 0;) {
        const std::size_t chunk =
            left < kStringChunk ? static_cast<std::size_t>(left) : kStringChunk;
        const std::size_t done = t.size();
        t.resize(done + chunk);
        load_binary(t.data() + done, chunk);
        left -= chunk;
    }
}

void portable_binary_iarchive::load(boost::archive::class_name_type& t) {
    std::string name;
    load(name);
    // Leaves one place in the caller's buffer for the terminator.
    if (name.size() > BOOST_SERIALIZATION_MAX_KEY_SIZE - 1)
        boost::serialization::throw_exception(boost::archive::archive_exception(
            boost::archive::archive_exception::invalid_class_name));
    std::memcpy(static_cast<char*>(t), name.data(), name.size());
    static_cast<char*>(t)[name.size()] = '\0';
}

} // namespace calbs

namespace boost::archive {
// Instantiates the .ipp definitions here, so that users of the header can link to them.
template class detail::archive_serializer_map<calbs::portable_binary_iarchive>;
template class basic_binary_iprimitive<calbs::portable_binary_iarchive, std::istream::char_type,
                                       std::istream::traits_type>;
} // namespace boost::archive
