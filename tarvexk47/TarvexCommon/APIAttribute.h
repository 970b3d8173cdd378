// One object per IVI attribute the plug-in registers: it adds the attribute to
// the engine with the callbacks its creator hands over, carries the
// attribute's own default and reset hook, resets it on one instance or all of
// them, and keeps the values that an export of attribute values captured.
//
// Every operation follows the plug-in's status rule: a negative status (of the
// engine, a hook or an inner operation) ends it at once and is returned,
// otherwise the first non-zero status it met, else 0.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/driverErrors.h"

namespace tarvexcommon {

/// Reset hook of an attribute: (session, channel name, attribute id).
using AttributeResetHook = ViStatus (*)(ViSession vi, ViConstString channelName, ViAttr id);

/// Attribute flags every attribute object registers with: never cached, and
/// served by its callbacks only.
inline constexpr IviAttrFlags kAttributeObjectFlags =
    IVI_VAL_CALLBACK_ATTRIBUTE | IVI_VAL_NEVER_CACHE;

class iAPIAttribute {
public:
    virtual ~iAPIAttribute() = default;
};

class iAPIAttributeTypeless : public iAPIAttribute {
public:
    /// repCapName: null for a session-wide attribute, else the repeated
    /// capability ("Channel", "P2PStreams"); the text is neither copied nor freed.
    iAPIAttributeTypeless(ViSession vi, ViAttr id, ViConstString repCapName) noexcept;
    iAPIAttributeTypeless(const iAPIAttributeTypeless&) = delete;
    iAPIAttributeTypeless& operator=(const iAPIAttributeTypeless&) = delete;
    ~iAPIAttributeTypeless() override = default;

    virtual ViAttr getAttributeId() const noexcept;
    /// Without repeated capability: one value for the session.
    bool isSessionWide() const noexcept { return !repeated(); }
    /// Hands every instance to ConfigureWrites::remember, so that a refused
    /// change of all of them puts each back.
    void rememberAllInstances() noexcept;
    /// Engine flags OR mask.
    virtual ViStatus setAttributeFlags(IviAttrFlags mask) noexcept;
    /// Engine flags AND NOT mask.
    virtual ViStatus clearAttributeFlags(IviAttrFlags mask) noexcept;
    virtual ViBoolean wasSetByUser(ViConstString channelName) noexcept;
    /// *out: set by the user on the session, or on any instance.
    virtual ViStatus wasSetByUserOnAnyInstance(ViBoolean* out) noexcept;
    virtual void setResetHook(AttributeResetHook hook) noexcept;
    /// Engine reset, then the own default (written without the set-by-user
    /// mark), then the hook; 0xBFFA000D for an attribute the user cannot write.
    /// Where judgesNameFirst, the hook comes first instead.
    virtual ViStatus resetValue(ViConstString channelName, ViInt32 optionFlags) noexcept = 0;
    /// Whether a reset with CHANNELNAME is judged by the hook before
    /// anything changes: the engine resets a session-wide attribute
    /// whatever name it is given, and only the hook (the attribute's own
    /// reset on the device) may refuse a name. When the attribute writes no
    /// default of its own, nothing orders the hook after the engine's reset:
    /// it runs first, and a name it refuses leaves the value and the
    /// set-by-user mark as they were.
    bool judgesNameFirst(ViConstString channelName) const noexcept {
        return !repeated() && m_resetHook && !m_hasDefault && channelName && *channelName;
    }
    virtual ViStatus resetValueOnAllInstances(ViInt32 optionFlags) noexcept;
    /// Resets on all instances when the user set the attribute, or when force
    /// is true and the object holds a default; skips attributes the user
    /// cannot write.
    virtual ViStatus resetIfSetByUser(ViBoolean force) noexcept;
    /// Captures the values when the user set the attribute; the export is
    /// valid afterwards (without values for an attribute never set).
    virtual ViStatus exportValue(ViInt32 optionFlags) noexcept;
    /// Writes a valid export back (or resets, see the source); the export
    /// stays valid.
    virtual ViStatus importValue(ViInt32 optionFlags, ViBoolean force) noexcept;
    virtual ViStatus discardExportedValue() noexcept;
    /// A mark that nothing here reads.
    virtual ViStatus setPendingFlag() noexcept;
    virtual ViStatus captureValues(ViInt32 optionFlags) noexcept = 0;
    /// Captured values go back to the instances by position.
    virtual ViStatus restoreCapturedValues(ViInt32 optionFlags) noexcept = 0;
    virtual ViBoolean hasNoCapturedValues() const noexcept = 0;
    /// Flags for the registration: 0x4020, plus 0x400 over "Channel".
    virtual IviAttrFlags getIviFlags() const noexcept;

protected:
    /// Runs action(name) once with a null name for a session-wide attribute,
    /// else for every instance name the engine gives (until *stop turns
    /// true), under the status rule.
    template <class Action>
    ViStatus forEachInstance(Action&& action, const bool* stop = nullptr) noexcept;

    /// action(name, i) for the instances 1 to count by position, until the
    /// engine runs out of names; once with a null name and 0 for a
    /// session-wide attribute; nothing for count 0.
    template <class Action>
    ViStatus forCapturedInstances(std::size_t count, Action&& action) noexcept;

    /// The steps of captureValues around the type's own read of one
    /// instance: the earlier capture is discarded first, and again on failure.
    template <class CaptureOne> ViStatus captureWith(CaptureOne&& captureOne) noexcept {
        StatusRule rule;
        rule.add(discardExportedValue());
        if (!rule.add(forEachInstance(captureOne)))
            discardExportedValue();
        return rule.status();
    }
    /// Appends a captured value; a failed allocation is recorded and returned,
    /// else the read's status.
    template <class V, class T>
    ViStatus keepCaptured(std::vector<V>& captured, T&& value, ViStatus read) noexcept {
        try {
            captured.push_back(std::forward<T>(value));
        } catch (...) {
            return recordError(m_vi, currentExceptionStatus());
        }
        return read;
    }

    /// The steps of resetValue around the type's own write of the default
    /// (DEFAULTFIRST: before the engine's reset).
    template <class WriteDefault>
    ViStatus resetWith(ViConstString channelName, WriteDefault&& writeDefault,
                       bool defaultFirst = false) noexcept;

    bool repeated() const noexcept { return m_repCapName != nullptr; }

    ViSession m_vi;
    ViAttr m_id;
    ViConstString m_repCapName;
    AttributeResetHook m_resetHook = nullptr;
    ViBoolean m_hasDefault = VI_FALSE;
    ViBoolean m_exportValid = VI_FALSE;
    ViBoolean m_pending = VI_FALSE;
};

template <class Action>
ViStatus iAPIAttributeTypeless::forEachInstance(Action&& action, const bool* stop) noexcept {
    if (!repeated())
        return action(static_cast<ViConstString>(nullptr));
    StatusRule rule;
    for (ViInt32 n = 1;; ++n) {
        ViConstString name = nullptr;
        if (!rule.add(Ivi_GetNthRepCapName(m_vi, m_repCapName, n, &name)) || !name)
            break;
        if (!rule.add(action(name)) || (stop && *stop))
            break;
    }
    return rule.status();
}

template <class Action>
ViStatus iAPIAttributeTypeless::forCapturedInstances(std::size_t count, Action&& action) noexcept {
    if (count == 0)
        return VI_SUCCESS;
    if (!repeated())
        return action(static_cast<ViConstString>(nullptr), std::size_t{0});
    StatusRule rule;
    for (std::size_t i = 0; i < count; ++i) {
        ViConstString name = nullptr;
        if (!rule.add(
                Ivi_GetNthRepCapName(m_vi, m_repCapName, static_cast<ViInt32>(i + 1), &name)) ||
            !name)
            break;
        if (!rule.add(action(name, i)))
            break;
    }
    return rule.status();
}

template <class WriteDefault>
ViStatus iAPIAttributeTypeless::resetWith(ViConstString channelName, WriteDefault&& writeDefault,
                                          bool defaultFirst) noexcept {
    StatusRule rule;
    IviAttrFlags flags = 0;
    if (!rule.add(Ivi_GetAttributeFlags(m_vi, m_id, &flags)))
        return rule.status();
    if (flags & (IVI_VAL_NOT_WRITABLE | IVI_VAL_NOT_USER_WRITABLE))
        return recordError(m_vi, IVI_ERROR_ATTR_NOT_WRITABLE);
    const bool hookFirst = judgesNameFirst(channelName);
    if (hookFirst && !rule.add(m_resetHook(m_vi, channelName, m_id)))
        return rule.status();
    if (defaultFirst && m_hasDefault && !rule.add(writeDefault(channelName)))
        return rule.status();
    if (!rule.add(Ivi_ResetAttribute(m_vi, channelName, m_id)))
        return rule.status();
    if (!defaultFirst && m_hasDefault && !rule.add(writeDefault(channelName)))
        return rule.status();
    if (m_resetHook && !hookFirst)
        rule.add(m_resetHook(m_vi, channelName, m_id));
    return rule.status();
}

} // namespace tarvexcommon
