/*
 * Keeps one close function and a list of watched keys behind a single mutex, and closes sessions
 * by calling that function. Only a request with mode kAutoCloseFromAnyProcess consults the list;
 * the others go straight to closeDirect. The function has to be set first, since startWatcher and
 * stopWatcher raise an error without it.
 */
#include "qvslid/ProcessLocalAutoCloseManager.h"

#include <algorithm>

#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

void ProcessLocalAutoCloseManager::setCloseFunction(CloseFunction function,
                                                    qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_closeFunction = function;
}

// Reads m_closeFunction without locking, so the caller must already hold m_mutex, as startWatcher
// and stopWatcher do.
bool ProcessLocalAutoCloseManager::checkCloseFunction(qverr_Status* status) const noexcept {
    if (m_closeFunction != nullptr)
        return true;
    raise(status, kErrorInternalUseOnly, QVSLID_SITE(kErrorInternalUseOnly),
          [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationNoCloseFunction); });
    return false;
}

void ProcessLocalAutoCloseManager::startWatcher(const AutoCloseKey& key,
                                                qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const std::lock_guard<std::mutex> guard(m_mutex);
    // A key already listed returns without an error, which keeps the list free of duplicates.
    if (!checkCloseFunction(status) ||
        std::find(m_watched.begin(), m_watched.end(), key) != m_watched.end())
        return;
    // An exception leaving this noexcept method would end the process, so a failed allocation
    // becomes a status.
    try {
        m_watched.push_back(key);
    } catch (const std::bad_alloc&) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
    }
}

void ProcessLocalAutoCloseManager::stopWatcher(const AutoCloseKey& key,
                                               qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const std::lock_guard<std::mutex> guard(m_mutex);
    if (!checkCloseFunction(status))
        return;
    std::erase(m_watched, key);
}

void ProcessLocalAutoCloseManager::close(const AutoCloseKey& key, std::uint32_t mode,
                                         qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (mode != kAutoCloseFromAnyProcess) {
        closeDirect(key);
        return;
    }
    if (!isWatching(key)) {
        raise(status, kErrorTimeout, QVSLID_SITE(kErrorTimeout));
        return;
    }
    closeDirect(key);
    // The close normally unregisters the session and so stops its watch.
    const std::lock_guard<std::mutex> guard(m_mutex);
    // Finds nothing when the close has already stopped the watch; otherwise it keeps a closed
    // session from staying listed.
    std::erase(m_watched, key);
}

void ProcessLocalAutoCloseManager::closeDirect(const AutoCloseKey& key) noexcept {
    CloseFunction function;
    {
        // The function is copied under the lock and called after its release: the close may come
        // back into stopWatcher, which would deadlock on this non-recursive mutex.
        const std::lock_guard<std::mutex> guard(m_mutex);
        function = m_closeFunction;
    }
    if (function != nullptr)
        static_cast<void>(function(key.session));
}

bool ProcessLocalAutoCloseManager::isWatching(const AutoCloseKey& key) const noexcept {
    const std::lock_guard<std::mutex> guard(m_mutex);
    return std::find(m_watched.begin(), m_watched.end(), key) != m_watched.end();
}

} // namespace qvslid
