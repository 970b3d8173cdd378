/*
 * Implements the string-valued attribute object on top of the type-independent base class.
 * Registration, reads and writes go to the engine's string functions, while the object keeps its
 * own copies of the default and of captured texts. Reset, capture and restore hand a small
 * per-instance step to the base class, which supplies the instance names, the order of steps and
 * the status handling. Captured texts are kept by position, so a restore relies on the engine
 * naming instances in the same order as during the capture.
 */
#include "TarvexCommon/APIAttributeValues.h"

namespace tarvexcommon {

ViStatus tAPIAttributeString::setDefaultValue(ViConstString text) noexcept {
    try {
        m_default = text ? text : "";
    } catch (...) {
        // With the flag cleared, resetWith skips the default write, so a text left from an earlier
        // call is not written as if it were the new default.
        m_hasDefault = VI_FALSE;
        return recordError(m_vi, currentExceptionStatus());
    }
    m_hasDefault = VI_TRUE;
    return VI_SUCCESS;
}

ViStatus tAPIAttributeString::addWithDefault(ViConstString name, ViConstString defaultValue,
                                             ReadAttrViString_CallbackPtr read,
                                             WriteAttrViString_CallbackPtr write) noexcept {
    // The copy is made before registration, so a failed allocation leaves the engine without the
    // attribute. The engine receives the caller's pointer, which may be null, while the object
    // holds an empty text in that case.
    const ViStatus stored = setDefaultValue(defaultValue);
    if (stored != VI_SUCCESS)
        return stored;
    return registerWith(name, defaultValue, read, write);
}

ViStatus tAPIAttributeString::add(ViConstString name, ReadAttrViString_CallbackPtr read,
                                  WriteAttrViString_CallbackPtr write,
                                  AttributeResetHook hook) noexcept {
    // No default is stored here, so a reset relies on the engine's own reset and this hook. For a
    // session-wide attribute, a non-empty channel name makes the hook run first.
    setResetHook(hook);
    return registerWith(name, nullptr, read, write);
}

ViStatus tAPIAttributeString::addReadOnly(ViConstString name,
                                          ReadAttrViString_CallbackPtr read) noexcept {
    return registerWith(name, nullptr, read, nullptr);
}

ViStatus tAPIAttributeString::registerWith(ViConstString name, ViConstString defaultValue,
                                           ReadAttrViString_CallbackPtr read,
                                           WriteAttrViString_CallbackPtr write) noexcept {
    if (m_repCapName)
        return Ivi_AddRepeatedAttributeViString(m_vi, m_repCapName, m_id, name, defaultValue,
                                                getIviFlags(), read, write);
    return Ivi_AddAttributeViString(m_vi, m_id, name, defaultValue, getIviFlags(), read, write);
}

ViStatus tAPIAttributeString::getValue(ViConstString channelName, ViInt32 bufferSize,
                                       ViChar buffer[], ViInt32 optionFlags) noexcept {
    return Ivi_GetAttributeViString(m_vi, channelName, m_id, optionFlags, bufferSize, buffer);
}

ViStatus tAPIAttributeString::setValue(ViConstString channelName, ViConstString text,
                                       ViInt32 optionFlags) noexcept {
    return Ivi_SetAttributeViString(m_vi, channelName, m_id, optionFlags, text);
}

ViStatus tAPIAttributeString::setValueOnAllInstances(ViConstString text,
                                                     ViInt32 optionFlags) noexcept {
    return forEachInstance([&](ViConstString name) {
        // Remembered before the write, while the old value is still in place.
        ConfigureWrites::remember(m_vi, name, m_id);
        return setValue(name, text, optionFlags);
    });
}

ViStatus tAPIAttributeString::resetValue(ViConstString channelName, ViInt32 optionFlags) noexcept {
    return resetWith(channelName, [&](ViConstString name) {
        // The extra flag keeps the default from counting as a user setting; otherwise a later
        // export would capture it.
        return setValue(name, m_default.c_str(), optionFlags | IVI_VAL_DONT_MARK_AS_SET_BY_USER);
    });
}

ViStatus tAPIAttributeString::discardExportedValue() noexcept {
    m_captured.clear();
    return iAPIAttributeTypeless::discardExportedValue();
}

ViStatus tAPIAttributeString::readWhole(ViConstString channelName, ViInt32 optionFlags,
                                        std::string& text) noexcept {
    // Size query first, so that a text of any length is captured whole.
    const ViStatus size = getValue(channelName, 0, nullptr, optionFlags);
    // A positive result here is a length and not a warning, so it sizes the buffer and is not
    // returned.
    if (size < 0)
        return size;
    ViStatus status = VI_SUCCESS;
    try {
        // At least one element is allocated, so data and back stay valid when the engine reports
        // size 0. A size of 4 holds a text such as "abc" with its terminator.
        std::vector<ViChar> buffer(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        status =
            getValue(channelName, static_cast<ViInt32>(buffer.size()), buffer.data(), optionFlags);
        if (status < 0)
            return status;
        // Ends the text inside the buffer whatever the engine wrote, since assign reads up to the
        // first null character.
        buffer.back() = '\0';
        text.assign(buffer.data());
    } catch (...) {
        return recordError(m_vi, currentExceptionStatus());
    }
    return status;
}

ViStatus tAPIAttributeString::captureValues(ViInt32 optionFlags) noexcept {
    return captureWith([&](ViConstString name) {
        std::string text;
        const ViStatus read = readWhole(name, optionFlags, text);
        // A failed read is passed on without storing anything, and captureWith then drops the
        // texts of earlier instances too, so no partial capture remains.
        return read < 0 ? read : keepCaptured(m_captured, std::move(text), read);
    });
}

ViStatus tAPIAttributeString::restoreCapturedValues(ViInt32 optionFlags) noexcept {
    return forCapturedInstances(m_captured.size(), [&](ViConstString name, std::size_t i) {
        // Unlike resetValue, this passes the caller's option flags on unchanged.
        return setValue(name, m_captured[i].c_str(), optionFlags);
    });
}

ViBoolean tAPIAttributeString::hasNoCapturedValues() const noexcept {
    return m_captured.empty() ? VI_TRUE : VI_FALSE;
}

} // namespace tarvexcommon
