// Attribute reads and writes through a wrapper, with its error rule.
#pragma once

#include <string>

#include "miivi/iviwrapper/IviWrapperInterface.h"

namespace miivi {

/// Reads a string attribute of any length into value, under the session
/// lock: a size query, then the read into a buffer of that size. Engine
/// errors propagate as qverr::Exception after the lock is released.
void readStringAttribute(IviWrapperInterface& wrapper, ViConstString channelName, ViAttr attributeId,
                         ViInt32 optionFlags, std::string& value);

/// Sets a typed attribute (noThrow 0) and returns the engine's status. Defined
/// for void*, unsigned short (ViBoolean), int, long, double, unsigned int
/// (ViSession) and std::string.
template <class T>
ViStatus setAttribute(IviWrapperInterface& wrapper, ViConstString channelName, ViAttr attributeId,
                      ViInt32 optionFlags, const T& value);

template <>
ViStatus setAttribute<void*>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32, void* const&);
template <>
ViStatus setAttribute<unsigned short>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32,
                                      const unsigned short&);
template <>
ViStatus setAttribute<int>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32, const int&);
template <>
ViStatus setAttribute<long>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32, const long&);
template <>
ViStatus setAttribute<double>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32, const double&);
template <>
ViStatus setAttribute<unsigned int>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32,
                                    const unsigned int&);
template <>
ViStatus setAttribute<std::string>(IviWrapperInterface&, ViConstString, ViAttr, ViInt32,
                                   const std::string&);

} // namespace miivi
