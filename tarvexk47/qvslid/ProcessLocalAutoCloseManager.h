// Automatic close within this process. Sessions of this process are closed by
// calling the close function on the caller's thread, whatever their mode; a
// session watched by no one here belongs to another process, whose watcher
// does not exist in this form, so a request to close it goes unanswered and
// fails at once with the time-out of an unanswered request (-52007).
#pragma once

#include <mutex>
#include <vector>

#include "qvslid/AutoCloseManager.h"

namespace qvslid {

class ProcessLocalAutoCloseManager final : public AutoCloseManagerInterface {
public:
    void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept override;
    /// Remembers the key (once); -52000 when it cannot.
    void startWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    /// Forgets the key.
    void stopWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    /// Mode other than 2: closeDirect. Mode 2: closeDirect when the key is
    /// watched here (and forgets it), else -52007.
    void close(const AutoCloseKey& key, std::uint32_t mode, qverr_Status* status) noexcept override;
    void closeDirect(const AutoCloseKey& key) noexcept override;
    /// Nothing: no objects exist in this form.
    void reclaim(const AutoCloseKey&) noexcept override {}
    void reclaimEnded() noexcept override {}

    bool isWatching(const AutoCloseKey& key) const noexcept;

private:
    bool checkCloseFunction(qverr_Status* status) const noexcept;

    mutable std::mutex m_mutex;
    CloseFunction m_closeFunction = nullptr;
    std::vector<AutoCloseKey> m_watched;
};

} // namespace qvslid
