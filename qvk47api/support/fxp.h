// Fixed-point numbers as hardware registers hold them (trigger levels and the
// like): conversion from double under a rounding rule with saturation, and back.
#pragma once

#include <cstdint>

namespace FXP {

inline constexpr int kMaxWordLength = 64;

/// Called as (source file, line, condition, message) when an internal check
/// fails; none is installed by default, and then the checks are skipped.
/// A handler only observes: results are the same with or without one.
using AssertionHandler = void (*)(const char* file, int line, const char* condition, const char* message);
void setAssertionHandler(AssertionHandler handler) noexcept;
AssertionHandler getAssertionHandler() noexcept;

/// Raw bits of the smallest and largest number of a word length N (1 to 64),
/// sign-extended to 64 bits for a signed format.
std::uint64_t minValueBits(int wordLength, bool isSigned) noexcept;
std::uint64_t maxValueBits(int wordLength, bool isSigned) noexcept;

/// How bits below the target's least significant bit are removed.
enum QuantizationMode : int {
  kShouldntQuantize = 0,  // exact expected; rounds half to even otherwise
  kFloor = 1,
  kRoundHalfUp = 2,
  kConvergent = 3,        // round half to even
  kTowardZero = 4,
  kTruncate = 5,          // floor, as kFloor
  kCeiling = 6,
};

enum OverflowMode : int {
  kShouldntOverflow = 0,  // saturate, reported as unexpected
  kWrap = 1,
  kSaturate = 2,
};

class Value;

/// Signedness, word length and integer word length of a fixed-point number.
class Format {
 public:
  constexpr Format() = default;
  constexpr Format(bool isSigned, std::uint8_t wordLength, std::int16_t integerWordLength)
      : m_signed(isSigned), m_wl(wordLength), m_iwl(integerWordLength) {}

  constexpr bool isSigned() const { return m_signed; }
  constexpr std::uint8_t wordLength() const { return m_wl; }
  constexpr std::int16_t integerWordLength() const { return m_iwl; }

  /// Nearest number of this format to X under MODE (a mode above 6 counts as
  /// kRoundHalfUp), saturated to the format's range; NaN gives 0. Stores the
  /// result into OUT and OUTDOUBLE and returns it as a double.
  double quantize(Value& out, double& outDouble, int mode, double x) const;
  /// quantize with kRoundHalfUp.
  double quantizeDefault(Value& out, double x) const;

 private:
  bool m_signed = false;
  std::uint8_t m_wl = 1;
  std::int16_t m_iwl = 1;
};

/// The format of the trigger-level registers.
inline constexpr Format kLibraryFormat{true, 32, 5};

/// Raw bits together with their format.
class Value {
 public:
  Value() = default;
  Value(std::uint64_t bits, Format format) : m_bits(bits), m_format(format) {}

  std::uint64_t bits() const { return m_bits; }
  Format format() const { return m_format; }
  /// Bits times 2^(integer word length - word length).
  double toDouble() const;

 private:
  std::uint64_t m_bits = 0;
  Format m_format;
};

/// Working form: value = bits * 2^(m_iwl - m_wl); a signed number keeps its
/// bits sign-extended to 64.
class Number {
 public:
  std::int32_t m_wl = 1;
  std::int32_t m_iwl = 1;
  bool m_signed = false;
  std::uint64_t m_bits = 0;

  Number() = default;
  /// A number of the given format; signed BITS are sign-extended from WL.
  static Number fromBits(std::uint64_t bits, std::int32_t wl, std::int32_t iwl, bool isSigned);

  /// The exact value of X (NaN as 0, infinities as the farthest numbers there are).
  Number& fromDouble(double x);
  double toDouble() const;
  bool isNegative() const { return m_signed && static_cast<std::int64_t>(m_bits) < 0; }

  /// Sets this number to INPUT in the target format, rounded by QUANTIZATIONMODE
  /// and range-limited by OVERFLOWMODE. With saturation the limits default to
  /// the target's range; OVERFLOWED, when given, tells whether the value was
  /// out of range (or out of the limits).
  Number& convert(const Number& input, std::int32_t wl, std::int32_t iwl, bool isSigned, int overflowMode,
                  int quantizationMode, const Number* lowerLimit = nullptr, const Number* upperLimit = nullptr,
                  bool* overflowed = nullptr);

  /// Exact three-way comparison of the values (-1, 0, 1), whatever the formats.
  int compare(const Number& other) const;
};

}  // namespace FXP
