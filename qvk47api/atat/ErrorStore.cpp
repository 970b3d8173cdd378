#include "atat/ErrorStore.h"

#include <cstring>
#include <new>

#include <boost/thread/lock_guard.hpp>

namespace atat {

ErrorStore::ErrorStore() { qverr_Status_init(&status); }

ErrorStore::~ErrorStore() { qverr_Status_release(&status); }

bool ErrorStore::store(const qverr_Status& other) {
    boost::lock_guard<boost::mutex> lock(mutex);
    bool copied = true;
    return qverr_Status_merge(&status, &other, &copied) && copied;
}

bool ErrorStore::retrieve(qverr_Status& other) {
    boost::lock_guard<boost::mutex> lock(mutex);
    bool copied = true;
    return qverr_Status_merge(&other, &status, &copied) && copied;
}

size_t ErrorStore::copyJSON(char* buffer, size_t size) {
    boost::lock_guard<boost::mutex> lock(mutex);
    if (!status.json) {
        return 0;
    }
    const size_t needed = std::strlen(status.json) + 1;
    if (buffer && size >= 1) {
        const size_t n = size < needed ? size : needed;
        std::memcpy(buffer, status.json, n - 1);
        buffer[n - 1] = '\0';
    }
    return needed;
}

std::string ErrorStore::getJSON() {
    boost::lock_guard<boost::mutex> lock(mutex);
    return status.json ? std::string(status.json) : std::string();
}

void ErrorStore::clear() {
    boost::lock_guard<boost::mutex> lock(mutex);
    status.code = 0;
    qverr_Status_setJson(&status, nullptr);
}

void ErrorStore::releaseStorage() noexcept {
    boost::lock_guard<boost::mutex> lock(mutex);
    qverr_Status_release(&status);
    qverr_Status_init(&status);
}

void ErrorStore::resetInChild() noexcept {
    if (mutex.try_lock()) {
        mutex.unlock();
        return;
    }
    new (&mutex) boost::mutex;
    qverr_Status_init(&status);
}

} // namespace atat
