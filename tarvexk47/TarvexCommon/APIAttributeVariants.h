// Attribute objects that export and reset differently from their value class.
#pragma once

#include "TarvexCommon/APIAttributeValues.h"

namespace tarvexcommon {

/// An attribute whose value matters even when the user never set it (the
/// driver sets it itself): its values are captured at every export, and an
/// import writes them back without marking the attribute as set by the user.
template <class Base> class tAPIAttributeAuthFlag : public Base {
public:
    using Base::Base;

    ViStatus exportValue(ViInt32 optionFlags) noexcept override {
        if (this->wasSetByUser(nullptr)) {
            const ViStatus status = Base::exportValue(optionFlags);
            if (status >= 0)
                m_exportOptionFlags = 0;
            return status;
        }
        // Held outside the export proper: the export stays not valid.
        const ViStatus status = this->captureValues(optionFlags);
        if (status >= 0)
            m_exportOptionFlags = IVI_VAL_DONT_MARK_AS_SET_BY_USER;
        return status;
    }

    ViStatus importValue(ViInt32 optionFlags, ViBoolean force) noexcept override {
        if (m_exportOptionFlags == 0)
            return Base::importValue(optionFlags, force);
        StatusRule rule;
        ViBoolean set = VI_FALSE;
        if (!rule.add(this->wasSetByUserOnAnyInstance(&set)) || (set && !force))
            return rule.status();
        if (rule.add(Ivi_InvalidateAttribute(this->m_vi, IVI_ALL_CHANNELS, this->m_id)))
            rule.add(this->restoreCapturedValues(optionFlags | IVI_VAL_DONT_MARK_AS_SET_BY_USER));
        return rule.status();
    }

    ViStatus discardExportedValue() noexcept override {
        m_exportOptionFlags = 0;
        return Base::discardExportedValue();
    }

private:
    /// 0 after construction and discards; after an export 0 when the user
    /// had set the attribute, else 4.
    ViInt32 m_exportOptionFlags = 0;
};

/// An attribute spread over other attributes: nothing of its own to export,
/// and every reset of all attributes resets it in the engine.
class tAPIAttributeComposite : public tAPIAttributeR64 {
public:
    using tAPIAttributeR64::tAPIAttributeR64;

    ViStatus exportValue(ViInt32) noexcept override { return VI_SUCCESS; }
    ViStatus importValue(ViInt32, ViBoolean) noexcept override { return VI_SUCCESS; }
    ViStatus resetIfSetByUser(ViBoolean) noexcept override {
        return Ivi_ResetAttribute(m_vi, nullptr, m_id);
    }
    /// The default is spread first: the attributes it writes may refuse it,
    /// and a refused reset then leaves the set-by-user mark as it was.
    ViStatus resetValue(ViConstString channelName, ViInt32 optionFlags) noexcept override {
        return resetWith(
            channelName,
            [&](ViConstString name) {
                return setValue(name, m_default, optionFlags | IVI_VAL_DONT_MARK_AS_SET_BY_USER);
            },
            true);
    }
};

} // namespace tarvexcommon
