#include "support/fxp.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>

namespace FXP {

namespace {

std::atomic<AssertionHandler> gHandler{nullptr};

// The handler is loaded once, so a change by another thread cannot come between the null test and
// the call. The condition is evaluated only with a handler installed, so it must have no side
// effects.
#define FXP_CHECK(cond, message)                                                 \
  do {                                                                            \
    if (AssertionHandler h_ = gHandler.load(std::memory_order_acquire); h_ && !(cond)) \
      h_(__FILE__, __LINE__, #cond, message);                                     \
  } while (0)

// Shifts of 64 or more are defined: logical ones give 0, arithmetic ones the sign.
std::uint64_t shl(std::uint64_t x, std::int64_t n) { return n >= 64 ? 0 : x << n; }
std::uint64_t shr(std::uint64_t x, std::int64_t n, bool arithmetic) {
  if (arithmetic) {
    const auto s = static_cast<std::int64_t>(x);
    return static_cast<std::uint64_t>(n >= 64 ? (s < 0 ? -1 : 0) : s >> n);
  }
  return n >= 64 ? 0 : x >> n;
}
// Bits below position N.
std::uint64_t lowMask(std::int64_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

int clampWordLength(std::int64_t wl) { return int(std::clamp<std::int64_t>(wl, 1, kMaxWordLength)); }

std::uint64_t signExtend(std::uint64_t bits, int wl) {
  if (wl >= 64) return bits;
  // Flipping the sign bit and subtracting it again fills the upper bits: for wl 4 and bits 1010,
  // 10 ^ 8 is 2, and 2 - 8 is -6.
  const std::uint64_t sign = std::uint64_t{1} << (wl - 1);
  bits &= lowMask(wl);
  return (bits ^ sign) - sign;
}

// A value as bits times 2^exponent, for exact comparison.
struct Scaled {
  std::uint64_t bits;
  bool isSigned;
  std::int64_t exponent;
};

int compareScaled(const Scaled& a, const Scaled& b) {
  auto sign = [](const Scaled& s) {
    if (s.bits == 0) return 0;
    return s.isSigned && static_cast<std::int64_t>(s.bits) < 0 ? -1 : 1;
  };
  const int sa = sign(a), sb = sign(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  const std::uint64_t ma = sa < 0 ? ~a.bits + 1 : a.bits;  // magnitude; 2^63 fits unsigned
  const std::uint64_t mb = sb < 0 ? ~b.bits + 1 : b.bits;
  const int msbA = 63 - std::countl_zero(ma), msbB = 63 - std::countl_zero(mb);
  // The place of the top bit, scale included, decides unless it is equal; then both magnitudes are
  // moved up to bit 63 and compared. So 3 * 2^0 and 6 * 2^-1 both have their top at 1 and come out
  // equal.
  const std::int64_t topA = msbA + a.exponent, topB = msbB + b.exponent;
  int magnitudeOrder;
  if (topA != topB) {
    magnitudeOrder = topA < topB ? -1 : 1;
  } else {
    const std::uint64_t na = ma << (63 - msbA), nb = mb << (63 - msbB);
    magnitudeOrder = na == nb ? 0 : (na < nb ? -1 : 1);
  }
  return sa < 0 ? -magnitudeOrder : magnitudeOrder;
}

Scaled scaled(const Number& n) { return {n.m_bits, n.m_signed, std::int64_t(n.m_iwl) - n.m_wl}; }

// 2^e as a double: 0 below the smallest subnormal, infinity beyond the largest double.
double powerOfTwo(std::int64_t e) {
  if (e < -1074) return 0.0;
  if (e >= 1024) return std::numeric_limits<double>::infinity();
  return std::ldexp(1.0, int(e));
}

}  // namespace

void setAssertionHandler(AssertionHandler handler) noexcept { gHandler.store(handler, std::memory_order_release); }
AssertionHandler getAssertionHandler() noexcept { return gHandler.load(std::memory_order_acquire); }

std::uint64_t minValueBits(int wordLength, bool isSigned) noexcept {
  if (!isSigned) return 0;
  return ~std::uint64_t{0} << (clampWordLength(wordLength) - 1);
}

std::uint64_t maxValueBits(int wordLength, bool isSigned) noexcept {
  const int wl = clampWordLength(wordLength);
  return isSigned ? lowMask(wl - 1) : lowMask(wl);
}

// ---------------------------------------------------------------------------

double Format::quantize(Value& out, double& outDouble, int mode, double x) const {
  if (mode < 0 || mode > kCeiling) mode = kRoundHalfUp;
  Number input;
  input.fromDouble(x);
  Number result;
  // In kLibraryFormat, with 27 fraction bits, 1.0 becomes 2^27, while 16.0 is out of range and
  // becomes 2^31 - 1, just under 16.
  result.convert(input, m_wl, m_iwl, m_signed, kSaturate, mode);
  out = Value(result.m_bits, *this);
  outDouble = result.toDouble();
  return outDouble;
}

double Format::quantizeDefault(Value& out, double x) const {
  double d;
  return quantize(out, d, kRoundHalfUp, x);
}

double Value::toDouble() const {
  return Number::fromBits(m_bits, m_format.wordLength(), m_format.integerWordLength(), m_format.isSigned())
      .toDouble();
}

// ---------------------------------------------------------------------------

Number Number::fromBits(std::uint64_t bits, std::int32_t wl, std::int32_t iwl, bool isSigned) {
  Number n;
  n.m_wl = wl;
  n.m_iwl = iwl;
  n.m_signed = isSigned;
  n.m_bits = isSigned ? signExtend(bits, clampWordLength(wl)) : bits;
  return n;
}

Number& Number::fromDouble(double x) {
  if (std::isnan(x) || x == 0.0) {
    *this = fromBits(0, 1, 1, false);
  } else if (std::isinf(x)) {
    *this = x > 0 ? fromBits(~std::uint64_t{0}, 64, 32767, false) : fromBits(std::uint64_t{1} << 63, 64, 32767, true);
  } else {
    int e = 0;
    const double m = std::frexp(std::fabs(x), &e);  // [0.5, 1)
    // The 53-bit significand, hidden bit included, at the top of the word.
    const std::uint64_t word = static_cast<std::uint64_t>(std::ldexp(m, 53)) << 11;
    // Dropping the trailing zeros leaves the shortest exact form: 6.5 is 0.8125 * 2^3 and its word
    // starts with 1101, so the bits are 13, the word length 4 and the integer length 3, and 13 *
    // 2^(3 - 4) is 6.5.
    const int t = std::countr_zero(word);
    m_bits = word >> t;
    m_wl = 64 - t;
    m_iwl = e;
    m_signed = false;
    if (x < 0) {
      if (m_bits != 1) {  // one more bit for the sign, except for -2^k, which fits as is
        ++m_wl;
        ++m_iwl;
      }
      // -6.5 becomes -13 with lengths 5 and 4, while -4 becomes -1 with lengths 1 and 3, that is
      // -1 * 2^2.
      m_bits = ~m_bits + 1;
      m_signed = true;
    }
  }
  return *this;
}

double Number::toDouble() const {
  if (m_bits == 0) return 0.0;  // no 0 * infinity for zero bits with a huge scale
  const double mantissa = m_signed ? double(static_cast<std::int64_t>(m_bits)) : double(m_bits);
  return mantissa * powerOfTwo(std::int64_t(m_iwl) - m_wl);
}

int Number::compare(const Number& other) const { return compareScaled(scaled(*this), scaled(other)); }

// Copies the arguments, removes the bits below the target's last place, then brings the result
// into range by the overflow mode. Rounding comes first because it can itself push a value over
// the upper edge, which the range test then has to see.
Number& Number::convert(const Number& inputRef, std::int32_t wl, std::int32_t iwl, bool isSigned, int overflowMode,
                        int quantizationMode, const Number* lowerLimit, const Number* upperLimit, bool* overflowed) {
  // Any argument may be this very number.
  const Number input = inputRef;
  const std::optional<Number> lower = lowerLimit ? std::optional<Number>(*lowerLimit) : std::nullopt;
  const std::optional<Number> upper = upperLimit ? std::optional<Number>(*upperLimit) : std::nullopt;

  FXP_CHECK(wl >= 1, "Wordlenth out of range");
  m_wl = wl;
  m_iwl = iwl;
  m_signed = isSigned;
  const int width = clampWordLength(wl);
  const std::int64_t targetFraction = std::int64_t(wl) - iwl;
  // Bits below the binary point; negative when the last bit is worth more than 1, as for 4.0 from
  // fromDouble, where 1 - 3 gives -2.
  const std::int64_t inputFraction = std::int64_t(input.m_wl) - input.m_iwl;
  const bool arithmetic = input.m_signed;
  const bool negative = input.isNegative();

  // The intermediate number: bits at the scale 2^-fraction. It lives in a
  // whole 64-bit word, so a carry of the rounding step is never lost.
  std::uint64_t bits = input.m_bits;
  std::int64_t fraction = inputFraction;

  const std::int64_t h = inputFraction - targetFraction;  // bits to remove
  if (h >= 1) {
    int mode = quantizationMode;
    if (mode == kShouldntQuantize) {
      FXP_CHECK(input.m_bits == 0, "Quantization possible though caller didn't think so.");
      mode = kConvergent;
    }
    if (mode < kShouldntQuantize || mode > kCeiling) {
      FXP_CHECK(false, "Unexpected Quantization Mode");
      mode = kFloor;
    }
    if (mode == kTruncate) mode = kFloor;
    // The shift below rounds down, which for a negative number is away from zero, so that one
    // takes the ceiling.
    if (mode == kTowardZero) mode = negative ? kCeiling : kFloor;

    const std::uint64_t dropped = bits & lowMask(h);
    // -13 with h = 1 (-6.5) gives floored -7 and dropped 1: the dropped part counts upwards from
    // the floor for negative numbers too.
    const std::uint64_t floored = shr(bits, h, arithmetic);
    switch (mode) {
      case kFloor: bits = floored; break;
      case kCeiling:
        bits = floored;
        if (dropped != 0) ++bits;  // cannot leave the word: at least one bit was removed
        break;
      case kRoundHalfUp:
      case kConvergent:
        if (input.m_iwl < -targetFraction || h > 64) {
          bits = 0;  // below half the target's least significant bit
        } else {
          // Add half an LSB: the bit below the target's LSB decides.
          const std::uint64_t half = std::uint64_t{1} << (h - 1);
          bool up = (dropped & half) != 0;
          // On an exact tie, round up only from an odd floor: 6.5 stays 6 and 7.5 becomes 8, where
          // kRoundHalfUp gives 7 and 8.
          if (mode == kConvergent && dropped == half) up = (floored & 1) != 0;
          bits = floored + (up ? 1 : 0);
        }
        break;
    }
    fraction = targetFraction;
  }

  const std::int64_t shift = targetFraction - fraction;  // >= 0
  // Range tests use this unshifted form, since placed() may push high bits out of the word.
  const Scaled intermediate{bits, input.m_signed, -fraction};
  auto placed = [&] { return shl(bits, shift); };
  auto inTargetRange = [&] {
    return compareScaled(intermediate, {minValueBits(width, isSigned), isSigned, -targetFraction}) >= 0 &&
           compareScaled(intermediate, {maxValueBits(width, isSigned), isSigned, -targetFraction}) <= 0;
  };

  // Under kWrap, 16.0 in kLibraryFormat is placed as 1 << 31, which sets the sign bit, so it comes
  // out as -16.
  if (overflowMode == kWrap) {
    // Keep the low word-length bits. A value within range comes out unchanged,
    // so no separate test of whether it fits is needed.
    m_bits = isSigned ? signExtend(placed(), width) : placed() & lowMask(width);
    if (overflowed) *overflowed = !inTargetRange();
  } else if (overflowMode == kSaturate || overflowMode == kShouldntOverflow) {
    // Limits beyond the target's own range end at its edge.
    Number lo = fromBits(minValueBits(width, isSigned), wl, iwl, isSigned);
    Number hi = fromBits(maxValueBits(width, isSigned), wl, iwl, isSigned);
    if (lower && lower->compare(lo) > 0) lo = *lower;
    if (upper && upper->compare(hi) < 0) hi = *upper;
    bool saturated = true;
    if (compareScaled(intermediate, scaled(lo)) < 0) {
      // A limit may fall between two numbers of the target, so the lower one is rounded up and the
      // upper one down to stay inside: with one fraction bit, limits 0.3 and 0.7 both give 0.5.
      // The nested call gets no limits of the caller's.
      convert(lo, wl, iwl, isSigned, kSaturate, kCeiling);
    } else if (compareScaled(intermediate, scaled(hi)) > 0) {
      convert(hi, wl, iwl, isSigned, kSaturate, kFloor);
    } else {
      m_bits = placed();
      saturated = false;
    }
    if (saturated) FXP_CHECK(overflowMode != kShouldntOverflow, "Overflow possible though caller didn't think so.");
    if (overflowed) *overflowed = saturated;
  } else {
    FXP_CHECK(false, "Unexpected Overflow Mode");
    m_bits = placed();
  }

  FXP_CHECK(wl >= 1 && wl <= kMaxWordLength, "Wordlength out of range");
  // Bits and bounds have the same scale here, so exponent 0 serves for both.
  FXP_CHECK(compareScaled({m_bits, isSigned, 0}, {minValueBits(width, isSigned), isSigned, 0}) >= 0 &&
                compareScaled({m_bits, isSigned, 0}, {maxValueBits(width, isSigned), isSigned, 0}) <= 0,
            "Value out of range");
  return *this;
}

}  // namespace FXP
