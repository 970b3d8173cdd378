// What the session-information manager asks of automatic close: close a
// recorded session, and watch the sessions that allow closing from any
// process.
#pragma once

#include <cstdint>

#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionInfoView.h"

namespace qvslid {

/// The function that closes a session of this process (TarvexK47_close by
/// default); its status is ignored.
using CloseFunction = std::int32_t (*)(std::uint32_t session);

/// A recorded session: handle, client process, registering process.
struct AutoCloseKey {
    std::uint32_t session = 0;
    ProcessIdentity client;
    ProcessIdentity registrar;
    bool operator==(const AutoCloseKey&) const = default;

    static AutoCloseKey of(const SessionInfoFields& record) noexcept {
        return {static_cast<std::uint32_t>(record.session), record.client(), record.registrar()};
    }
};

/// Every operation does nothing when the status already holds an error.
class AutoCloseManagerInterface {
public:
    virtual ~AutoCloseManagerInterface() = default;
    virtual void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept = 0;
    /// Starts watching a session registered with behaviour 2; -52003 without
    /// a close function.
    virtual void startWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept = 0;
    /// Stops watching a session being unregistered; -52003 without a close
    /// function.
    virtual void stopWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept = 0;
    /// Closes the recorded session; mode is the record's automatic-close
    /// behaviour.
    virtual void close(const AutoCloseKey& key, std::uint32_t mode, qverr_Status* status) noexcept = 0;
    /// Calls the close function with the key's session handle.
    virtual void closeDirect(const AutoCloseKey& key) noexcept = 0;
    /// Removes the objects of the key's watcher, whose registering process
    /// has ended (a killed process leaves them).
    virtual void reclaim(const AutoCloseKey& key) noexcept = 0;
    /// Removes the objects of every watcher whose registering process has
    /// ended, as their names tell: also those whose record is gone.
    virtual void reclaimEnded() noexcept = 0;
};

} // namespace qvslid
