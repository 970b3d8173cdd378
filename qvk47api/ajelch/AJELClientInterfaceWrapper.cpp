/*
 * Loads the synchronisation library, binds its functions into a table and forwards calls to them.
 * Constructing the wrapper loads and binds at once, but a failure is only stored. Each later call
 * passes through one gate, which copies that failure into the caller's status and returns 0. After
 * a complete binding one extra reference is taken for the process, so that later clients find the
 * library still mapped.
 */
#include "ajelch/AJELClientInterfaceWrapper.h"

#include <atomic>
#include <cstring>

#include "ajelch/AJELErrors.h"
#include "support/dynlib.h"

namespace ajel_wrapper {

namespace {

// The process keeps the synchronisation library from the first client that
// loaded it until this library unloads: mapping and unmapping it with every
// session (twice per initialisation, whose reset reopens the device session)
// cost more than the rest of an Init and close. Given back by a destructor
// function, not a static's destructor: at the end of the process that runs
// after every exit handler of the program, which may still open sessions.
class KeptLibrary {
public:
    void release() noexcept {
        // The exchange hands the reference to one caller only; a second release finds null and
        // unloads nothing.
        if (void* handle = m_handle.exchange(nullptr))
            qvdynlib_unload(handle);
    }

    /// One more reference of `name`, loaded by the caller, unless one is kept.
    void keep(const char* name) noexcept {
        // Spares the extra load once a reference is kept. Libraries under another name are left
        // out, so they are unloaded with their client.
        if (m_handle.load() != nullptr || std::strcmp(name, ajelch::kLibraryName) != 0)
            return;
        // A failure to take the extra reference is dropped: the caller has its own, and only the
        // saving is lost.
        qverr_Status local{0, 0, qverr_Status_defaultReallocate, nullptr};
        void* handle = qvdynlib_load(name, qvdynlib_kImmediateGlobal, &local);
        qverr_Status_release(&local);
        void* none = nullptr;
        // Two first clients may both get this far. The one whose exchange fails finds a reference
        // already stored and gives its own back, so one stays held.
        if (handle != nullptr && !m_handle.compare_exchange_strong(none, handle))
            qvdynlib_unload(handle);
    }

private:
    std::atomic<void*> m_handle{nullptr};
};

// Constant-initialised and without a destructor of its own, so it can be used before and after the
// static objects of other files.
KeptLibrary gKept;

__attribute__((destructor)) void releaseKeptLibrary() { gKept.release(); }

} // namespace

AJELClientFunctionsInitializer::~AJELClientFunctionsInitializer() = default;
AJELClientInterfaceWrapper::~AJELClientInterfaceWrapper() = default;

AJELClientFunctionsInitializerImpl::AJELClientFunctionsInitializerImpl(AJELFunctions& functions,
                                                                       const char* name)
    : loadStatus{0, 0, qverr_Status_defaultReallocate, nullptr},
      library(qvdynlib_load(name, qvdynlib_kImmediateGlobal, &loadStatus)) {
    // Treats the table as an array of pointers, so slot i receives the function named at index i:
    // slot 2 is unregisterSession and gets "qvajel_unregisterSession".
    void** slots = reinterpret_cast<void**>(&functions);
    for (size_t i = 0; i < std::size(kFunctionNames); ++i) {
        // Does nothing once the load status holds the first failure.
        slots[i] = qvdynlib_getSymbol(library.handle(), kFunctionNames[i], &loadStatus);
    }
    // Kept only when the load and all the bindings succeeded; a library that lacks a function goes
    // away with this client.
    if (loadStatus.code == 0)
        gKept.keep(name);
}

AJELClientFunctionsInitializerImpl::~AJELClientFunctionsInitializerImpl() {
    qverr_Status_release(&loadStatus);
    // library unloads afterwards.
}

bool AJELClientFunctionsInitializerImpl::isLoaded(qverr_Status* status) {
    if (loadStatus.code == 0)
        return true;
    // When the full status cannot be copied, its code alone is still passed on, so the caller does
    // not take the 0 result for success. With a null status the caller learns of the failure only
    // from the returned false.
    if (status != nullptr && !qverr_Status_copy(status, &loadStatus))
        qverr_Status_setCode(status, loadStatus.code);
    return false;
}

AJELClientInterfaceWrapperImpl::AJELClientInterfaceWrapperImpl(const char* library)
    : initializer(std::make_unique<AJELClientFunctionsInitializerImpl>(functions, library)) {}

AJELClientInterfaceWrapperImpl::~AJELClientInterfaceWrapperImpl() = default;

template <class Fn, class... Args>
uint32_t AJELClientInterfaceWrapperImpl::call(Fn fn, qverr_Status* status, Args... args) {
    // An earlier error stays as it is and the library is not entered; a positive code, a warning,
    // does not stop the call.
    if (status != nullptr && status->code < 0)
        return 0;
    // Checked before the pointer, so that a failed load is reported rather than ending in a silent
    // 0.
    if (!initializer->isLoaded(status))
        return 0;
    if (fn == nullptr)
        return 0;
    // The status moves from second place to last, where the library's functions expect it:
    // call(fn, status, 7) becomes fn(7, status).
    return fn(args..., status);
}

uint32_t AJELClientInterfaceWrapperImpl::registerSession(uint32_t key, uint32_t version,
                                                         uint32_t minVersion,
                                                         ajelch::SessionFunctionBlock* block,
                                                         ajelch::ExtensionBlock* extension,
                                                         void* reserved, qverr_Status* status) {
    return call(functions.registerSession, status, key, version, minVersion, block, extension,
                reserved);
}

uint32_t AJELClientInterfaceWrapperImpl::registerSessionGetKey(
    uint32_t version, uint32_t minVersion, ajelch::SessionFunctionBlock* block,
    ajelch::ExtensionBlock* extension, void* reserved, qverr_Status* status) {
    return call(functions.registerSessionGetKey, status, version, minVersion, block, extension,
                reserved);
}

uint32_t AJELClientInterfaceWrapperImpl::unregisterSession(uint32_t key, qverr_Status* status) {
    return call(functions.unregisterSession, status, key);
}

uint32_t AJELClientInterfaceWrapperImpl::getRefTimestamp(uint32_t key, uint32_t record,
                                                         void* numerator, void* denominator,
                                                         qverr_Status* status) {
    return call(functions.getRefTimestamp, status, key, record, numerator, denominator);
}

uint32_t AJELClientInterfaceWrapperImpl::registerRemoteSession(uint32_t a, uint32_t b, uint32_t c,
                                                               uint32_t d, void* e, void* f,
                                                               qverr_Status* status) {
    return call(functions.registerRemoteSession, status, a, b, c, d, e, f);
}

uint32_t AJELClientInterfaceWrapperImpl::unregisterRemoteSession(uint32_t a,
                                                                 qverr_Status* status) {
    return call(functions.unregisterRemoteSession, status, a);
}

uint32_t AJELClientInterfaceWrapperImpl::getServerSessionFromRemoteClientSession(
    uint32_t a, void* b, qverr_Status* status) {
    return call(functions.getServerSessionFromRemoteClientSession, status, a, b);
}

uint32_t AJELClientInterfaceWrapperImpl::getRemoteClientSessionFromServerSession(
    uint32_t a, void* b, qverr_Status* status) {
    return call(functions.getRemoteClientSessionFromServerSession, status, a, b);
}

} // namespace ajel_wrapper
