// The typed attribute objects: one class per engine value type, registered
// with the engine's typed add functions and read and written through its
// typed get and set functions.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "TarvexCommon/APIAttribute.h"
#include "TarvexCommon/configureHelpers.h"

namespace tarvexcommon {

/// Registration arguments after the callbacks, per value type.
struct NoRegistrationExtras {};
// Passed on to the engine's add functions for the integer types. An omitted extras argument means
// a null range table.
struct RangeTableExtras {
    IviRangeTablePtr rangeTable = nullptr;
};
// The members are handed to the engine in this order, range table first and precision second. Both
// have initialisers, so a caller may give just the table and leave the precision at 0.
struct Real64Extras {
    IviRangeTablePtr rangeTable = nullptr;
    ViInt32 comparePrecision = 0;
};

/// The engine functions of one value type. The macro's trailing arguments are
/// the type's registration arguments after the callbacks.
template <class T> struct APIAttributeTraits;

// Generates the static functions that let one class template serve several engine types, by
// pasting Suffix into the engine's function and callback names. The generated add chooses the
// repeated form when repCap is not null and the session-wide form otherwise. The trailing
// arguments are pasted directly after "write" with no comma between, so they must bring their own.
// They may name extras, because that is the parameter name inside the generated add.
#define TARVEX_ATTRIBUTE_TRAITS(T, Suffix, ExtrasType, extraFlags, ...)                            \
    template <> struct APIAttributeTraits<T> {                                                     \
        using Read = ReadAttr##Suffix##_CallbackPtr;                                               \
        using Write = WriteAttr##Suffix##_CallbackPtr;                                             \
        using Extras = ExtrasType;                                                                 \
        static constexpr IviAttrFlags kExtraFlags = extraFlags;                                    \
        static ViStatus get(ViSession vi, ViConstString channel, ViAttr id, ViInt32 options,       \
                            T* value) noexcept {                                                   \
            return Ivi_GetAttribute##Suffix(vi, channel, id, options, value);                      \
        }                                                                                          \
        static ViStatus set(ViSession vi, ViConstString channel, ViAttr id, ViInt32 options,       \
                            T value) noexcept {                                                    \
            return Ivi_SetAttribute##Suffix(vi, channel, id, options, value);                      \
        }                                                                                          \
        static ViStatus add(ViSession vi, ViConstString repCap, ViAttr id, ViConstString name,     \
                            T value, IviAttrFlags flags, Read read, Write write,                   \
                            [[maybe_unused]] const Extras& extras) noexcept {                      \
            if (repCap)                                                                            \
                return Ivi_AddRepeatedAttribute##Suffix(vi, repCap, id, name, value, flags, read,  \
                                                        write __VA_ARGS__);                        \
            return Ivi_AddAttribute##Suffix(vi, id, name, value, flags, read, write __VA_ARGS__);  \
        }                                                                                          \
    };

// The empty argument before extras.rangeTable supplies the leading comma: "write __VA_ARGS__"
// becomes "write , extras.rangeTable", while the first three types end the call at "write". The
// primary template is only declared, so a value class for a type not listed here does not compile.
// ViAddr attributes are the ones that get an additional flag, IVI_VAL_HIDDEN.
TARVEX_ATTRIBUTE_TRAITS(ViAddr, ViAddr, NoRegistrationExtras, IVI_VAL_HIDDEN)
TARVEX_ATTRIBUTE_TRAITS(ViBoolean, ViBoolean, NoRegistrationExtras, 0)
TARVEX_ATTRIBUTE_TRAITS(ViSession, ViSession, NoRegistrationExtras, 0)
TARVEX_ATTRIBUTE_TRAITS(ViInt32, ViInt32, RangeTableExtras, 0, , extras.rangeTable)
TARVEX_ATTRIBUTE_TRAITS(ViInt64, ViInt64, RangeTableExtras, 0, , extras.rangeTable)
TARVEX_ATTRIBUTE_TRAITS(ViReal64, ViReal64, Real64Extras, 0, , extras.rangeTable,
                        extras.comparePrecision)
#undef TARVEX_ATTRIBUTE_TRAITS

/// Attribute objects of one numeric, Boolean, session or address type.
template <class T> class iAPIAttributeGeneric : public iAPIAttributeTypeless {
public:
    using iAPIAttributeTypeless::iAPIAttributeTypeless;

    // Affects resets only; nothing is sent to the engine here. Once m_hasDefault is true,
    // resetWith writes this value, a forced resetIfSetByUser acts even on an attribute the user
    // never set, and the hook no longer runs ahead of the engine's reset. A default of 0 counts as
    // a default, because the flag and not the value decides.
    virtual void setDefaultValue(T value) noexcept {
        m_default = value;
        m_hasDefault = VI_TRUE;
    }
    /// The engine's typed get.
    virtual ViStatus getValue(ViConstString channelName, T* value,
                              ViInt32 optionFlags) noexcept = 0;
    /// The engine's typed set.
    virtual ViStatus setValue(ViConstString channelName, T value, ViInt32 optionFlags) noexcept = 0;
    // Stops at the first instance whose write fails; instances before it already hold the new
    // value. Each one is passed to ConfigureWrites::remember before its own write, so that its old
    // value can be put back.
    virtual ViStatus setValueOnAllInstances(T value, ViInt32 optionFlags) noexcept {
        return forEachInstance([&](ViConstString name) {
            ConfigureWrites::remember(m_vi, name, m_id);
            return setValue(name, value, optionFlags);
        });
    }

    // The lambda runs only when the object holds a default, and after the engine's reset, because
    // defaultFirst is left false. The added option keeps the write from marking the attribute as
    // set by the user, which would undo that part of the reset and make a later export capture the
    // default.
    ViStatus resetValue(ViConstString channelName, ViInt32 optionFlags) noexcept override {
        return resetWith(channelName, [&](ViConstString name) {
            return setValue(name, m_default, optionFlags | IVI_VAL_DONT_MARK_AS_SET_BY_USER);
        });
    }
    // Values and validity go together: were the values kept, the next capture would append behind
    // them and every position would shift.
    ViStatus discardExportedValue() noexcept override {
        m_captured.clear();
        return iAPIAttributeTypeless::discardExportedValue();
    }
    // Goes through captureWith, which empties m_captured before the first read and again if a read
    // fails. The vector therefore ends up complete or empty. A read that returns a positive status
    // still stores its value, and that status is passed on.
    ViStatus captureValues(ViInt32 optionFlags) noexcept override {
        return captureWith([&](ViConstString name) {
            T value{};
            const ViStatus read = getValue(name, &value, optionFlags);
            return read < 0 ? read : keepCaptured(m_captured, value, read);
        });
    }
    // The value at index i goes to instance i + 1: with 10, 20 and 30 captured, the second
    // instance gets 20. If the engine now names only two instances, the 30 is left unused;
    // instances beyond the captured count are not touched. The captured values stay, so the same
    // export can be restored again.
    ViStatus restoreCapturedValues(ViInt32 optionFlags) noexcept override {
        return forCapturedInstances(m_captured.size(), [&](ViConstString name, std::size_t i) {
            return setValue(name, m_captured[i], optionFlags);
        });
    }
    // Says nothing about validity: the vector is empty before any export as well as after
    // exporting an attribute the user never set. importValue checks m_exportValid first to tell
    // these apart.
    ViBoolean hasNoCapturedValues() const noexcept override {
        return m_captured.empty() ? VI_TRUE : VI_FALSE;
    }

protected:
    // Counts only while m_hasDefault is true; until then it is just the zero value of T and no
    // reset writes it.
    T m_default{};
    /// One value per instance in instance order, or one for the session.
    std::vector<T> m_captured;
};

/// The concrete value classes: registration through the engine's typed add
/// functions (repeated when the object names a repeated capability).
template <class T> class tAPIAttributeValue : public iAPIAttributeGeneric<T> {
public:
    using Traits = APIAttributeTraits<T>;
    using Read = typename Traits::Read;
    using Write = typename Traits::Write;
    using Extras = typename Traits::Extras;
    using iAPIAttributeGeneric<T>::iAPIAttributeGeneric;

    // The base class depends on T, so inherited members have to be reached through "this->"; a
    // plain m_vi would not be found when the template is compiled.
    ViStatus getValue(ViConstString channelName, T* value, ViInt32 optionFlags) noexcept override {
        return Traits::get(this->m_vi, channelName, this->m_id, optionFlags, value);
    }
    ViStatus setValue(ViConstString channelName, T value, ViInt32 optionFlags) noexcept override {
        return Traits::set(this->m_vi, channelName, this->m_id, optionFlags, value);
    }

    /// Stores the own default, then registers with it.
    virtual ViStatus addWithDefault(ViConstString name, T defaultValue, Read read, Write write,
                                    const Extras& extras = {}) noexcept {
        // The same value goes to two places: the object's copy is what resetValue writes, and the
        // registration hands it to the engine. A later setDefaultValue changes the object's copy
        // alone.
        this->setDefaultValue(defaultValue);
        return registerWith(name, defaultValue, read, write, extras);
    }
    /// Sets the reset hook, then registers with the default 0.
    virtual ViStatus add(ViConstString name, Read read, Write write, AttributeResetHook hook,
                         const Extras& extras = {}) noexcept {
        // The hook is stored even if the registration then fails. The zero passed to the engine
        // does not set m_hasDefault, so a reset writes no default from this object and leaves the
        // device side to the hook.
        this->setResetHook(hook);
        return registerWith(name, T{}, read, write, extras);
    }
    /// Registers with the default 0 and no write callback.
    virtual ViStatus addReadOnly(ViConstString name, Read read,
                                 const Extras& extras = {}) noexcept {
        // The null callback is the only difference from a writable registration; the flags still
        // come from getIviFlags unchanged.
        return registerWith(name, T{}, read, nullptr, extras);
    }

    // The base class is named explicitly because an unqualified call would recurse into this
    // override. For a ViInt32 attribute over "Channel" the result is 0x4420, as its extra flags
    // are 0.
    IviAttrFlags getIviFlags() const noexcept override {
        return iAPIAttributeGeneric<T>::getIviFlags() | Traits::kExtraFlags;
    }

private:
    // The common end of the three ways to register. m_repCapName, fixed at construction, decides
    // between a repeated and a session-wide attribute. getIviFlags is a virtual call, so an
    // override in a derived class also affects the registration.
    ViStatus registerWith(ViConstString name, T defaultValue, Read read, Write write,
                          const Extras& extras) noexcept {
        return Traits::add(this->m_vi, this->m_repCapName, this->m_id, name, defaultValue,
                           getIviFlags(), read, write, extras);
    }
};

using tAPIAttributeAddr = tAPIAttributeValue<ViAddr>;
using tAPIAttributeBool = tAPIAttributeValue<ViBoolean>;
using tAPIAttributeI32 = tAPIAttributeValue<ViInt32>;
using tAPIAttributeI64 = tAPIAttributeValue<ViInt64>;
using tAPIAttributeR64 = tAPIAttributeValue<ViReal64>;
using tAPIAttributeSession = tAPIAttributeValue<ViSession>;

/// String attributes: texts of any length, default and captured values owned.
class tAPIAttributeString : public iAPIAttributeTypeless {
public:
    using iAPIAttributeTypeless::iAPIAttributeTypeless;

    /// A null text stores an empty default; 0xBFFF003C (recorded) when the
    /// text cannot be stored.
    virtual ViStatus setDefaultValue(ViConstString text) noexcept;
    // Registers nothing when the default cannot be stored, and returns that status.
    virtual ViStatus addWithDefault(ViConstString name, ViConstString defaultValue,
                                    ReadAttrViString_CallbackPtr read,
                                    WriteAttrViString_CallbackPtr write) noexcept;
    virtual ViStatus add(ViConstString name, ReadAttrViString_CallbackPtr read,
                         WriteAttrViString_CallbackPtr write, AttributeResetHook hook) noexcept;
    virtual ViStatus addReadOnly(ViConstString name, ReadAttrViString_CallbackPtr read) noexcept;
    // With size 0 and a null buffer the engine's status carries the needed length, which readWhole
    // depends on. A positive status is therefore not necessarily a warning.
    virtual ViStatus getValue(ViConstString channelName, ViInt32 bufferSize, ViChar buffer[],
                              ViInt32 optionFlags) noexcept;
    virtual ViStatus setValue(ViConstString channelName, ViConstString text,
                              ViInt32 optionFlags) noexcept;
    virtual ViStatus setValueOnAllInstances(ViConstString text, ViInt32 optionFlags) noexcept;

    // Writes the stored default after the engine's reset and without the set-by-user mark, as the
    // numeric classes do.
    ViStatus resetValue(ViConstString channelName, ViInt32 optionFlags) noexcept override;
    ViStatus discardExportedValue() noexcept override;
    ViStatus captureValues(ViInt32 optionFlags) noexcept override;
    ViStatus restoreCapturedValues(ViInt32 optionFlags) noexcept override;
    ViBoolean hasNoCapturedValues() const noexcept override;

private:
    // A null repeated capability selects the session-wide add function.
    ViStatus registerWith(ViConstString name, ViConstString defaultValue,
                          ReadAttrViString_CallbackPtr read,
                          WriteAttrViString_CallbackPtr write) noexcept;
    /// The whole text of one instance.
    ViStatus readWhole(ViConstString channelName, ViInt32 optionFlags, std::string& text) noexcept;

    // An empty text can be a real default, so m_hasDefault and not the content tells whether a
    // reset writes it.
    std::string m_default;
    // Holds one text per instance in the engine's name order, or a single one for a session-wide
    // attribute. The strings are copies, so they outlive the buffers they were read into.
    std::vector<std::string> m_captured;
};

} // namespace tarvexcommon
