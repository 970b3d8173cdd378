// A scope session's client of the outside trigger-clock synchronisation library:
// its registration under a key and the reference timestamps of other sessions.
#pragma once

#include <cstdint>

namespace ajelch {

/// Failures of the library are thrown as qverr::Exception.
class AJELClient {
public:
    virtual ~AJELClient();

    /// Stores the key, then registers under it; the key stays stored when the
    /// registration fails.
    virtual void registerSession(uint32_t key) = 0;
    /// Unregisters when a key is stored and forgets it; failures are dropped.
    virtual void unregisterSession() = 0;
    /// Registers under a key the library chooses and stores it.
    virtual uint32_t registerSessionGetKey() = 0;
    /// The stored key, 0 for none.
    virtual uint32_t getSessionKey() = 0;
    /// Asks for the timestamp of `record` of the session registered under
    /// `key`; non-zero when it was delivered into the two outputs.
    virtual uint32_t getRefTimestamp(uint32_t key, uint32_t record, void* numerator,
                                     void* denominator) = 0;
};

} // namespace ajelch
