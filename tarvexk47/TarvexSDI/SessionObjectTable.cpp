#include "TarvexSDI/SessionObjectTable.h"

#include <atomic>
#include <map>
#include <mutex>
#include <new>

#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexSDI/SessionErrors.h"
#include "support/forkAware.h"

namespace tarvexsdi {

namespace {

using Objects = std::map<ViSession, tarvexcommon::cTarvexBasicImpl*>;

// Replaced whole at each change and published in one store: a child forked
// while a thread of its parent changed it finds the last table published.
// Constant-initialised and never destroyed: a close may run during exit.
class Table {
public:
    // A session the library's own close did not reach (its exported close
    // bound to another copy of the driver in the process) would otherwise
    // leave the table behind at unload. Taken under the lock, so a late
    // look-up finds an empty table.
    ~Table() {
        const std::lock_guard lock(m_mutex);
        delete m_objects.exchange(nullptr, std::memory_order_relaxed);
    }

    ViStatus change(ViSession vi, tarvexcommon::cTarvexBasicImpl* object) noexcept {
        const std::lock_guard lock(m_mutex);
        Objects* next = nullptr;
        try {
            const Objects* now = m_objects.load(std::memory_order_relaxed);
            next = now != nullptr ? new Objects(*now) : new Objects;
            if (object != nullptr)
                (*next)[vi] = object;
            else
                next->erase(vi);
        } catch (const std::bad_alloc&) {
            delete next;
            return kErrorOutOfMemory;
        }
        // None left: nothing stays allocated when the library unloads.
        if (next->empty()) {
            delete next;
            next = nullptr;
        }
        delete m_objects.exchange(next, std::memory_order_relaxed);
        return VI_SUCCESS;
    }

    tarvexcommon::cTarvexBasicImpl* find(ViSession vi) noexcept {
        const std::lock_guard lock(m_mutex);
        const Objects* now = m_objects.load(std::memory_order_relaxed);
        if (now == nullptr)
            return nullptr;
        const auto found = now->find(vi);
        return found != now->end() ? found->second : nullptr;
    }

private:
    qvsupport::ForkAwareMutex m_mutex;
    std::atomic<Objects*> m_objects{nullptr};
};

constinit Table gTable;

} // namespace

ViStatus rememberSessionObject(ViSession vi, tarvexcommon::cTarvexBasicImpl* object) noexcept {
    return gTable.change(vi, object);
}

void forgetSessionObject(ViSession vi) noexcept {
    // Out of memory, the entry stays: the engine never gives its handle again.
    static_cast<void>(gTable.change(vi, nullptr));
}

tarvexcommon::cTarvexBasicImpl* knownSessionObject(ViSession vi) noexcept {
    return vi != 0 ? gTable.find(vi) : nullptr;
}

bool recordsRefused(ViSession vi) noexcept {
    return knownSessionObject(vi) != nullptr &&
           !Ivi_AttributeIsAvailable(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR) &&
           Ivi_ValidateSession(vi) == VI_SUCCESS;
}

ViStatus refusedWhereRecordsLost(ViSession vi, ViStatus failed) noexcept {
    if (failed != IVI_ERROR_INVALID_SESSION_HANDLE || !recordsRefused(vi))
        return failed;
    // The engine recorded its refusal of our own read, without a word of why.
    tarvexcommon::setErrorInfoWithMessage(vi, VI_TRUE, kErrorNoSessionObject, 0,
                                          kMessageSessionLeftHalfChanged);
    return kErrorNoSessionObject;
}

} // namespace tarvexsdi
