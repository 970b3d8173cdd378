// A named semaphore shared by every process that opens the same name.
#pragma once

#include <cstdint>

#include "qvslid/platform/Semaphore.h"
#include "support/status.h"

namespace qvslid {

class SemaphoreInterface {
public:
    virtual ~SemaphoreInterface() = default;
    /// Blocks until posted; a failure is not reported.
    virtual void wait(qverr_Status* status) noexcept = 0;
    /// Waits up to MILLISECONDS (0 tries once, 0xFFFFFFFF waits without
    /// limit); true when acquired. A time-out gives -52007 with the site of
    /// the platform semaphore.
    virtual bool timedWait(std::uint32_t milliseconds, qverr_Status* status) noexcept = 0;
    virtual void post() noexcept = 0;
};

class CrossProcessSemaphore final : public SemaphoreInterface {
public:
    /// Opens "/" + NAME, creating it with count 0 when missing (unless
    /// MUST_EXIST: -52010 then), with the shared state's mode and group. A
    /// semaphore file open to others, of another owner or group, or too short
    /// for a semaphore is refused before it is used: -52006 with the path of
    /// its file.
    CrossProcessSemaphore(const char* name, qverr_Status* status, bool mustExist = false) noexcept;
    CrossProcessSemaphore(const CrossProcessSemaphore&) = delete;
    CrossProcessSemaphore& operator=(const CrossProcessSemaphore&) = delete;
    /// Closes the semaphore (in a forked child too: it is only unmapped).
    ~CrossProcessSemaphore() override;

    void wait(qverr_Status* status) noexcept override;
    bool timedWait(std::uint32_t milliseconds, qverr_Status* status) noexcept override;
    void post() noexcept override;

    /// Removes the name from the system; those that have it open keep it.
    static void remove(const char* name) noexcept;

private:
    tarvexk47::nQVAPAL000::tSemaphore m_semaphore;
};

} // namespace qvslid
