// The synchronisation client of a build without the synchronisation library: it
// answers as the client does when "libqvajel.so" cannot be loaded.
#pragma once

#include <cstdint>

#include "ajelch/AJELClient.h"

namespace ajelch {

/// Every call that needs the library raises -52005; unregistering only forgets
/// the key. A session over it opens and works, and a reference timestamp is
/// never available.
class AJELClientWithoutLibrary final : public AJELClient {
public:
    static constexpr const char* kLibraryName = "libqvajel.so";

    ~AJELClientWithoutLibrary() override;

    void registerSession(uint32_t key) override;
    void unregisterSession() override;
    uint32_t registerSessionGetKey() override;
    uint32_t getSessionKey() override;
    uint32_t getRefTimestamp(uint32_t key, uint32_t record, void* numerator,
                             void* denominator) override;

private:
    uint32_t key = 0;
};

} // namespace ajelch
