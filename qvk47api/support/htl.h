// A character string and a vector that report a failed allocation into a
// status record instead of throwing, for code that must keep working when
// memory runs short. Once the record holds an error every later operation does
// nothing, so a chain of operations leaves the object as it was at the failure.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/status.h"

namespace qvhtl {

/// malloc and free: a failed allocation gives null.
struct NoThrowAllocator {
  static void* allocate(std::size_t bytes) noexcept { return std::malloc(bytes); }
  static void deallocate(void* p) noexcept { std::free(p); }
};

namespace detail {
/// Raises -52000 ("qvapalerr_memoryFull") into STATUS.
void raiseMemoryFull(qverr_Status* status) noexcept;
/// Raises -52005 ("qvapalerr_invalidParameter") into STATUS.
void raiseInvalidParameter(qverr_Status* status) noexcept;

inline bool failed(const qverr_Status* status) noexcept { return status->code < 0; }

/// Offset of P inside [BEGIN, BEGIN + SIZE], or -1 when P lies elsewhere.
template <class T>
std::ptrdiff_t offsetInside(const T* p, const T* begin, std::size_t size) noexcept {
  if (!begin || std::less<const T*>()(p, begin) || std::less<const T*>()(begin + size, p)) return -1;
  return p - begin;
}
}  // namespace detail

/// -1, 0 or 1: A against B byte by byte after the locale's single-byte
/// tolower; when one is a prefix of the other the shorter one is smaller.
int compareNoCase(std::string_view a, std::string_view b) noexcept;

template <class CharT, class Allocator = NoThrowAllocator>
class BasicString {
  static_assert(std::is_trivially_copyable_v<CharT>);

 public:
  BasicString() noexcept = default;
  BasicString(const BasicString&) = delete;
  BasicString& operator=(const BasicString&) = delete;
  BasicString(BasicString&& other) noexcept
      : m_data(std::exchange(other.m_data, nullptr)),
        m_capacity(std::exchange(other.m_capacity, 0)),
        m_length(std::exchange(other.m_length, 0)) {}
  ~BasicString() { Allocator::deallocate(m_data); }

  /// The terminated text ("" before the first allocation).
  const CharT* c_str() const noexcept { return m_data ? m_data : emptyText(); }
  const CharT* data() const noexcept { return c_str(); }
  CharT* data() noexcept { return m_data; }
  std::size_t length() const noexcept { return m_length; }
  std::size_t size() const noexcept { return m_length; }
  std::size_t capacity() const noexcept { return m_capacity; }
  bool empty() const noexcept { return m_length == 0; }
  const CharT* begin() const noexcept { return c_str(); }
  const CharT* end() const noexcept { return c_str() + m_length; }
  std::basic_string_view<CharT> view() const noexcept { return {c_str(), m_length}; }

  /// This text against the terminated S (null reads as empty) without regard
  /// to case: -1, 0 or 1 (see qvhtl::compareNoCase).
  int compareNoCase(const char* s) const noexcept
    requires std::is_same_v<CharT, char>
  {
    return qvhtl::compareNoCase(view(), s ? std::string_view(s) : std::string_view());
  }

  /// Makes room for N characters and the terminator.
  void reserve(std::size_t n, qverr_Status* status) noexcept {
    if (detail::failed(status)) return;
    if (m_capacity >= n && m_capacity != 0) return;
    const std::size_t limit = maxLength();
    if (n > limit) {
      detail::raiseMemoryFull(status);
      return;
    }
    const std::size_t grown = m_capacity > limit - m_capacity / 2 ? limit : m_capacity + m_capacity / 2;
    const std::size_t capacity = std::max({n, std::size_t{127}, grown});
    auto* buffer = static_cast<CharT*>(Allocator::allocate((capacity + 1) * sizeof(CharT)));
    if (!buffer) {
      detail::raiseMemoryFull(status);
      return;
    }
    if (m_length) std::memcpy(buffer, m_data, m_length * sizeof(CharT));
    buffer[m_length] = CharT();
    Allocator::deallocate(m_data);
    m_data = buffer;
    m_capacity = capacity;
  }

  /// Replaces the text by LENGTH characters at P (which may lie inside this string).
  void assignRange(const CharT* p, std::size_t length, qverr_Status* status) noexcept {
    if (detail::failed(status)) return;
    if (detail::offsetInside(p, m_data, m_length) >= 0) {
      length = std::min<std::size_t>(length, m_length - std::size_t(p - m_data));
      std::memmove(m_data, p, length * sizeof(CharT));
    } else {
      if (length > maxLength()) {
        detail::raiseMemoryFull(status);
        return;
      }
      reserve(length, status);
      if (detail::failed(status)) return;
      if (length) std::memcpy(m_data, p, length * sizeof(CharT));
    }
    m_length = length;
    m_data[m_length] = CharT();
  }

  /// Replaces the text by the terminated TEXT.
  void assign(const CharT* text, qverr_Status* status) noexcept {
    std::size_t n = 0;
    while (text[n] != CharT()) ++n;
    assignRange(text, n, status);
  }

  /// Appends [FIRST, LAST), which may lie inside this string.
  void append(const CharT* first, const CharT* last, qverr_Status* status) noexcept {
    insertRange(m_length, first, last, status);
  }

  /// Inserts [FIRST, LAST), which may lie inside this string, before POSITION
  /// (at most the length; beyond it is an invalid parameter).
  void insertRange(std::size_t position, const CharT* first, const CharT* last, qverr_Status* status) noexcept {
    if (detail::failed(status)) return;
    if (position > m_length || last < first) {
      detail::raiseInvalidParameter(status);
      return;
    }
    const std::size_t count = std::size_t(last - first);
    if (count == 0) return;
    if (count > maxLength() - m_length) {
      detail::raiseMemoryFull(status);
      return;
    }
    const std::ptrdiff_t source = detail::offsetInside(first, m_data, m_length);
    reserve(m_length + count, status);
    if (detail::failed(status)) return;
    CharT* const at = m_data + position;
    std::memmove(at + count, at, (m_length - position) * sizeof(CharT));
    if (source < 0) {
      std::memcpy(at, first, count * sizeof(CharT));
    } else {
      // The source now lies in the (possibly new) buffer; its part at or after
      // POSITION moved up by COUNT with the tail.
      const std::size_t s = std::size_t(source);
      const std::size_t before = s < position ? std::min(count, position - s) : 0;
      std::memcpy(at, m_data + s, before * sizeof(CharT));
      std::memcpy(at + before, m_data + std::max(s, position) + count, (count - before) * sizeof(CharT));
    }
    m_length += count;
    m_data[m_length] = CharT();
  }

  /// Removes COUNT characters at POSITION; the count is cut at the end.
  void erase(std::size_t position, std::size_t count) noexcept {
    if (position >= m_length) return;
    count = std::min(count, m_length - position);
    std::memmove(m_data + position, m_data + position + count, (m_length - position - count) * sizeof(CharT));
    m_length -= count;
    m_data[m_length] = CharT();
  }

 private:
  // No object is larger than the largest pointer difference.
  static constexpr std::size_t maxLength() noexcept {
    return std::size_t(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(CharT) - 1;
  }
  static const CharT* emptyText() noexcept {
    static const CharT empty{};
    return &empty;
  }

  CharT* m_data = nullptr;
  std::size_t m_capacity = 0;  // characters, not counting the terminator
  std::size_t m_length = 0;
};

using String = BasicString<char>;

template <class T, class Allocator = NoThrowAllocator>
class Vector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Vector() noexcept = default;
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  Vector(Vector&& other) noexcept
      : m_capacity(std::exchange(other.m_capacity, 0)),
        m_length(std::exchange(other.m_length, 0)),
        m_data(std::exchange(other.m_data, nullptr)) {}
  ~Vector() { Allocator::deallocate(m_data); }

  T* data() noexcept { return m_data; }
  const T* data() const noexcept { return m_data; }
  std::size_t size() const noexcept { return m_length; }
  std::size_t capacity() const noexcept { return m_capacity; }
  bool empty() const noexcept { return m_length == 0; }
  T* begin() noexcept { return m_data; }
  T* end() noexcept { return m_data + m_length; }
  const T* begin() const noexcept { return m_data; }
  const T* end() const noexcept { return m_data + m_length; }
  T& operator[](std::size_t i) noexcept { return m_data[i]; }
  const T& operator[](std::size_t i) const noexcept { return m_data[i]; }

  /// Inserts the elements of the input range [FIRST, LAST) before POSITION
  /// (an iterator of this vector). On failure the vector keeps its previous contents.
  template <class InputIt>
  void insertRange(const T* position, InputIt first, InputIt last, qverr_Status* status) noexcept {
    if (detail::failed(status)) return;
    std::ptrdiff_t at = detail::offsetInside(position, m_data, m_length);
    if (!m_data && !position) at = 0;
    if (at < 0) {
      detail::raiseInvalidParameter(status);
      return;
    }
    const std::size_t oldLength = m_length;
    // The new elements go to the end first and are then rotated into place.
    using Category = typename std::iterator_traits<InputIt>::iterator_category;
    if constexpr (std::is_pointer_v<InputIt>) {
      if (last < first) {
        detail::raiseInvalidParameter(status);
        return;
      }
      const std::size_t count = std::size_t(last - first);
      const std::ptrdiff_t source = detail::offsetInside<T>(first, m_data, m_length);  // may be this vector's own
      if (!growFor(count, status)) return;
      if (count) std::memcpy(m_data + oldLength, source >= 0 ? m_data + source : first, count * sizeof(T));
      m_length = oldLength + count;
    } else if constexpr (std::is_base_of_v<std::forward_iterator_tag, Category>) {
      const std::size_t count = std::size_t(std::distance(first, last));
      if (!growFor(count, status)) return;
      std::copy(first, last, m_data + oldLength);
      m_length = oldLength + count;
    } else {
      for (; first != last; ++first) {
        if (m_length == m_capacity && !growFor(1, status)) {
          m_length = oldLength;
          return;
        }
        m_data[m_length++] = *first;
      }
    }
    if (m_data) std::rotate(m_data + at, m_data + oldLength, m_data + m_length);
  }

 private:
  static constexpr std::size_t maxLength() noexcept {
    return std::size_t(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T);
  }

  // Room for COUNT more elements: max(8, capacity * 1.5, needed).
  bool growFor(std::size_t count, qverr_Status* status) noexcept {
    const std::size_t limit = maxLength();
    if (count > limit - m_length) {
      detail::raiseMemoryFull(status);
      return false;
    }
    const std::size_t needed = m_length + count;
    if (needed <= m_capacity) return true;
    const std::size_t grown = m_capacity > limit - m_capacity / 2 ? limit : m_capacity + m_capacity / 2;
    const std::size_t capacity = std::max({std::size_t{8}, grown, needed});
    auto* buffer = static_cast<T*>(Allocator::allocate(capacity * sizeof(T)));
    if (!buffer) {
      detail::raiseMemoryFull(status);
      return false;
    }
    if (m_length) std::memcpy(buffer, m_data, m_length * sizeof(T));
    Allocator::deallocate(m_data);
    m_data = buffer;
    m_capacity = capacity;
    return true;
  }

  std::size_t m_capacity = 0;
  std::size_t m_length = 0;
  T* m_data = nullptr;
};

}  // namespace qvhtl
