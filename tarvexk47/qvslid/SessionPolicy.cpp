/*
 * Judges recorded sessions by whether their processes still live and who registered them; a
 * session that is not alive is stale before this process's own identity is even read.
 */
#include "qvslid/SessionPolicy.h"

namespace qvslid {

bool SessionPolicy::isSessionAlive(const SessionInfoFields& record,
                                   qverr_Status* status) const noexcept {
    // The driver registers its own sessions with both the same: asked once.
    return m_processChecker.isAlive(record.client(), status) &&
           (record.registrar() == record.client() ||
            m_processChecker.isAlive(record.registrar(), status));
}

bool SessionPolicy::isSessionStale(const SessionInfoFields& record,
                                   qverr_Status* status) const noexcept {
    if (!isSessionAlive(record, status))
        return true;
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    // With an error in the status, self is not compared and the record is not called stale.
    return status->code >= 0 && record.registrar() == self;
}

bool SessionPolicy::usageClassesConflict(std::uint32_t a, std::uint32_t b) const noexcept {
    return a == b || a == kUsageClassWholeDevice || b == kUsageClassWholeDevice;
}

} // namespace qvslid
