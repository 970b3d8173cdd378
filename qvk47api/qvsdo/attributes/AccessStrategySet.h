// The shared read and write strategies of one scope session's attributes.
#pragma once

#include <cstdint>
#include <string>

#include "ajelch/qvajelTypes.h"
#include "amiss/SmartStateStrategies.h"
#include "atat/Strategies.h"
#include "qvsdo/FetchGetter.h"
#include "qvsdo/ScopeTypes.h"
#include "support/errorCodes.h"

/// Calls X(Name, Type) for every value type with a state-aware getter and setter.
#define QVSDO_STATE_STRATEGY_TYPES(X)                                                              \
    X(Double, double)                                                                              \
    X(Int, int)                                                                                    \
    X(UInt, unsigned int)                                                                          \
    X(Long, long)                                                                                  \
    X(ULong, unsigned long)                                                                        \
    X(Bool, bool)                                                                                  \
    X(String, std::string)                                                                         \
    X(VoidPtr, void*)                                                                              \
    X(CalSignal, qvsdo::CalSignal)                                                                 \
    X(SampleMode, qvsdo::SampleMode)                                                               \
    X(AcquisitionType, qvsdo::AcquisitionType)                                                     \
    X(TvTriggerPolarity, qvsdo::TvTriggerPolarity)                                                 \
    X(TvTriggerSignalFormat, qvsdo::TvTriggerSignalFormat)                                         \
    X(TvTriggerEvent, qvsdo::TvTriggerEvent)                                                       \
    X(GlitchCondition, qvsdo::GlitchCondition)                                                     \
    X(GlitchPolarity, qvsdo::GlitchPolarity)                                                       \
    X(WidthCondition, qvsdo::WidthCondition)                                                       \
    X(WidthPolarity, qvsdo::WidthPolarity)                                                         \
    X(RuntPolarity, qvsdo::RuntPolarity)                                                           \
    X(RuntTimeCondition, qvsdo::RuntTimeCondition)                                                 \
    X(TriggerModifier, qvsdo::TriggerModifier)                                                     \
    X(TriggerWindowMode, qvsdo::TriggerWindowMode)                                                 \
    X(TriggerCoupling, qvsdo::TriggerCoupling)                                                     \
    X(TriggerSlope, qvsdo::TriggerSlope)                                                           \
    X(TriggerType, qvsdo::TriggerType)                                                             \
    X(ChannelTerminalConfiguration, qvsdo::ChannelTerminalConfiguration)                           \
    X(VerticalCoupling, qvsdo::VerticalCoupling)                                                   \
    X(RisMethod, qvsdo::RisMethod)                                                                 \
    X(CableSenseMode, qvsdo::CableSenseMode)                                                       \
    X(AjelTriggerType, qvajel_TriggerType)                                                         \
    X(AjelEdge, qvajel_Edge)

/// Calls X(Name, Type) for every value type with a not-settable setter.
#define QVSDO_NOT_SETTABLE_TYPES(X)                                                                \
    X(Bool, bool)                                                                                  \
    X(Double, double)                                                                              \
    X(Int, int)                                                                                    \
    X(UInt, unsigned int)                                                                          \
    X(Long, long)                                                                                  \
    X(ULong, unsigned long)                                                                        \
    X(String, std::string)                                                                         \
    X(VoidPtr, void*)                                                                              \
    X(SampleMode, qvsdo::SampleMode)                                                               \
    X(AjelTriggerType, qvajel_TriggerType)

namespace qvsdo {

/// Built once per session and handed, not owned, to every attribute group. All
/// getters and setters are bound to the session's state machine; the fetch
/// getters to its state delegate. Must outlive every attribute built with it.
class AccessStrategySet {
public:
    // Both codes are only defaults of the constructor: the busy code goes to each state-aware
    // setter, the read-only code to each not-settable one, so within one set the code does not
    // vary with the value type.
    static constexpr int32_t kBusyCode = qverr::kErrorBusy;
    static constexpr int32_t kReadOnlyCode = qverr::kErrorAttributeReadOnly;

    // Both codes are plain int32_t, so a caller who wants another read-only code must pass the
    // busy code first, and swapping the two still compiles. The state-aware getters receive the
    // machine alone; the fetch getters receive fetchVerify and not the machine.
    AccessStrategySet(amiss::SmartSessionStateTransition* machine,
                      FetchVerifyInterface* fetchVerify, int32_t busyCode = kBusyCode,
                      int32_t readOnlyCode = kReadOnlyCode);
    // The accessors hand out addresses of this object's own members, so a copy would hold a second
    // set at other addresses. Deleting the copy also leaves no implicit move, which keeps the
    // object where it was built.
    AccessStrategySet(const AccessStrategySet&) = delete;
    AccessStrategySet& operator=(const AccessStrategySet&) = delete;

    // Picked by value type by the attribute classes.
    template <class T> amiss::SmartStateGetter<T>* getter();
    // Declared without a general body: only the specialisations at the end of the header exist. A
    // T outside the list, such as float, compiles here and fails at link time. T must match
    // exactly, as int and long are distinct types even where they have the same width.
    template <class T> amiss::SmartStateSetter<T>* setter();
    // Covers fewer types than setter(): CableSenseMode, for instance, has a state-aware setter but
    // no not-settable one, so a not-settable attribute of that type first needs a new row in the
    // second list.
    template <class T> atat::NotSettable<T>* notSettable();
    // Defined for int and long only. Both types also have a plain getter(), which is a different
    // object built on the state machine, so the choice between the two decides what a read is
    // bound to.
    template <class T> FetchGetter<T>* fetchGetter();

// Name is separate from Type because a type such as std::string or void* cannot be pasted into an
// identifier: the row (String, std::string) becomes getterString(), returning the address of
// getterString_.
#define QVSDO_STATE_ACCESSORS(Name, Type)                                                          \
    amiss::SmartStateGetter<Type>* getter##Name() { return &getter##Name##_; }                     \
    amiss::SmartStateSetter<Type>* setter##Name() { return &setter##Name##_; }
    // These bodies name members declared further down, which is legal because in-class bodies are
    // compiled as if the class were complete.
    QVSDO_STATE_STRATEGY_TYPES(QVSDO_STATE_ACCESSORS)
#undef QVSDO_STATE_ACCESSORS

#define QVSDO_NOT_SETTABLE_ACCESSOR(Name, Type)                                                    \
    atat::NotSettable<Type>* notSettable##Name() { return &notSettable##Name##_; }
    QVSDO_NOT_SETTABLE_TYPES(QVSDO_NOT_SETTABLE_ACCESSOR)
#undef QVSDO_NOT_SETTABLE_ACCESSOR

    FetchGetter<int>* fetchGetterInt() { return &fetchGetterInt_; }
    FetchGetter<long>* fetchGetterLong() { return &fetchGetterLong_; }

private:
// The strategies are held by value, so a pointer from an accessor is valid only as long as this
// set lives. The same list drives the constructor's initialisers, so a new row adds the member and
// its construction together.
#define QVSDO_STATE_MEMBERS(Name, Type)                                                            \
    amiss::SmartStateGetter<Type> getter##Name##_;                                                 \
    amiss::SmartStateSetter<Type> setter##Name##_;
    QVSDO_STATE_STRATEGY_TYPES(QVSDO_STATE_MEMBERS)
#undef QVSDO_STATE_MEMBERS

#define QVSDO_NOT_SETTABLE_MEMBER(Name, Type) atat::NotSettable<Type> notSettable##Name##_;
    QVSDO_NOT_SETTABLE_TYPES(QVSDO_NOT_SETTABLE_MEMBER)
#undef QVSDO_NOT_SETTABLE_MEMBER

    FetchGetter<int> fetchGetterInt_;
    // The fetch types are in no list: a third one needs its member, initialiser, accessor and
    // specialisation written by hand.
    FetchGetter<long> fetchGetterLong_;
};

// Inline is needed because a full specialisation counts as an ordinary function: without it, each
// source file including this header would define it again and linking would fail. The
// specialisations must also come before any use that would instantiate the template.
#define QVSDO_STATE_PICKERS(Name, Type)                                                            \
    template <> inline amiss::SmartStateGetter<Type>* AccessStrategySet::getter<Type>() {         \
        return getter##Name();                                                                     \
    }                                                                                              \
    template <> inline amiss::SmartStateSetter<Type>* AccessStrategySet::setter<Type>() {         \
        return setter##Name();                                                                     \
    }
// A type may appear only once in a list: a second row with the same type, even under another name
// or through an alias, would define the same specialisation twice and not compile. The row (Bool,
// bool) makes the bool form of getter() return getterBool().
QVSDO_STATE_STRATEGY_TYPES(QVSDO_STATE_PICKERS)
#undef QVSDO_STATE_PICKERS

#define QVSDO_NOT_SETTABLE_PICKER(Name, Type)                                                      \
    template <> inline atat::NotSettable<Type>* AccessStrategySet::notSettable<Type>() {          \
        return notSettable##Name();                                                                \
    }
QVSDO_NOT_SETTABLE_TYPES(QVSDO_NOT_SETTABLE_PICKER)
#undef QVSDO_NOT_SETTABLE_PICKER

template <> inline FetchGetter<int>* AccessStrategySet::fetchGetter<int>() { return fetchGetterInt(); }
template <> inline FetchGetter<long>* AccessStrategySet::fetchGetter<long>() {
    return fetchGetterLong();
}

} // namespace qvsdo
