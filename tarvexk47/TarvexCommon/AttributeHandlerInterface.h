// What the IVI attribute callbacks and the reads with options ask of a
// session's attribute handler (the device bridge): typed sets and gets, reads
// of another view of a value (options above 0, such as the desired value) and
// the reset of one attribute; then what the session object asks of it: the
// device session's open, close and state changes, and the fetch. Every
// operation returns an IVI status and has stored the text of an error or
// warning with the engine already.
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
    /// The desired value (the read with options 1) without storing a text
    /// with the engine: a refusal is a negative result only, a warning 0. A
    /// configuration call keeps the values it writes this way, and a value it
    /// cannot keep is no error of the call.
    virtual ViStatus peekDesired(ViConstString channel, ViAttr id, ViInt32* value) = 0;
    virtual ViStatus peekDesired(ViConstString channel, ViAttr id, ViInt64* value) = 0;
    virtual ViStatus peekDesired(ViConstString channel, ViAttr id, ViReal64* value) = 0;
    virtual ViStatus peekDesired(ViConstString channel, ViAttr id, ViBoolean* value) = 0;

    virtual ~AttributeHandlerInterface() = default;

    /// Keeps the session and the three names, then opens the device session
    /// without download.
    virtual ViStatus open(ViSession vi, ViConstString resourceName,
                          ViConstString deviceResourceName, ViConstString driverDeviceName,
                          ViConstString bitfilePath) = 0;
    virtual ViStatus abort() = 0;
    /// Close and open again (the bitfile path of attribute 1150375), then
    /// release every route.
    virtual ViStatus reopen() = 0;
    /// Close and open again with download.
    virtual ViStatus reopenWithDownload() = 0;
    /// Closes the device session; nothing without one.
    virtual ViStatus close() = 0;
    virtual ViStatus commit() = 0;
    virtual ViStatus uncommit() = 0;
    virtual ViStatus initiate() = 0;
    virtual ViStatus acquisitionStatus(ViInt32* status) = 0;
    virtual ViStatus getSessionState(ViInt32* state) = 0;
    virtual ViStatus sendSoftwareTriggerEdge(ViInt32 which) = 0;
    virtual ViStatus writeCableSenseSignalEnable(ViBoolean enable) = 0;
    virtual ViStatus getStartTimestampInformation(ViUInt32* fractionLow, ViUInt32* fractionHigh,
                                                  ViUInt32* secondsLow, ViUInt32* secondsHigh,
                                                  ViReal64* deviceTime) = 0;
    virtual ViStatus getAttributeWithOptionsViSession(ViConstString channel, ViAttr id,
                                                      ViInt32 options, ViSession* value) = 0;
    /// Fetches every waveform of the channels of the list for the records the
    /// device has ready: dataPointers and infoRecords (64 bytes per waveform)
    /// list them record by record, the channels of a record in list order.
    virtual ViStatus fetch(ViConstString channelList, ViInt32 sampleCount, ViInt32 fetchValue,
                           void* const dataPointers[], void* infoRecords,
                           ViReal64 timeoutSeconds) = 0;
};

} // namespace tarvexcommon
