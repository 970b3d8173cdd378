// The value types of the typed attributes.
#pragma once

#include <string>

#include "ajelch/qvajelTypes.h"
#include "qvsdo/ScopeTypes.h"

/// Calls X(type) for each of the 34 attribute value types.
#define QV_ATTRIBUTE_VALUE_TYPES(X)                                                                \
    X(bool)                                                                                        \
    X(int)                                                                                         \
    X(unsigned int)                                                                                \
    X(long)                                                                                        \
    X(unsigned long)                                                                               \
    X(double)                                                                                      \
    X(std::string)                                                                                 \
    X(qvsdo::AcquisitionStatus)                                                                    \
    X(qvsdo::AcquisitionType)                                                                      \
    X(qvsdo::CableSenseMode)                                                                       \
    X(qvsdo::CalSignal)                                                                            \
    X(qvsdo::ChannelTerminalConfiguration)                                                         \
    X(qvsdo::FetchDataType)                                                                        \
    X(qvsdo::FetchRecordMode)                                                                      \
    X(qvsdo::FetchRelativeTo)                                                                      \
    X(qvsdo::GlitchCondition)                                                                      \
    X(qvsdo::GlitchPolarity)                                                                       \
    X(qvsdo::RisMethod)                                                                            \
    X(qvsdo::RuntPolarity)                                                                         \
    X(qvsdo::RuntTimeCondition)                                                                    \
    X(qvsdo::SampleMode)                                                                           \
    X(qvsdo::TriggerCoupling)                                                                      \
    X(qvsdo::TriggerModifier)                                                                      \
    X(qvsdo::TriggerSlope)                                                                         \
    X(qvsdo::TriggerType)                                                                          \
    X(qvsdo::TriggerWindowMode)                                                                    \
    X(qvsdo::TvTriggerEvent)                                                                       \
    X(qvsdo::TvTriggerPolarity)                                                                    \
    X(qvsdo::TvTriggerSignalFormat)                                                                \
    X(qvsdo::VerticalCoupling)                                                                     \
    X(qvsdo::WidthCondition)                                                                       \
    X(qvsdo::WidthPolarity)                                                                        \
    X(qvajel_Edge)                                                                                 \
    X(qvajel_TriggerType)
