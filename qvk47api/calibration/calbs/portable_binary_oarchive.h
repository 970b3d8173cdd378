// Output side of the portable binary archive (portable_binary_archive.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include <boost/archive/basic_archive.hpp>
#include <boost/archive/basic_binary_oprimitive.hpp>
#include <boost/archive/detail/common_oarchive.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/string.hpp>

#include "calibration/calbs/portable_binary_archive.h"

namespace calbs {

// An insertion with << comes in through the library's interface, passes save_override and ends in
// the save overload for the type, which writes through save_integer or copies raw bytes. A value
// is stored without its type, so changing an overload changes the format and calls for the same
// change in the matching load.
class portable_binary_oarchive
    : public boost::archive::basic_binary_oprimitive<
          portable_binary_oarchive, std::ostream::char_type, std::ostream::traits_type>,
      public boost::archive::detail::common_oarchive<portable_binary_oarchive> {
    using primitive_base_t =
        boost::archive::basic_binary_oprimitive<portable_binary_oarchive, std::ostream::char_type,
                                                std::ostream::traits_type>;
    using archive_base_t = boost::archive::detail::common_oarchive<portable_binary_oarchive>;
    // The library reaches the protected save and save_override through these friendships.
    friend archive_base_t;
    friend primitive_base_t;
    friend class boost::archive::detail::interface_oarchive<portable_binary_oarchive>;
    friend class boost::archive::save_access;

public:
    /// Writes the header unless FLAGS holds boost::archive::no_header; the flags byte is
    /// written in either case. FLAGS may add endian_big or endian_little (not both:
    /// portable_binary_oarchive_exception).
    explicit portable_binary_oarchive(std::streambuf& sb, unsigned int flags = 0);
    // Writes go straight to the stream's buffer, which must not be null. A failed write shows as
    // an exception, not in the stream's state bits.
    explicit portable_binary_oarchive(std::ostream& os, unsigned int flags = 0)
        : portable_binary_oarchive(*os.rdbuf(), flags) {}

    /// Writes V as an integer. The largest length belongs to the reader; the writer always
    /// uses as few bytes as the magnitude needs.
    void save_integer(std::int64_t v);

protected:
    // Holds just the two byte-order bits of the constructor's flags, so no_header and the others
    // do not reach the stored flags byte.
    unsigned int m_flags;

    // Integers of every width, bools and the archive's counters.
    template <class T> void save(const T& t) { save_integer(static_cast<std::int64_t>(t)); }
    void save(const std::string& t);
    // Raw bytes.
    void save(const char& t) { primitive_base_t::save(t); }
    // save_integer writes its length byte here; through the template it would call itself without
    // end.
    void save(const signed char& t) { primitive_base_t::save(t); }
    void save(const unsigned char& t) { primitive_base_t::save(t); }
    void save(const float& t) { primitive_base_t::save(t); }
    void save(const double& t) { primitive_base_t::save(t); }

    // Writes nothing, and the input side reads nothing in its place.
    void save(const boost::archive::class_id_optional_type&) {}
    void save(const boost::archive::class_name_type& t);
    void save(const boost::archive::version_type& t) {
        save_integer(static_cast<std::uint32_t>(t));
    }
    // The signed cast keeps -1, the library's null pointer id, which is stored as FF 01.
    void save(const boost::archive::class_id_type& t) {
        save_integer(static_cast<std::int16_t>(t));
    }
    void save(const boost::archive::class_id_reference_type& t) {
        save_integer(static_cast<std::int16_t>(t));
    }
    void save(const boost::archive::object_id_type& t) {
        save_integer(static_cast<std::uint32_t>(t));
    }
    void save(const boost::archive::object_reference_type& t) {
        save_integer(static_cast<std::uint32_t>(static_cast<boost::archive::object_id_type>(t)));
    }
    void save(const boost::archive::tracking_type& t) { save_integer(t.t ? 1 : 0); }
    // A size above the signed range goes out as a negative integer and is restored by the reader's
    // unsigned cast.
    void save(const boost::serialization::collection_size_type& t) {
        save_integer(static_cast<std::int64_t>(static_cast<std::size_t>(t)));
    }
    void save(const boost::serialization::item_version_type& t) {
        save_integer(static_cast<unsigned int>(t));
    }
    void save(const boost::archive::library_version_type& t) {
        save_integer(static_cast<std::uint16_t>(t));
    }

    // T deduces to a const type here, since << takes its operand by const reference.
    template <class T> void save_override(T& t) { archive_base_t::save_override(t); }

private:
    void init(unsigned int flags);
};

} // namespace calbs

// Gives classes exported through BOOST_CLASS_EXPORT their saving code for this archive where this
// header is included.
BOOST_SERIALIZATION_REGISTER_ARCHIVE(calbs::portable_binary_oarchive)
