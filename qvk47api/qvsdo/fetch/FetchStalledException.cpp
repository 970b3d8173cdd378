/*
 * Puts the error code into the status record and the text into std::runtime_error.
 */
#include "qvsdo/fetch/FetchStalledException.h"

#include <utility>

namespace qvsdo {

FetchStalledException::FetchStalledException(int32_t code, const qverr_ErrorSite* site,
                                             const char* message)
    : std::runtime_error(message) {
    qverr_Status_setCodeWithConstant(&status, code, site, nullptr);
}

// Moving the ExceptionBase part leaves the std::runtime_error part of `other` intact, so its
// message can still be copied.
FetchStalledException::FetchStalledException(FetchStalledException&& other) noexcept
    : qverr::ExceptionBase(std::move(other)), std::runtime_error(other) {}

FetchStalledException::~FetchStalledException() = default;

const char* FetchStalledException::what() const noexcept {
    return qverr::ExceptionBase::what();
}

} // namespace qvsdo
