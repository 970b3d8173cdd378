/*
 * Pins the byte layout that the portable binary archives write and checks that it reads back. The
 * write helpers run an action on an output archive without header and return the bytes after the
 * flags byte; Reader does the reverse, putting a flags byte before a hand-written body and opening
 * an input archive on it. Most cases therefore compare literal bytes in one direction and values
 * in the other. Header, length and truncation errors are checked by exception type and, where it
 * matters, by code or text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "calibration/calbs/portable_binary_iarchive.h"
#include "calibration/calbs/portable_binary_oarchive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using boost::archive::archive_exception;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes archiveBytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

/// What an archive without header writes for ACTION, flags byte dropped.
template <class Write> Bytes written(Write&& action, unsigned int flags = 0) {
    std::stringstream out;
    {
        // The inner block ends the archive before the stream is read, so anything written on its
        // destruction is included.
        calbs::portable_binary_oarchive oa(out, boost::archive::no_header | flags);
        action(oa);
    }
    const Bytes all = archiveBytesOf(out.str());
    // Even without a header the archive starts with its flags byte, so there is always a first
    // byte to skip.
    return Bytes(all.begin() + 1, all.end());
}

Bytes integerBytes(std::int64_t v, unsigned int flags = 0) {
    return written([v](calbs::portable_binary_oarchive& oa) { oa.save_integer(v); }, flags);
}

/// An archive without header over FLAGSBYTE followed by BODY.
struct Reader {
    explicit Reader(const Bytes& body, std::uint8_t flagsByte = 0)
        : in(std::string(1, static_cast<char>(flagsByte)) + text(body)),
          ia(in, boost::archive::no_header) {}
    // Must stay declared before the archive: members are initialised in declaration order, and the
    // archive reads its flags byte from this stream while it is constructed.
    std::stringstream in;
    calbs::portable_binary_iarchive ia;
};

// The worked examples, least significant byte first.
TEST(PortableBinaryArchive, IntegersAreALengthByteAndTheMagnitudeBytes) {
    // The length byte is signed and carries the sign of the value. 300 is 0x012C, so it is length
    // 2, then 0x2C, 0x01; -300 has the same magnitude bytes after length -2, which is 0xFE. Zero
    // has length 0 and no magnitude bytes.
    const struct {
        std::int64_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x00}},
        {1, {0x01, 0x01}},
        {10, {0x01, 0x0A}},
        {255, {0x01, 0xFF}},
        {256, {0x02, 0x00, 0x01}},
        {300, {0x02, 0x2C, 0x01}},
        {65536, {0x03, 0x00, 0x00, 0x01}},
        {-1, {0xFF, 0x01}},
        {-300, {0xFE, 0x2C, 0x01}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integerBytes(c.value), c.bytes) << c.value;
        Reader r(c.bytes);
        EXPECT_EQ(r.ia.load_integer(8), c.value) << c.value;
    }
    // Big endian reverses the magnitude bytes only; the length byte still comes first.
    EXPECT_EQ(integerBytes(300, calbs::endian_big), (Bytes{0x02, 0x01, 0x2C}));
}

TEST(PortableBinaryArchive, EveryMagnitudeRoundTripsInBothByteOrders) {
    // The minimum itself is left out because it has no positive counterpart in 64 bits; it has its
    // own test below.
    std::vector<std::int64_t> values{std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min() + 1};
    // Stops at bit 62, as 2^63 does not fit the signed type. The neighbours of each power cover
    // the steps in length: 255 needs one magnitude byte, 256 needs two.
    for (int bit = 0; bit < 63; ++bit) {
        const std::int64_t p = std::int64_t{1} << bit;
        for (std::int64_t v : {p - 1, p, p + 1})
            values.insert(values.end(), {v, -v});
    }
    for (unsigned int order : {0u, unsigned{calbs::endian_big}}) {
        for (std::int64_t v : values) {
            // The flags byte holds the archive flags shifted down by eight bits. The reader is
            // given no byte order otherwise, so it has to take it from the stream.
            Reader r(integerBytes(v, order), static_cast<std::uint8_t>(order >> 8));
            EXPECT_EQ(r.ia.load_integer(8), v) << v << " order " << order;
        }
    }
}

// Our choice for the one value without a 63-bit magnitude: length byte -8 and magnitude
// 2^63, which reads back as itself (and as 2^63 into an unsigned target).
TEST(PortableBinaryArchive, TheMostNegativeValueReadsBackUnchanged) {
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(integerBytes(min), (Bytes{0xF8, 0, 0, 0, 0, 0, 0, 0, 0x80}));
    Reader r(integerBytes(min));
    EXPECT_EQ(r.ia.load_integer(8), min);
}

TEST(PortableBinaryArchive, StringsAreALengthAndTheirCharacters) {
    EXPECT_EQ(written([](auto& oa) { oa << std::string(); }), Bytes{0x00});
    // The length is itself stored as an integer, so one character costs three bytes: the length
    // byte 1, the magnitude 1, then the character. An empty string is just the integer zero.
    EXPECT_EQ(written([](auto& oa) { oa << std::string("c"); }), (Bytes{0x01, 0x01, 'c'}));
    Reader r(Bytes{0x01, 0x02, 'a', 'b'});
    std::string s;
    r.ia >> s;
    EXPECT_EQ(s, "ab");
}

TEST(PortableBinaryArchive, HeaderIsTheSignatureTheLiteralTenAndTheFlagsByte) {
    std::stringstream out;
    { calbs::portable_binary_oarchive oa(out); }
    // The signature is stored as a string: 0x16 is its 22 characters. With two bytes for the
    // length, two for the version and one for the flags, the header comes to 27 bytes.
    Bytes expected{0x01, 0x16};
    for (char c : std::string("serialization::archive"))
        expected.push_back(static_cast<std::uint8_t>(c));
    expected.insert(expected.end(), {0x01, 0x0A, 0x00});
    EXPECT_EQ(archiveBytesOf(out.str()), expected);
    EXPECT_EQ(expected.size(), 27u);

    // Read back, and with another stored library version.
    for (std::uint8_t version : {0x0A, 0x12}) {
        Bytes stored = expected;
        // Index 25 is the version's magnitude byte: 2 length bytes and 22 characters fill 0 to 23,
        // and 24 holds the version's own length byte.
        stored[25] = version;
        std::stringstream in(text(stored));
        EXPECT_NO_THROW(calbs::portable_binary_iarchive ia(in)) << int{version};
    }
}

TEST(PortableBinaryArchive, HeaderErrorsAreTheArchiveLibrarys) {
    Bytes wrong{0x01, 0x16};
    // Only the last character differs, so the length still matches and the comparison of the text
    // itself has to fail.
    for (char c : std::string("serialization::archivf"))
        wrong.push_back(static_cast<std::uint8_t>(c));
    wrong.insert(wrong.end(), {0x01, 0x0A, 0x00});
    std::stringstream in(text(wrong));
    try {
        calbs::portable_binary_iarchive ia(in);
        FAIL() << "accepted";
    } catch (const archive_exception& e) {
        EXPECT_EQ(e.code, archive_exception::invalid_signature);
    }

    std::stringstream out;
    EXPECT_THROW(calbs::portable_binary_oarchive(out, calbs::endian_big | calbs::endian_little),
                 calbs::portable_binary_oarchive_exception);
    try {
        // Built a second time to read the message. The expectation above already fails if nothing
        // is thrown, so this block needs no check of its own for that.
        calbs::portable_binary_oarchive(out, calbs::endian_big | calbs::endian_little);
    } catch (const calbs::portable_binary_oarchive_exception& e) {
        EXPECT_STREQ(e.what(), "cannot be both big and little endian");
    }
}

TEST(PortableBinaryArchive, LengthBytesBeyondTheTargetAreRefused) {
    {
        // Five magnitude bytes for a four-byte target. The next block has exactly four, which is
        // the most a 32-bit target takes.
        Reader r(Bytes{0x05, 1, 2, 3, 4, 5});
        std::uint32_t v = 0;
        try {
            r.ia >> v;
            FAIL() << "accepted";
        } catch (const calbs::portable_binary_iarchive_exception& e) {
            EXPECT_STREQ(e.what(), "integer cannot be represented");
        }
    }
    {
        Reader r(Bytes{0x04, 0x78, 0x56, 0x34, 0x12});
        std::uint32_t v = 0;
        r.ia >> v;
        EXPECT_EQ(v, 0x12345678u);
    }
    {
        // A bool takes one magnitude byte at most, so a length of 2 is refused.
        Reader r(Bytes{0x02, 0x01, 0x02});
        bool b = false;
        EXPECT_THROW(r.ia >> b, calbs::portable_binary_iarchive_exception);
    }
    {
        // -128 has no one-byte magnitude: refused whatever the target.
        Reader r(Bytes{0x80, 1, 2, 3, 4, 5, 6, 7, 8});
        std::int64_t v = 0;
        EXPECT_THROW(r.ia >> v, calbs::portable_binary_iarchive_exception);
    }
}

TEST(PortableBinaryArchive, BoolsAreIntegersAndDoublesRawBytesInEitherOrder) {
    EXPECT_EQ(written([](auto& oa) { oa << true << false; }), (Bytes{0x01, 0x01, 0x00}));
    // 1.0 is 0x3FF0000000000000 in IEEE 754, lowest byte first. The big endian flag leaves these
    // bytes alone, unlike those of integers.
    const Bytes one{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(written([](auto& oa) { oa << 1.0; }), one);
    EXPECT_EQ(written([](auto& oa) { oa << 1.0; }, calbs::endian_big), one);

    // Read under the big endian flag: true, false, then 300 with its high byte first; the double
    // appended below keeps its raw order.
    Bytes body{0x01, 0x01, 0x00, 0x02, 0x01, 0x2C};
    body.insert(body.end(), one.begin(), one.end());
    Reader r(body, 0x40);
    // Each variable starts with a value other than the expected one, so a read that stores nothing
    // is noticed.
    bool t = false, f = true;
    std::uint16_t v = 0;
    double d = 0;
    r.ia >> t >> f >> v >> d;
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(v, 300);
    EXPECT_EQ(d, 1.0);
}

TEST(PortableBinaryArchive, AStreamEndingInsideAValueIsAnInputStreamError) {
    // The first body promises two magnitude bytes and has one, the second lacks even the length
    // byte, and the third announces five characters and has one.
    for (const Bytes& cut : {Bytes{0x02, 0x2C}, Bytes{}, Bytes{0x01, 0x05, 'a'}}) {
        Reader r(cut);
        try {
            std::uint32_t v = 0;
            std::string s;
            // Only the string body has three bytes, so its size selects the type to read.
            if (cut.size() == 3)
                r.ia >> s;
            else
                r.ia >> v;
            ADD_FAILURE() << "read past the end";
        } catch (const archive_exception& e) {
            EXPECT_EQ(e.code, archive_exception::input_stream_error);
        }
    }
}

} // namespace
