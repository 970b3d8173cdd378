// What the IVI attribute callbacks and the reads with options ask of a
// session's attribute handler (the device bridge): typed sets and gets, reads
// of another view of a value (options above 0, such as the desired value) and
// the reset of one attribute. Every operation returns an IVI status and has
// stored the text of an error or warning with the engine already.
#pragma once

#include "IviEngine.h"

namespace tarvexcommon {

/// Hands a string value to the engine (Ivi_SetValInStringCallback's shape).
using StringStoreCallback = ViStatus (*)(ViSession vi, ViAttr attributeId, ViConstString value);

class AttributeHandlerInterface {
public:
    virtual ViStatus setAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean value) = 0;
    virtual ViStatus getAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) = 0;
    virtual ViStatus setAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) = 0;
    virtual ViStatus getAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) = 0;
    virtual ViStatus setAttributeViInt64(ViConstString channel, ViAttr id, ViInt64 value) = 0;
    virtual ViStatus getAttributeViInt64(ViConstString channel, ViAttr id, ViInt64* value) = 0;
    virtual ViStatus setAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) = 0;
    virtual ViStatus getAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) = 0;
    virtual ViStatus setAttributeViString(ViConstString channel, ViAttr id,
                                          ViConstString value) = 0;
    /// Delivers the text through store.
    virtual ViStatus getAttributeViString(ViConstString channel, ViAttr id,
                                          StringStoreCallback store) = 0;
    virtual ViStatus getAttributeViSession(ViConstString channel, ViAttr id, ViSession* value) = 0;
    virtual ViStatus resetAttribute(ViConstString channel, ViAttr id) = 0;
    virtual ViStatus getAttributeWithOptionsViInt32(ViConstString channel, ViAttr id,
                                                    ViInt32 options, ViInt32* value) = 0;
    virtual ViStatus getAttributeWithOptionsViInt64(ViConstString channel, ViAttr id,
                                                    ViInt32 options, ViInt64* value) = 0;
    virtual ViStatus getAttributeWithOptionsViReal64(ViConstString channel, ViAttr id,
                                                     ViInt32 options, ViReal64* value) = 0;
    /// Answers the size the value needs (terminator included) when the buffer
    /// is too small; store, when given, receives the text.
    virtual ViStatus getAttributeWithOptionsViString(ViConstString channel, ViAttr id,
                                                     ViInt32 options, ViInt32 bufferSize,
                                                     ViChar buffer[],
                                                     StringStoreCallback store) = 0;
    virtual ViStatus getAttributeWithOptionsViBoolean(ViConstString channel, ViAttr id,
                                                      ViInt32 options, ViBoolean* value) = 0;

    virtual ~AttributeHandlerInterface() = default;
};

} // namespace tarvexcommon
