// Texts of the IVI error query functions, built from the engine's error
// information of a session: primary code, secondary code and elaboration,
// separated by one blank line each.
#pragma once

#include <cstdint>

#include "miivi/erroraccessor/BoundedTextBuffer.h"
#include "miivi/erroraccessor/MxlWrapper.h"
#include "miivi/iviwrapper/IviWrapperInterface.h"

namespace miivi {

class ErrorAccessorInterface {
public:
    virtual ~ErrorAccessorInterface() = default;
    /// The text of code into message (256 bytes: up to 255, ending where a
    /// character ends); a null message throws 0xBFFA0058.
    virtual void getErrorMessage(std::int32_t language, ViStatus code, ViChar* message,
                                 std::uint32_t kindFlags) = 0;
    /// The description of the session's current error, codes read through
    /// Ivi_GetErrorInfo (buffer size 0: through the error attributes). A
    /// buffer size of 0 returns the length the text needs with its zero (0
    /// when there is nothing to describe), a negative one sets no limit.
    /// With a buffer size, null errorCode or description throws 0xBFFA0058.
    /// Engine failures are returned. A secondary code that is a parameter
    /// position error (positions 1 to 9) is left out when skipParameterErrors.
    virtual ViStatus getErrorFromErrorInfo(std::int32_t language, IviWrapperInterface& wrapper,
                                           bool skipParameterErrors, ViStatus* errorCode,
                                           ViInt32 bufferSize, ViChar* description,
                                           std::uint32_t kindFlags) = 0;
    /// The description of the process's current error (session 0) when it is
    /// code; otherwise a positive-size buffer is emptied.
    virtual void getNullSessionErrorMessage(std::int32_t language,
                                            IviWrapperFactoryInterface& factory, ViStatus code,
                                            ViInt32 bufferSize, ViChar* description,
                                            std::uint32_t kindFlags) = 0;
    /// As getErrorFromErrorInfo, the codes always read through the error
    /// attributes.
    virtual ViStatus getErrorFromAttributes(std::int32_t language, IviWrapperInterface& wrapper,
                                            bool skipParameterErrors, ViStatus* errorCode,
                                            ViInt32 bufferSize, ViChar* description,
                                            std::uint32_t kindFlags) = 0;
};

class ErrorAccessor final : public ErrorAccessorInterface {
public:
    /// Translates with mxl (not owned).
    explicit ErrorAccessor(const MxlWrapper& mxl) noexcept : mxl_(mxl) {}

    void getErrorMessage(std::int32_t language, ViStatus code, ViChar* message,
                         std::uint32_t kindFlags) override;
    ViStatus getErrorFromErrorInfo(std::int32_t language, IviWrapperInterface& wrapper,
                                   bool skipParameterErrors, ViStatus* errorCode,
                                   ViInt32 bufferSize, ViChar* description,
                                   std::uint32_t kindFlags) override;
    void getNullSessionErrorMessage(std::int32_t language, IviWrapperFactoryInterface& factory,
                                    ViStatus code, ViInt32 bufferSize, ViChar* description,
                                    std::uint32_t kindFlags) override;
    ViStatus getErrorFromAttributes(std::int32_t language, IviWrapperInterface& wrapper,
                                    bool skipParameterErrors, ViStatus* errorCode,
                                    ViInt32 bufferSize, ViChar* description,
                                    std::uint32_t kindFlags) override;

private:
    ViStatus describeError(bool fromErrorInfo, std::int32_t language, IviWrapperInterface& wrapper,
                           bool skipParameterErrors, ViStatus* errorCode, ViInt32 bufferSize,
                           ViChar* description, std::uint32_t kindFlags);
    void describeCode(std::int32_t language, ViStatus code, std::uint32_t kindFlags,
                      BoundedTextBuffer& out) const;

    const MxlWrapper& mxl_;
};

} // namespace miivi
