/*
 * Composes readable error text from a session's recorded errors or from a bare status code. Both
 * getErrorFrom methods run through describeError, which reads the elaboration and the two codes
 * from the wrapper, translates the codes with describeCode and joins the parts with blank lines in
 * a BoundedTextBuffer. A read that fails ends the work before the caller's buffer or errorCode is
 * touched. getNullSessionErrorMessage takes the same path with a wrapper created for session 0.
 */
#include "miivi/erroraccessor/ErrorAccessor.h"

#include <limits>
#include <memory>
#include <vector>

#include "miivi/erroraccessor/AuxErrors.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace miivi {
namespace {

constexpr char kAccessorSource[] = "miivi/erroraccessor/ErrorAccessor";
constexpr qverr_ErrorSite kCodeSite{kAccessorSource, 40, QV_COMPONENT_NAME, "errorCode"};
constexpr qverr_ErrorSite kNullSite{kAccessorSource, 55, QV_COMPONENT_NAME,
                                    "(((-2147483647L-1) + 0x3FFA0000L) + 0x58)"};

constexpr std::int32_t kElaborationSize = 1024;
// A size query composes its text in a buffer of this size, so its answer is at most 4096.
constexpr std::int32_t kScratchSize = 4096;

// The process-wide pair; none of the exported functions uses it.
const MxlWrapper gMxl;
// Must stay below gMxl: objects in one source file are constructed in the order of their
// definitions.
ErrorAccessor gErrorAccessor(gMxl);

} // namespace

void ErrorAccessor::describeCode(std::int32_t language, ViStatus code, std::uint32_t kindFlags,
                                 BoundedTextBuffer& out) const {
    qverr::ScopedStatus record;
    // Code 0 leaves the record as constructed; the translator's name is attached only when the
    // call that sets the code returns true.
    if (code != 0 && qverr_Status_setCodeWithConstant(record.get(), code, &kCodeSite, nullptr))
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, record.get()));
    qvhtl::String text;
    qverr::ScopedStatus translation;
    mxl_.translate(record.get(), language, kindFlags | 0x1u, text, translation.get());
    // A failed translation still yields a sentence, so the message does not silently lose that
    // part.
    out.append(translation.code() < 0 ? "Could not retrieve error description" : text.c_str());
}

void ErrorAccessor::getErrorMessage(std::int32_t language, ViStatus code, ViChar* message,
                                    std::uint32_t kindFlags) {
    if (message == nullptr)
        raiseNullParameter(&kNullSite);
    // No size is passed in, so the caller must provide at least 256 bytes; a longer text is cut at
    // the end of a whole character.
    BoundedTextBuffer out(message, 256, true);
    describeCode(language, code, kindFlags, out);
}

ViStatus ErrorAccessor::getErrorFromErrorInfo(std::int32_t language, IviWrapperInterface& wrapper,
                                              bool skipParameterErrors, ViStatus* errorCode,
                                              ViInt32 bufferSize, ViChar* description,
                                              std::uint32_t kindFlags) {
    return describeError(true, language, wrapper, skipParameterErrors, errorCode, bufferSize,
                         description, kindFlags);
}

ViStatus ErrorAccessor::getErrorFromAttributes(std::int32_t language, IviWrapperInterface& wrapper,
                                               bool skipParameterErrors, ViStatus* errorCode,
                                               ViInt32 bufferSize, ViChar* description,
                                               std::uint32_t kindFlags) {
    return describeError(false, language, wrapper, skipParameterErrors, errorCode, bufferSize,
                         description, kindFlags);
}

ViStatus ErrorAccessor::describeError(bool fromErrorInfo, std::int32_t language,
                                      IviWrapperInterface& wrapper, bool skipParameterErrors,
                                      ViStatus* errorCode, ViInt32 bufferSize, ViChar* description,
                                      std::uint32_t kindFlags) {
    // Size 0 only asks for the length, so both pointers may then be null.
    if (bufferSize != 0 && (errorCode == nullptr || description == nullptr))
        raiseNullParameter(&kNullSite);

    ViChar elaboration[kElaborationSize] = {};
    ViStatus status = wrapper.getAttributeViString(nullptr, IVI_ATTR_ERROR_ELABORATION, 0,
                                                   kElaborationSize, elaboration, 1);
    if (status < 0)
        return status;

    ViStatus primary = 0;
    ViStatus secondary = 0;
    // A size query reads the two attributes even when fromErrorInfo is set; getErrorInfo is called
    // only when the text is really delivered.
    if (fromErrorInfo && bufferSize != 0) {
        status = wrapper.getErrorInfo(&primary, &secondary, nullptr, 1);
    } else {
        status = wrapper.getAttributeViInt32(nullptr, IVI_ATTR_PRIMARY_ERROR, 0, &primary, 1);
        if (status >= 0)
            status =
                wrapper.getAttributeViInt32(nullptr, IVI_ATTR_SECONDARY_ERROR, 0, &secondary, 1);
    }
    if (status < 0)
        return status;

    std::vector<ViChar> scratch;
    std::uint64_t capacity = 0;
    ViChar* target = description;
    if (bufferSize == 0) {
        // The query builds the same text as a delivery would, but in memory of its own, leaving
        // description alone.
        scratch.assign(kScratchSize, '\0');
        target = scratch.data();
        capacity = kScratchSize;
    } else {
        // A negative size is the caller's word that the buffer is large enough.
        capacity = bufferSize < 0 ? std::numeric_limits<std::uint64_t>::max()
                                  : static_cast<std::uint64_t>(bufferSize);
    }
    BoundedTextBuffer out(target, capacity);

    if (primary != 0)
        describeCode(language, primary, kindFlags, out);
    bool describeSecondary = secondary != 0;
    if (describeSecondary && skipParameterErrors) {
        // The secondary code may just name the position of a wrong parameter. It is compared with
        // the wrapper's code for each position from 1 to 9, and a match leaves its description
        // out; the primary code and the elaboration are not affected.
        for (ViInt32 position = 1; position <= 9; ++position) {
            if (secondary == wrapper.paramPositionError(position, 1)) {
                describeSecondary = false;
                break;
            }
        }
    }
    if (describeSecondary) {
        // The separator goes only between parts, so when there is no primary text the secondary
        // description starts at the first byte.
        if (out.length() != 0)
            out.append("\n\n");
        describeCode(language, secondary, kindFlags, out);
    }
    if (elaboration[0] != '\0') {
        if (out.length() != 0)
            out.append("\n\n");
        out.append(elaboration);
    }
    if (errorCode != nullptr)
        *errorCode = primary;
    if (bufferSize != 0)
        return 0;
    // The size includes the terminator: a text of 20 characters answers 21. Without a primary
    // error and without text the answer is 0, meaning there is nothing to fetch.
    return primary != 0 || out.length() != 0 ? static_cast<ViStatus>(out.length() + 1) : 0;
}

void ErrorAccessor::getNullSessionErrorMessage(std::int32_t language,
                                               IviWrapperFactoryInterface& factory, ViStatus code,
                                               ViInt32 bufferSize, ViChar* description,
                                               std::uint32_t kindFlags) {
    // Returns with the buffer untouched when there is no error to describe or no place to put the
    // text.
    if (code == 0 || (description == nullptr && bufferSize > 0))
        return;
    const std::unique_ptr<IviWrapperInterface> wrapper(factory.create(0));
    ViStatus found = 0;
    getErrorFromErrorInfo(language, *wrapper, true, &found, bufferSize, description, kindFlags);
    // The error recorded for session 0 may be a different one from the code asked about, and its
    // text would then mislead. found also stays 0 when a read fails, so that case empties the
    // buffer too.
    if (found != code && bufferSize > 0)
        description[0] = '\0';
}

} // namespace miivi
