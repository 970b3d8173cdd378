// The open-sessions document: the session-information records of a device as
// compact JSON, for applications (TarvexK47_GetOpenSessionsInformation).
//
// {"formatVersion":2,"oldestCompatibleFormatVersion":2,"sessions":[
//   {"resourceName":"PXI1Slot2","channels":["0","1"],"usesAllChannels":false,
//    "coexistenceBehavior":"respectAutoCloseBehavior","autoCloseBehavior":"never",
//    "tokens":[0,0,0,0],"priority":0,"processID":1234}]}
//
// Sessions opened under one parent session appear once, named after the
// parent resource and without "channels" and "usesAllChannels".
#pragma once

#include <cstdint>

#include "qvslid/SessionInfoView.h"

namespace qvslid {

class SessionInformationJSONEncoderInterface {
public:
    virtual ~SessionInformationJSONEncoderInterface() = default;
    virtual void encode(const SessionInfoView* first, const SessionInfoView* last, char* buffer,
                        std::uint64_t bufferSize, std::uint64_t* length,
                        qverr_Status* status) const noexcept = 0;
};

class SessionInformationJSONEncoder final : public SessionInformationJSONEncoderInterface {
public:
    /// Writes the document of the records [first, last) into buffer with its
    /// terminator; length receives its length without the terminator (also
    /// when the buffer is too short). bufferSize 0 only reports the length; a
    /// buffer shorter than length + 1 gets nothing and 0xBFFA0056. Records of
    /// different processes that name the same parent handle are different
    /// parents: entries merge on (client process, parent session).
    void encode(const SessionInfoView* first, const SessionInfoView* last, char* buffer,
                std::uint64_t bufferSize, std::uint64_t* length,
                qverr_Status* status) const noexcept override;
};

/// JSON texts of the behaviours; "" for values outside the enumeration.
const char* autoCloseBehaviorText(std::uint32_t value) noexcept;
const char* coexistenceBehaviorText(std::uint32_t value) noexcept;

} // namespace qvslid
