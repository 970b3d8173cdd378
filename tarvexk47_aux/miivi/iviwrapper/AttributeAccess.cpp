/*
 * Reads string attributes of unknown length and routes typed writes to the engine setter that fits
 * the value's C++ type. A read asks for the size, allocates, then fetches, all under one session
 * lock; a write is a single call without a lock of its own. Both pass noThrow 0, so a negative
 * engine status leaves as an exception and callers see only zero or positive results.
 */
#include "miivi/iviwrapper/AttributeAccess.h"

#include <type_traits>
#include <vector>

#include "miivi/iviwrapper/SessionLock.h"

namespace miivi {

// The specialisations below are written with built-in types but call setters named after Vi types.
// Where these differ, say ViInt64 as long long, the build stops here instead of pairing a type
// with the wrong setter.
static_assert(std::is_same_v<ViBoolean, unsigned short> && std::is_same_v<ViInt32, int> &&
              std::is_same_v<ViInt64, long> && std::is_same_v<ViSession, unsigned int>);

void readStringAttribute(IviWrapperInterface& wrapper, ViConstString channelName, ViAttr attributeId,
                         ViInt32 optionFlags, std::string& value) {
    // Held over both calls, so that the string cannot grow under another lock holder between size
    // query and read. An exception from either call still releases it.
    SessionLock lock(wrapper);
    const ViInt32 size =
        wrapper.getAttributeViString(channelName, attributeId, optionFlags, 0, nullptr, 0);
    // The size counts the terminating zero; the engine answers at least 1.
    std::vector<ViChar> buffer(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    // For "abc" the query answers 4: four bytes are passed here, and value receives three
    // characters.
    wrapper.getAttributeViString(channelName, attributeId, optionFlags,
                                 static_cast<ViInt32>(buffer.size()), buffer.data(), 0);
    // Ends the text inside the buffer even if the engine filled it completely; back() is valid
    // because the buffer has at least one byte.
    buffer.back() = '\0';
    // Assigned last: when an engine call throws, value keeps its former content.
    value.assign(buffer.data());
}

template <>
ViStatus setAttribute<void*>(IviWrapperInterface& wrapper, ViConstString channelName,
                             ViAttr attributeId, ViInt32 optionFlags, void* const& value) {
    return wrapper.setAttributeViAddr(channelName, attributeId, optionFlags, value, 0);
}

template <>
ViStatus setAttribute<unsigned short>(IviWrapperInterface& wrapper, ViConstString channelName,
                                      ViAttr attributeId, ViInt32 optionFlags,
                                      const unsigned short& value) {
    return wrapper.setAttributeViBoolean(channelName, attributeId, optionFlags, value, 0);
}

template <>
ViStatus setAttribute<int>(IviWrapperInterface& wrapper, ViConstString channelName,
                           ViAttr attributeId, ViInt32 optionFlags, const int& value) {
    return wrapper.setAttributeViInt32(channelName, attributeId, optionFlags, value, 0);
}

template <>
ViStatus setAttribute<long>(IviWrapperInterface& wrapper, ViConstString channelName,
                            ViAttr attributeId, ViInt32 optionFlags, const long& value) {
    return wrapper.setAttributeViInt64(channelName, attributeId, optionFlags, value, 0);
}

template <>
ViStatus setAttribute<double>(IviWrapperInterface& wrapper, ViConstString channelName,
                              ViAttr attributeId, ViInt32 optionFlags, const double& value) {
    return wrapper.setAttributeViReal64(channelName, attributeId, optionFlags, value, 0);
}

// ViSession is plain unsigned int, so an unsigned number passed here is set as a session, not as
// an integer.
template <>
ViStatus setAttribute<unsigned int>(IviWrapperInterface& wrapper, ViConstString channelName,
                                    ViAttr attributeId, ViInt32 optionFlags,
                                    const unsigned int& value) {
    return wrapper.setAttributeViSession(channelName, attributeId, optionFlags, value, 0);
}

template <>
ViStatus setAttribute<std::string>(IviWrapperInterface& wrapper, ViConstString channelName,
                                   ViAttr attributeId, ViInt32 optionFlags,
                                   const std::string& value) {
    return wrapper.setAttributeViString(channelName, attributeId, optionFlags, value.c_str(), 0);
}

} // namespace miivi
