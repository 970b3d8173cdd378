/*
 * Carries out the work on one engine attribute that does not depend on its value type: flag
 * changes, set-by-user queries, resets, and the export and import of values. The values themselves
 * are read and written by virtual methods that the typed classes supply. Operations over several
 * instances go through forEachInstance, which also covers the session-wide case with a null name.
 * Export and import are tied by m_exportValid: importValue does nothing until exportValue has
 * succeeded.
 */
#include "TarvexCommon/APIAttribute.h"

#include <cstring>

#include "TarvexCommon/configureHelpers.h"

namespace tarvexcommon {

namespace {

constexpr IviAttrFlags kNotUserWritable = IVI_VAL_NOT_WRITABLE | IVI_VAL_NOT_USER_WRITABLE;

} // namespace

iAPIAttributeTypeless::iAPIAttributeTypeless(ViSession vi, ViAttr id,
                                             ViConstString repCapName) noexcept
    : m_vi(vi), m_id(id), m_repCapName(repCapName) {}

ViAttr iAPIAttributeTypeless::getAttributeId() const noexcept {
    return m_id;
}

// The engine call sets the whole flag word, so the present flags are read first and merged with
// the mask; when that read fails nothing is written. Flags 0x4020 with mask 0x400 become 0x4420.
ViStatus iAPIAttributeTypeless::setAttributeFlags(IviAttrFlags mask) noexcept {
    StatusRule rule;
    IviAttrFlags flags = 0;
    if (rule.add(Ivi_GetAttributeFlags(m_vi, m_id, &flags)))
        rule.add(Ivi_SetAttributeFlags(m_vi, m_id, flags | mask));
    return rule.status();
}

ViStatus iAPIAttributeTypeless::clearAttributeFlags(IviAttrFlags mask) noexcept {
    StatusRule rule;
    IviAttrFlags flags = 0;
    if (rule.add(Ivi_GetAttributeFlags(m_vi, m_id, &flags)))
        rule.add(Ivi_SetAttributeFlags(m_vi, m_id, flags & ~mask));
    return rule.status();
}

ViBoolean iAPIAttributeTypeless::wasSetByUser(ViConstString channelName) noexcept {
    return Ivi_AttributeWasSetByUser(m_vi, channelName, m_id);
}

ViStatus iAPIAttributeTypeless::wasSetByUserOnAnyInstance(ViBoolean* out) noexcept {
    *out = VI_FALSE;
    // found is also the stop signal, so the walk ends at the first instance the user set and a
    // later unset one cannot overwrite the result.
    bool found = false;
    const ViStatus status = forEachInstance(
        [&](ViConstString name) {
            found = wasSetByUser(name) != VI_FALSE;
            return VI_SUCCESS;
        },
        &found);
    *out = found ? VI_TRUE : VI_FALSE;
    return status;
}

void iAPIAttributeTypeless::setResetHook(AttributeResetHook hook) noexcept {
    m_resetHook = hook;
}

ViStatus iAPIAttributeTypeless::resetValueOnAllInstances(ViInt32 optionFlags) noexcept {
    return forEachInstance([&](ViConstString name) { return resetValue(name, optionFlags); });
}

void iAPIAttributeTypeless::rememberAllInstances() noexcept {
    // The action returns success, so the walk ends at the last name or at an engine error, which
    // is dropped because this method returns no status.
    static_cast<void>(forEachInstance([&](ViConstString name) {
        ConfigureWrites::remember(m_vi, name, m_id);
        return VI_SUCCESS;
    }));
}

ViStatus iAPIAttributeTypeless::resetIfSetByUser(ViBoolean force) noexcept {
    IviAttrFlags flags = 0;
    const ViStatus flagStatus = Ivi_GetAttributeFlags(m_vi, m_id, &flags);
    // What the user cannot write is not the user's to reset: skipped quietly.
    if (flagStatus < 0 || (flags & kNotUserWritable))
        return flagStatus;
    StatusRule rule;
    rule.add(flagStatus);
    ViBoolean set = VI_FALSE;
    if (!rule.add(wasSetByUserOnAnyInstance(&set)))
        return rule.status();
    // Force alone does nothing for an object without a default of its own.
    if (set || (force && m_hasDefault))
        rule.add(resetValueOnAllInstances(0));
    return rule.status();
}

ViStatus iAPIAttributeTypeless::exportValue(ViInt32 optionFlags) noexcept {
    StatusRule rule;
    // Discarding first means that a failure below leaves the export invalid, and a later
    // importValue writes nothing.
    rule.add(discardExportedValue());
    ViBoolean set = VI_FALSE;
    if (!rule.add(wasSetByUserOnAnyInstance(&set)))
        return rule.status();
    if (set && !rule.add(captureValues(optionFlags)))
        return rule.status();
    // An attribute the user never set is exported as valid, without values.
    m_exportValid = VI_TRUE;
    return rule.status();
}

ViStatus iAPIAttributeTypeless::importValue(ViInt32 optionFlags, ViBoolean force) noexcept {
    if (!m_exportValid)
        return VI_SUCCESS;
    StatusRule rule;
    ViBoolean set = VI_FALSE;
    if (!rule.add(wasSetByUserOnAnyInstance(&set)))
        return rule.status();
    // If the attribute is set now but force is false, control falls through to
    // restoreCapturedValues, which has nothing to write, so the user's present value stays.
    if (hasNoCapturedValues()) {
        if (!set)
            return rule.status();
        // Set since the export, which saw it unset: back to the defaults.
        if (force) {
            rule.add(resetValueOnAllInstances(optionFlags));
            return rule.status();
        }
    }
    rule.add(restoreCapturedValues(optionFlags));
    return rule.status();
}

ViStatus iAPIAttributeTypeless::discardExportedValue() noexcept {
    m_exportValid = VI_FALSE;
    return VI_SUCCESS;
}

ViStatus iAPIAttributeTypeless::setPendingFlag() noexcept {
    m_pending = VI_TRUE;
    return VI_SUCCESS;
}

IviAttrFlags iAPIAttributeTypeless::getIviFlags() const noexcept {
    IviAttrFlags flags = kAttributeObjectFlags;
    // The comparison is exact: "Channel" gives 0x4420, while "P2PStreams" keeps 0x4020.
    if (m_repCapName && std::strcmp(m_repCapName, "Channel") == 0)
        flags |= IVI_VAL_MULTI_CHANNEL;
    return flags;
}

} // namespace tarvexcommon
