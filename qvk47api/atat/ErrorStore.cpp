/*
 * Guards one status record with a mutex and leaves precedence to the record's merge, whose
 * argument order decides whether the store or the caller receives.
 */
#include "atat/ErrorStore.h"

#include <cstring>
#include <mutex>

#include "atat/KeptForEver.h"

namespace atat {

ErrorStore::ErrorStore() { qverr_Status_init(&status); }

ErrorStore::~ErrorStore() { qverr_Status_release(&status); }

bool ErrorStore::store(const qverr_Status& other) {
    const std::lock_guard lock(mutex);
    // Starts true, so only a merge that reports a failed payload copy turns an accepted code into
    // false.
    bool copied = true;
    return qverr_Status_merge(&status, &other, &copied) && copied;
}

bool ErrorStore::retrieve(qverr_Status& other) {
    const std::lock_guard lock(mutex);
    bool copied = true;
    return qverr_Status_merge(&other, &status, &copied) && copied;
}

size_t ErrorStore::copyJSON(char* buffer, size_t size) {
    const std::lock_guard lock(mutex);
    if (!status.json) {
        return 0;
    }
    const size_t needed = std::strlen(status.json) + 1;
    if (buffer && size >= 1) {
        // For the text "abcd", needed is 5; a 3-byte buffer receives "ab" and a terminator, and 5
        // is still returned so the caller can retry.
        const size_t n = size < needed ? size : needed;
        std::memcpy(buffer, status.json, n - 1);
        buffer[n - 1] = '\0';
    }
    return needed;
}

std::string ErrorStore::getJSON() {
    const std::lock_guard lock(mutex);
    return status.json ? std::string(status.json) : std::string();
}

void ErrorStore::clear() {
    const std::lock_guard lock(mutex);
    status.code = 0;
    qverr_Status_setJson(&status, nullptr);
}

void ErrorStore::releaseStorage() noexcept {
    const std::lock_guard lock(mutex);
    qverr_Status_release(&status);
    qverr_Status_init(&status);
}

void ErrorStore::adopt(void* store, bool heldAtFork) noexcept {
    if (!heldAtFork)
        return;
    qverr_Status& left = static_cast<ErrorStore*>(store)->status;
    // Must precede the initialisation, which overwrites the record's fields, its text pointer
    // included.
    keepForEver(&left, sizeof left);
    qverr_Status_init(&left);
}

} // namespace atat
