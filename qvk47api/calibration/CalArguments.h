// Arguments of the calibration C API that need more than a null check: texts given as a
// pointer and a length, file names among them, and the arrays a getter copies out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace qvK47API {

/// A text of `length` bytes needs a pointer: null with a non-zero length fails with -52003
/// naming `name`.
void requireTextPointer(const char* pointer, std::uint32_t length, const char* name);
/// The `length` bytes at `pointer`, zero bytes included; the empty text for a null pointer.
std::string textArgument(const char* pointer, std::uint32_t length);

/// A file name of `length` bytes at `pointer` (checked non-null before). A zero byte inside
/// would name another file than the caller's: -52005 naming "filename".
std::string fileNameArgument(const char* pointer, std::uint32_t length);

/// One list a getter hands out: `buffer` of `capacity` elements (may be null) and `size`
/// (may be null) receiving the element count.
struct ArrayOut {
    const std::vector<double>& list;
    double* buffer;
    std::uint32_t capacity;
    std::int32_t* size;
};
/// Reports every size first, then copies each list in order; a buffer shorter than its
/// list fails with 0xBFFA90F1 and leaves it and the lists after it alone.
void copyOutArrays(std::initializer_list<ArrayOut> arrays);

} // namespace qvK47API
