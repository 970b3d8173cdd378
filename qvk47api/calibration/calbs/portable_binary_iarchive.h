// Input side of the portable binary archive (portable_binary_archive.h).
#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include <boost/archive/basic_archive.hpp>
#include <boost/archive/basic_binary_iprimitive.hpp>
#include <boost/archive/detail/common_iarchive.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/string.hpp>

#include "calibration/calbs/portable_binary_archive.h"

namespace calbs {

// An extraction with >> comes in through the library's interface, passes load_override and ends in
// the load overload for the type. The overloads decode with load_integer or copy raw bytes through
// the binary base. Each must mirror the save overload of the output archive, because no type marks
// are stored with the values.
class portable_binary_iarchive
    : public boost::archive::basic_binary_iprimitive<
          portable_binary_iarchive, std::istream::char_type, std::istream::traits_type>,
      public boost::archive::detail::common_iarchive<portable_binary_iarchive> {
    using primitive_base_t =
        boost::archive::basic_binary_iprimitive<portable_binary_iarchive, std::istream::char_type,
                                                std::istream::traits_type>;
    using archive_base_t = boost::archive::detail::common_iarchive<portable_binary_iarchive>;
    // The library calls the protected load and load_override of this class, which takes these
    // friendships.
    friend archive_base_t;
    friend primitive_base_t;
    friend class boost::archive::detail::interface_iarchive<portable_binary_iarchive>;
    friend class boost::archive::load_access;

public:
    /// Reads the header unless FLAGS holds boost::archive::no_header ("invalid signature"
    /// for another signature text; the stored library version is read and dropped), then
    /// the flags byte. The archive keeps the serialization library's own library version,
    /// so version-dependent reading rules do not follow the stored one.
    explicit portable_binary_iarchive(std::streambuf& sb, unsigned int flags = 0);
    // Only the stream's buffer is used, and it must not be null. A short read shows as an
    // exception, not in the stream's state bits.
    explicit portable_binary_iarchive(std::istream& is, unsigned int flags = 0)
        : portable_binary_iarchive(*is.rdbuf(), flags) {}

    /// Reads an integer of at most MAXSIZE magnitude bytes
    /// (portable_binary_iarchive_exception beyond).
    std::int64_t load_integer(int maxsize);

protected:
    // Starts at 0 because the header is decoded before the flags byte is known.
    unsigned int m_flags = 0;

    // The width of T caps the length byte: 3 is refused for a 16-bit target. An all-ones uint64 is
    // stored as -1, and the cast turns it back.
    template <class T> void load(T& t) {
        t = static_cast<T>(load_integer(static_cast<int>(sizeof(T))));
    }
    // false is the single byte 00, true the two bytes 01 01.
    void load(bool& t) { t = load_integer(1) != 0; }
    void load(std::string& t);
    // Raw bytes.
    void load(char& t) { primitive_base_t::load(t); }
    // load_integer reads its length byte through this overload; the template would call
    // load_integer again without end.
    void load(signed char& t) { primitive_base_t::load(t); }
    void load(unsigned char& t) { primitive_base_t::load(t); }
    void load(float& t) { primitive_base_t::load(t); }
    void load(double& t) { primitive_base_t::load(t); }

    // Consumes nothing, as the output side writes nothing for this type.
    void load(boost::archive::class_id_optional_type&) {}
    void load(boost::archive::class_name_type& t);
    void load(boost::archive::version_type& t) {
        t = boost::archive::version_type(static_cast<std::uint32_t>(load_integer(4)));
    }
    // Signed, because the library marks a null pointer with class id -1.
    void load(boost::archive::class_id_type& t) {
        t = boost::archive::class_id_type(static_cast<std::int16_t>(load_integer(2)));
    }
    void load(boost::archive::class_id_reference_type& t) {
        t = boost::archive::class_id_reference_type(
            boost::archive::class_id_type(static_cast<std::int16_t>(load_integer(2))));
    }
    void load(boost::archive::object_id_type& t) {
        t = boost::archive::object_id_type(static_cast<std::uint32_t>(load_integer(4)));
    }
    void load(boost::archive::object_reference_type& t) {
        t = boost::archive::object_reference_type(
            boost::archive::object_id_type(static_cast<std::uint32_t>(load_integer(4))));
    }
    void load(boost::archive::tracking_type& t) {
        t = boost::archive::tracking_type(load_integer(1) != 0);
    }
    void load(boost::serialization::collection_size_type& t) {
        t = boost::serialization::collection_size_type(
            static_cast<std::size_t>(static_cast<std::uint64_t>(load_integer(8))));
    }
    void load(boost::serialization::item_version_type& t) {
        t = boost::serialization::item_version_type(static_cast<unsigned int>(load_integer(4)));
    }
    void load(boost::archive::library_version_type& t) {
        t = boost::archive::library_version_type(static_cast<std::uint16_t>(load_integer(2)));
    }

    template <class T> void load_override(T& t) { archive_base_t::load_override(t); }

private:
    void init(unsigned int flags);
};

} // namespace calbs

// Gives classes exported through BOOST_CLASS_EXPORT their loading code for this archive where this
// header is included.
BOOST_SERIALIZATION_REGISTER_ARCHIVE(calbs::portable_binary_iarchive)
