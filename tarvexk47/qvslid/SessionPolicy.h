// The rules the session-information manager applies to recorded sessions:
// whether a record's processes still live, whether a record is left over,
// and whether two usage classes can conflict.
#pragma once

#include <cstdint>

#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionInfoView.h"

namespace qvslid {

class SessionPolicyInterface {
public:
    virtual ~SessionPolicyInterface() = default;
    virtual bool isSessionAlive(const SessionInfoFields& record, qverr_Status* status) const noexcept = 0;
    virtual bool isSessionStale(const SessionInfoFields& record, qverr_Status* status) const noexcept = 0;
    virtual bool usageClassesConflict(std::uint32_t a, std::uint32_t b) const noexcept = 0;
};

class SessionPolicy final : public SessionPolicyInterface {
public:
    explicit SessionPolicy(const ProcessCheckerInterface& processChecker) noexcept
        : m_processChecker(processChecker) {}

    /// Both the client and the registering process are alive.
    bool isSessionAlive(const SessionInfoFields& record, qverr_Status* status) const noexcept override;
    /// Not alive, or written by the calling process: at the start and end of
    /// the manager, such a record belongs to no session of this process.
    bool isSessionStale(const SessionInfoFields& record, qverr_Status* status) const noexcept override;
    /// Equal classes, or either is the whole-device class 2.
    bool usageClassesConflict(std::uint32_t a, std::uint32_t b) const noexcept override;

private:
    const ProcessCheckerInterface& m_processChecker;
};

} // namespace qvslid
