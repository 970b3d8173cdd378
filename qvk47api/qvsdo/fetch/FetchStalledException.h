// The exception a device fetch throws when the acquisition stopped delivering
// data: the session then forgets its committed state, stops the acquisition and
// drops to verified before passing it on.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "support/exception.h"

namespace qvsdo {

/// Carries the fetch's error in its status record like qverr::Exception, so
/// that a C boundary reports the code; catching qverr::ExceptionBase catches it.
class FetchStalledException : public qverr::ExceptionBase, public std::runtime_error {
public:
    /// Raises `code` at `site` into the status; `message` is the standard text.
    FetchStalledException(int32_t code, const qverr_ErrorSite* site, const char* message);
    FetchStalledException(const FetchStalledException& other) = default;
    FetchStalledException(FetchStalledException&& other) noexcept;
    ~FetchStalledException() override;

    /// The payload, like every exception of the system.
    const char* what() const noexcept override;
};

} // namespace qvsdo
