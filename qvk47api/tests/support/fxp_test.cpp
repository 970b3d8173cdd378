/*
 * Checks fixed-point conversion, comparison and exchange with double against a second
 * implementation written on unbounded integers, where no carry or shift can be lost. The random
 * tests draw a value and a format, compute the expected word and overflow flag with the reference
 * helpers, and then require the library's result to match bit for bit. Tables of worked cases
 * cover full 64-bit words, infinities, subnormals and rounding ties. A last test installs a
 * message collector to show that diagnostics appear while results stay the same. The collector's
 * list is static, so the order of calls within that test matters.
 */
#include "support/fxp.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using boost::multiprecision::cpp_int;
using FXP::Format;
using FXP::Number;
using FXP::Value;

namespace {

// ---- exact reference -------------------------------------------------------

cpp_int pow2(long e) { return cpp_int(1) << e; }

// A signed number keeps its bits sign-extended to 64, so reinterpreting the word as int64 gives
// the value directly. An unsigned one may use bit 63 as magnitude and must be widened as it is.
cpp_int signedBits(const Number& n) {
  return n.m_signed ? cpp_int(static_cast<std::int64_t>(n.m_bits)) : cpp_int(n.m_bits);
}

// Sign of a - b, for values bits * 2^exponent.
int compareExact(const cpp_int& a, long ea, const cpp_int& b, long eb) {
  // Taking the smaller exponent as the common one makes both shifts go left, so no bits are
  // dropped before the comparison.
  const long e = std::min(ea, eb);
  const cpp_int x = a << (ea - e), y = b << (eb - e);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Needs a positive den. For -5 / 2 the division gives -2; since -2 * 2 is not -5, the quotient
// steps down to -3.
cpp_int floorDiv(const cpp_int& num, const cpp_int& den) {
  cpp_int q = num / den;  // truncates toward zero
  if (num < 0 && q * den != num) --q;
  return q;
}

// X (finite) in units of 2^-fraction, rounded by MODE.
cpp_int roundExact(double x, long fraction, int mode) {
  // frexp yields a magnitude of 0.5 up to but not including 1, or zero, so scaling by 2^53 gives
  // an exact integer and x = mant * 2^(e - 53). For x = 2.5 and fraction 0: e = 2, mant = 5 *
  // 2^50, k = -51, fl = 2 and twiceRem = 2^51 = den, which is a tie.
  int e = 0;
  const double m = std::frexp(x, &e);
  const cpp_int mant(static_cast<std::int64_t>(std::ldexp(m, 53)));
  const long k = long(e) - 53 + fraction;
  if (k >= 0) return mant << k;
  const cpp_int den = pow2(-k);
  const cpp_int fl = floorDiv(mant, den);
  // Because fl is a floor, the remainder lies in 0 to den - 1 for negative x too. The modes below
  // can therefore choose between fl and fl + 1 without looking at the sign, and doubling avoids
  // halving den.
  const cpp_int twiceRem = 2 * (mant - fl * den);
  switch (mode) {
    case FXP::kFloor:
    case FXP::kTruncate: return fl;
    case FXP::kCeiling: return fl + (twiceRem != 0 ? 1 : 0);
    case FXP::kRoundHalfUp: return fl + (twiceRem >= den ? 1 : 0);
    // The floor of a negative value already lies away from zero, so an inexact one moves back up:
    // -2.5 has fl = -3 and gives -2.
    case FXP::kTowardZero: return mant >= 0 ? fl : fl + (twiceRem != 0 ? 1 : 0);
    default:  // half to even
      if (twiceRem > den) return fl + 1;
      // On a tie the even neighbour wins: 2.5 keeps fl = 2, while -2.5 has the odd fl = -3 and
      // moves to -2.
      if (twiceRem == den) return fl + ((fl & 1) != 0 ? 1 : 0);
      return fl;
  }
}

// A format whose values are integers times 2^(iwl - wl). Since iwl only sets the scale, it may be
// negative or larger than wl; the integer range depends on wl and the sign alone, for example -128
// to 127 for 8 signed bits.
struct Target {
  int wl, iwl;
  bool isSigned;
  cpp_int minBits() const { return isSigned ? -pow2(wl - 1) : cpp_int(0); }
  cpp_int maxBits() const { return isSigned ? pow2(wl - 1) - 1 : pow2(wl) - 1; }
  // BITS (within range) as the sign-extended 64-bit word a number holds.
  std::uint64_t word(const cpp_int& bits) const {
    // Adding 2^64 makes the two's complement pattern explicit, so -1 becomes all 64 bits set even
    // when wl is 8.
    const cpp_int wrapped = bits < 0 ? bits + pow2(64) : bits;
    return static_cast<std::uint64_t>(wrapped);
  }
};

struct Expected {
  std::uint64_t bits;
  bool overflow;
};

// Rounds first and tests the range afterwards, so a value pushed over the edge by rounding counts
// as overflow. lo and hi are integers on the target's grid; null means the target's own bound.
// Wrapping ignores them and reports overflow against the full range.
Expected reference(double x, const Target& t, int overflowMode, int mode, const cpp_int* lo, const cpp_int* hi) {
  const cpp_int r = roundExact(x, t.wl - t.iwl, mode);
  const bool outside = r < t.minBits() || r > t.maxBits();
  if (overflowMode == FXP::kWrap) {
    // The remainder takes the sign of r, so negative results are lifted into 0 to 2^wl - 1 before
    // the signed upper half is folded down. For 255 into 8 signed bits, w = 255 exceeds 127 and
    // becomes -1.
    cpp_int w = r % pow2(t.wl);
    if (w < 0) w += pow2(t.wl);
    if (t.isSigned && w > t.maxBits()) w -= pow2(t.wl);
    return {t.word(w), outside};
  }
  const cpp_int low = lo ? *lo : t.minBits(), high = hi ? *hi : t.maxBits();
  if (r < low) return {t.word(low), true};
  if (r > high) return {t.word(high), true};
  return {t.word(r), false};
}

// ---- helpers ---------------------------------------------------------------

struct Reports {
  // The handler is a plain function pointer with no place for an object, so messages go into one
  // static list. All Reports objects share it, and constructing another one clears it.
  static std::vector<std::string>& messages() {
    static std::vector<std::string> m;
    return m;
  }
  static void handler(const char*, int, const char*, const char* message) { messages().push_back(message); }
  Reports() {
    messages().clear();
    FXP::setAssertionHandler(&handler);
  }
  ~Reports() { FXP::setAssertionHandler(nullptr); }
  bool saw(const std::string& m) const {
    for (const auto& s : messages())
      if (s == m) return true;
    return false;
  }
};

// Requires the returned double, the output double and the stored Value to agree, so each caller
// tests all three at once.
double quantize(Format f, int mode, double x, Value* out = nullptr) {
  Value v;
  // Starts from a number that no case here expects, so a call that leaves d unwritten fails the
  // comparison.
  double d = -12345;
  const double r = f.quantize(v, d, mode, x);
  EXPECT_EQ(r, d);
  EXPECT_EQ(v.toDouble(), r);
  if (out) *out = v;
  return r;
}

}  // namespace

// ---- tests ------------------------------------------------------------------

TEST(FixedPoint, QuantizeExamples) {
  const double inf = std::numeric_limits<double>::infinity();
  // 32 bits with 5 integer bits, sign included, leave 27 fraction bits. So 1.0 is stored as 2^27 =
  // 0x08000000, and the range runs from -16 to 16 - 2^-27.
  const Format level(true, 32, 5);
  Value v;
  EXPECT_EQ(quantize(level, 2, 1.0, &v), 1.0);
  EXPECT_EQ(v.bits(), 0x08000000u);
  EXPECT_EQ(v.format().wordLength(), 32);
  EXPECT_EQ(quantize(level, 2, 100.0), 16.0 - std::ldexp(1.0, -27));
  EXPECT_EQ(quantize(level, 2, -inf, &v), -16.0);
  // -16 * 2^27 is -2^31; reading the word as int64 checks that the sign reaches beyond bit 31.
  EXPECT_EQ(static_cast<std::int64_t>(v.bits()), -(std::int64_t{1} << 31));
  EXPECT_EQ(quantize(level, 2, inf), 16.0 - std::ldexp(1.0, -27));
  EXPECT_EQ(quantize(level, 2, std::nan("")), 0.0);
  EXPECT_EQ(FXP::kLibraryFormat.wordLength(), 32);

  struct Case {
    Format f;
    int mode;
    double x, expected;
  };
  const Format u8(false, 8, 8), s8(true, 8, 8);
  // Ties tell the modes apart: mode 1 takes 2.5 to 2 and -2.5 to -3, mode 6 takes them to 3 and
  // -2, and mode 3 to 2 and -2. Mode 9 is expected to give the same results as mode 2.
  const Case cases[] = {
      {u8, 2, 2.5, 3},   {u8, 3, 2.5, 2},   {u8, 1, 2.5, 2},   {u8, 6, 2.5, 3},   {u8, 2, -1.0, 0},
      {u8, 2, inf, 255}, {u8, 2, 300, 255}, {s8, 4, -2.5, -2}, {s8, 1, -2.5, -3}, {s8, 6, -2.5, -2},
      {s8, 3, -2.5, -2}, {s8, 2, -2.5, -2}, {s8, 9, 2.5, 3},   {s8, 9, -2.5, -2}, {s8, 5, -2.5, -3},
      {s8, 2, -inf, -128}, {s8, 2, inf, 127}, {s8, 0, 3.0, 3}, {s8, 0, 3.5, 4},   {s8, 3, 1.5, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quantize(c.f, c.mode, c.x), c.expected) << c.x << " mode " << c.mode << " signed " << c.f.isSigned();

  Value dv;
  EXPECT_EQ(s8.quantizeDefault(dv, 2.5), 3.0);  // round half up
  EXPECT_EQ(Value().toDouble(), 0.0);
}

TEST(FixedPoint, ConversionMatchesExactReferenceForEveryModeAndOverflowRule) {
  // A fixed seed gives the same engine output on each run, so a failing case can be reproduced.
  std::mt19937_64 rng(20240611);
  auto uniform = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const Target t{int(uniform(1, 64)), int(uniform(-70, 70)), uniform(0, 1) == 1};
    // A value near the target's grid and range: few significant bits make ties common.
    const int significant = int(uniform(1, 53));
    // The top bit is set on purpose, so the value has exactly the chosen number of significant
    // bits; with one bit the mask is zero and mant is 1. At most 53 bits means the conversion to
    // double is exact.
    std::uint64_t mant = (std::uint64_t{1} << (significant - 1)) | (rng() & ((std::uint64_t{1} << (significant - 1)) - 1));
    // The magnitude of x lies from 2^(top - 1) up to below 2^top. Nine draws in ten stay within
    // three bits of the target's grid or range limit; the rest go up to 70 bits beyond, to
    // exercise long shifts.
    const long top = uniform(0, 9) == 0 ? uniform(t.iwl - t.wl - 70, t.iwl + 70) : uniform(t.iwl - t.wl - 3, t.iwl + 3);
    double x = std::ldexp(double(mant), int(top - significant));
    if (uniform(0, 1) == 1) x = -x;

    Number input;
    input.fromDouble(x);
    // The reference works from x and the library from input, so the two must hold the same value
    // before their results can be compared.
    ASSERT_EQ(input.toDouble(), x);

    // Limits for saturation: a sub-range of the target's grid now and then.
    cpp_int loBits, hiBits;
    Number loNum, hiNum;
    const bool ownLimits = uniform(0, 3) == 0 && t.wl < 64;
    if (ownLimits) {
      const cpp_int span = t.maxBits() - t.minBits();
      // Offsets are counted in grid steps from the minimum and capped at 2^40 so that they fit the
      // distribution's type. Ordering a and b keeps lo at or below hi; equal draws leave a single
      // permitted value.
      const long a = uniform(0, long(std::min<cpp_int>(span, cpp_int(1) << 40)));
      const long b = uniform(0, long(std::min<cpp_int>(span, cpp_int(1) << 40)));
      loBits = t.minBits() + std::min(a, b);
      hiBits = t.minBits() + std::max(a, b);
      loNum = Number::fromBits(t.word(loBits), t.wl, t.iwl, t.isSigned);
      hiNum = Number::fromBits(t.word(hiBits), t.wl, t.iwl, t.isSigned);
    }

    // Any of these values without a case of its own in roundExact is expected to round half to
    // even.
    for (int mode = 0; mode <= 6; ++mode) {
      for (int overflowMode : {FXP::kWrap, FXP::kSaturate}) {
        const bool limited = ownLimits && overflowMode == FXP::kSaturate;
        const Expected want = reference(x, t, overflowMode, mode, limited ? &loBits : nullptr,
                                        limited ? &hiBits : nullptr);
        Number out;
        // Preset to the opposite of the expected flag, so a conversion that never writes it fails.
        bool overflow = !want.overflow;
        out.convert(input, t.wl, t.iwl, t.isSigned, overflowMode, mode, limited ? &loNum : nullptr,
                    limited ? &hiNum : nullptr, &overflow);
        ASSERT_EQ(out.m_bits, want.bits) << "x=" << x << " wl=" << t.wl << " iwl=" << t.iwl << " signed="
                                         << t.isSigned << " mode=" << mode << " overflow mode=" << overflowMode;
        ASSERT_EQ(overflow, want.overflow) << "x=" << x << " wl=" << t.wl << " iwl=" << t.iwl
                                           << " mode=" << mode << " overflow mode=" << overflowMode;
        ASSERT_EQ(out.m_wl, t.wl);
        ASSERT_EQ(out.m_iwl, t.iwl);
        ASSERT_EQ(out.m_signed, t.isSigned);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(FixedPoint, ConversionBetweenFixedFormatsIncludingFullWords) {
  // Inputs that fill all 64 bits, where carries and sign bits reach the top.
  struct Case {
    std::uint64_t bits;
    int wl, iwl;
    bool isSigned;
    Target t;
    int overflowMode, mode;
    std::uint64_t expected;
    bool overflow;
  };
  const std::uint64_t all = ~std::uint64_t{0};
  // The source value is bits * 2^(iwl - wl). The word 2^63, signed with wl 64 and iwl 0, is -2^63
  // * 2^-64 = -0.5: floor gives -1, stored as all ones, while the other three modes give 0.
  const Case cases[] = {
      // 2^64 - 1 at scale 2^-1, rounded up to 2^63: carry out of the top word.
      {all, 64, 63, false, {64, 64, false}, FXP::kWrap, FXP::kRoundHalfUp, std::uint64_t{1} << 63, false},
      // Largest unsigned 64-bit into signed 64-bit: not a mere sign extension.
      {all, 64, 64, false, {64, 64, true}, FXP::kWrap, FXP::kFloor, all, true},
      {all, 64, 64, false, {64, 64, true}, FXP::kSaturate, FXP::kFloor, all >> 1, true},
      // Most negative signed word, moved right by 64 bits.
      {std::uint64_t{1} << 63, 64, 0, true, {8, 8, true}, FXP::kSaturate, FXP::kFloor, all, false},
      {std::uint64_t{1} << 63, 64, 0, true, {8, 8, true}, FXP::kSaturate, FXP::kCeiling, 0, false},
      {std::uint64_t{1} << 63, 64, 0, true, {8, 8, true}, FXP::kSaturate, FXP::kConvergent, 0, false},
      {std::uint64_t{1} << 63, 64, 0, true, {8, 8, true}, FXP::kSaturate, FXP::kRoundHalfUp, 0, false},
      // Far below the target's LSB.
      {1, 1, -200, false, {8, 8, false}, FXP::kSaturate, FXP::kCeiling, 1, false},
      {1, 1, -200, false, {8, 8, false}, FXP::kSaturate, FXP::kRoundHalfUp, 0, false},
      {all, 2, -200, true, {8, 8, true}, FXP::kSaturate, FXP::kFloor, all, false},
      {all, 2, -200, true, {8, 8, true}, FXP::kSaturate, FXP::kCeiling, 0, false},
      // Signed non-negative into unsigned with one integer bit less.
      {0x7F, 8, 8, true, {7, 7, false}, FXP::kWrap, FXP::kFloor, 0x7F, false},
      {0x7F, 8, 8, true, {6, 6, false}, FXP::kWrap, FXP::kFloor, 0x3F, true},
      // Unsigned into signed with more integer bits, and a negative into unsigned.
      {0xFF, 8, 8, false, {9, 9, true}, FXP::kWrap, FXP::kFloor, 0xFF, false},
      {0xFF, 8, 8, false, {8, 8, true}, FXP::kWrap, FXP::kFloor, all, true},
      {all, 8, 8, true, {8, 8, false}, FXP::kWrap, FXP::kFloor, 0xFF, true},
      {all, 8, 8, true, {8, 8, false}, FXP::kSaturate, FXP::kFloor, 0, true},
  };
  for (const auto& c : cases) {
    const Number in = Number::fromBits(c.bits, c.wl, c.iwl, c.isSigned);
    Number out;
    bool overflow = !c.overflow;
    out.convert(in, c.t.wl, c.t.iwl, c.t.isSigned, c.overflowMode, c.mode, nullptr, nullptr, &overflow);
    EXPECT_EQ(out.m_bits, c.expected) << std::hex << c.bits << " mode " << c.mode;
    EXPECT_EQ(overflow, c.overflow) << std::hex << c.bits << " mode " << c.mode;
  }
}

TEST(FixedPoint, SaturationLimitsOffTheTargetGridRoundInward) {
  Number lo, hi, in, out;
  lo.fromDouble(2.5);
  hi.fromDouble(10.5);
  bool overflow = false;
  // On a grid of whole numbers the limits 2.5 and 10.5 become 3 and 10, the nearest grid points
  // between them. So 20 becomes 10 and, below, 1 becomes 3, both flagged as overflow.
  out.convert(in.fromDouble(20.0), 8, 8, false, FXP::kSaturate, FXP::kFloor, &lo, &hi, &overflow);
  EXPECT_EQ(out.toDouble(), 10.0);
  EXPECT_TRUE(overflow);
  out.convert(in.fromDouble(1.0), 8, 8, false, FXP::kSaturate, FXP::kFloor, &lo, &hi, &overflow);
  EXPECT_EQ(out.toDouble(), 3.0);
  EXPECT_TRUE(overflow);
  out.convert(in.fromDouble(7.0), 8, 8, false, FXP::kSaturate, FXP::kFloor, &lo, &hi, &overflow);
  EXPECT_EQ(out.toDouble(), 7.0);
  EXPECT_FALSE(overflow);
  // A limit beyond the target's own range still gives a number of the target.
  hi.fromDouble(1000.0);
  out.convert(in.fromDouble(900.0), 8, 8, false, FXP::kSaturate, FXP::kFloor, &lo, &hi, &overflow);
  EXPECT_EQ(out.m_bits, 255u);
  // The result may be its own input.
  out.fromDouble(5.75);
  // With 2 fraction bits the grid is 0.25 and 5.75 is exactly 23 steps, so the value survives. The
  // next call reads this result and rounds it to whole numbers, giving 6.
  out.convert(out, 8, 6, true, FXP::kSaturate, FXP::kRoundHalfUp);
  EXPECT_EQ(out.toDouble(), 5.75);
  out.convert(out, 8, 8, true, FXP::kSaturate, FXP::kRoundHalfUp);
  EXPECT_EQ(out.toDouble(), 6.0);
}

TEST(FixedPoint, FromDoubleIsExactAndSpecialValuesHaveFixedForms) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    double x;
    do {
      // Random bit patterns reach the whole exponent range, subnormals included, which drawing
      // from a numeric interval would hardly do. Infinities and NaN are drawn again because they
      // have fixed forms, checked below.
      const std::uint64_t raw = rng();
      std::memcpy(&x, &raw, sizeof x);
    } while (!std::isfinite(x));
    Number n;
    n.fromDouble(x);
    ASSERT_EQ(n.toDouble(), x) << x;
    ASSERT_GE(n.m_wl, 1);
    ASSERT_LE(n.m_wl, 64);
    ASSERT_EQ(n.isNegative(), x < 0) << x;
  }
  Number n;
  n.fromDouble(std::nan(""));
  EXPECT_EQ(n.m_bits, 0u);
  n.fromDouble(-0.0);
  EXPECT_EQ(n.m_bits, 0u);
  EXPECT_EQ(n.m_wl, 1);
  n.fromDouble(std::numeric_limits<double>::infinity());
  // Infinity is stored as an ordinary number with a huge scale, which lets compare rank it above
  // finite doubles without a separate flag.
  EXPECT_EQ(n.m_bits, ~std::uint64_t{0});
  EXPECT_EQ(n.m_iwl, 32767);
  EXPECT_FALSE(n.m_signed);
  n.fromDouble(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(n.m_bits, std::uint64_t{1} << 63);
  EXPECT_TRUE(n.m_signed);
  n.fromDouble(-1.0);  // -2^k needs no extra sign bit
  EXPECT_EQ(n.m_wl, 1);
  EXPECT_EQ(n.m_iwl, 1);
  // -3 is 101 in three bits, sign included; two signed bits reach only -2.
  n.fromDouble(-3.0);
  EXPECT_EQ(n.m_wl, 3);
  EXPECT_EQ(n.m_iwl, 3);
}

TEST(FixedPoint, ToDoubleScaleLimits) {
  // One bit with iwl -1073 has scale 2^-1074, the smallest subnormal. At the upper end, iwl 1024
  // gives 2^1023, and one more gives 2^1024, which no finite double can hold.
  EXPECT_EQ(Number::fromBits(1, 1, -1073, false).toDouble(), std::ldexp(1.0, -1074));
  EXPECT_EQ(Number::fromBits(1, 1, -1074, false).toDouble(), 0.0);  // scale below the smallest subnormal
  EXPECT_EQ(Number::fromBits(1, 1, 1024, false).toDouble(), std::ldexp(1.0, 1023));
  EXPECT_TRUE(std::isinf(Number::fromBits(1, 1, 1025, false).toDouble()));
  EXPECT_EQ(Number::fromBits(0, 1, 32767, false).toDouble(), 0.0);
  // The bits come in without sign extension, so bit 7, the top bit of the word length, has to
  // decide the sign.
  EXPECT_EQ(Number::fromBits(0xFF, 8, 8, true).toDouble(), -1.0);
  EXPECT_EQ(Value(0x80, Format(true, 8, 8)).toDouble(), -128.0);
}

TEST(FixedPoint, CompareIsExactAcrossFormats) {
  std::mt19937_64 rng(99);
  auto uniform = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
  auto randomNumber = [&] {
    const int wl = int(uniform(1, 64));
    const bool s = uniform(0, 1) == 1;
    std::uint64_t bits = rng() >> uniform(0, 63);
    if (uniform(0, 4) == 0) bits = 0;
    // Unsigned bits are masked to wl; width 64 is handled apart because shifting a 64-bit one by
    // 64 is undefined.
    return Number::fromBits(s ? bits : bits & (wl == 64 ? ~0ull : (1ull << wl) - 1), wl, int(uniform(-80, 80)), s);
  };
  for (int i = 0; i < 20000; ++i) {
    const Number a = randomNumber();
    Number b = uniform(0, 3) == 0 ? a : randomNumber();
    if (uniform(0, 3) == 0 && a.m_bits != 0 && !a.isNegative() && (a.m_bits >> 62) == 0) {
      // Same value in another format.
      b = Number::fromBits(a.m_bits << 1, a.m_wl + 1, a.m_iwl, true);
    }
    // The expected sign comes from the fields the two numbers actually hold, so it is right
    // however b was built.
    const int want = compareExact(signedBits(a), a.m_iwl - a.m_wl, signedBits(b), b.m_iwl - b.m_wl);
    ASSERT_EQ(a.compare(b), want);
    ASSERT_EQ(b.compare(a), -want);
  }
  Number x, y;
  EXPECT_EQ(x.fromDouble(-0.5).compare(y.fromDouble(0.25)), -1);
  EXPECT_EQ(x.fromDouble(std::numeric_limits<double>::infinity()).compare(y.fromDouble(1e308)), 1);
}

TEST(FixedPoint, ChecksReportWithoutChangingResults) {
  const Format s8(true, 8, 8);
  // These results are taken before a Reports object exists, to be compared with the same calls
  // made while messages are collected.
  const double plain[] = {quantize(s8, 0, 2.5), quantize(s8, 0, 0.0), quantize(s8, 2, 1000.0)};
  Reports reports;
  EXPECT_EQ(quantize(s8, 0, 0.0), plain[1]);
  // Must come before the 2.5 case, because messages accumulate and the list is not cleared again
  // in this test.
  EXPECT_TRUE(reports.messages().empty());  // zero needs no rounding
  EXPECT_EQ(quantize(s8, 0, 2.5), plain[0]);
  EXPECT_TRUE(reports.saw("Quantization possible though caller didn't think so."));
  EXPECT_EQ(quantize(s8, 2, 1000.0), plain[2]);
  // Clamping 1000 through quantize is expected to stay silent. This check has to precede the
  // kShouldntOverflow conversion below, which adds that very message.
  EXPECT_FALSE(reports.saw("Overflow possible though caller didn't think so."));

  Number in, out;
  in.fromDouble(1000.0);
  bool overflow = false;
  out.convert(in, 8, 8, true, FXP::kShouldntOverflow, FXP::kFloor, nullptr, nullptr, &overflow);
  EXPECT_EQ(out.m_bits, 127u);
  EXPECT_TRUE(overflow);
  EXPECT_TRUE(reports.saw("Overflow possible though caller didn't think so."));

  // An unknown overflow mode is reported even though 3 fits, and the value still arrives intact.
  // With 1000 further down, the same mode also yields a range message.
  out.convert(in.fromDouble(3.0), 8, 8, true, 7, FXP::kFloor);
  EXPECT_TRUE(reports.saw("Unexpected Overflow Mode"));
  EXPECT_EQ(out.m_bits, 3u);
  out.convert(in.fromDouble(3.5), 8, 8, true, FXP::kSaturate, 11);
  EXPECT_TRUE(reports.saw("Unexpected Quantization Mode"));
  out.convert(in.fromDouble(1000.0), 8, 8, true, 7, FXP::kFloor);
  EXPECT_TRUE(reports.saw("Value out of range"));
  out.convert(in.fromDouble(1.0), 0, 0, false, FXP::kSaturate, FXP::kFloor);
  // saw compares whole strings, so the two spellings are separate messages and both must be
  // reported for a word length of 0.
  EXPECT_TRUE(reports.saw("Wordlenth out of range"));
  EXPECT_TRUE(reports.saw("Wordlength out of range"));
}
