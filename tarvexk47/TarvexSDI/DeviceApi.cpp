#include "TarvexSDI/DeviceApi.h"

#include <tuple>

#include "support/dynlib.h"

namespace tarvexsdi {

namespace {

constexpr const char* kDeviceLibrary = "libqvk47api.so";

// The first failure of the binding, handed to every call of a function that
// could not be bound.
struct BindingFailure {
    BindingFailure() noexcept { qverr_Status_init(&record); }
    ~BindingFailure() { qverr_Status_release(&record); }
    qverr_Status record;
};

BindingFailure& bindingFailure() noexcept {
    static BindingFailure failure;
    return failure;
}

// Stands in for a function the library does not export: the call fails with
// the binding's failure (unless its record already holds an error).
template <class Function> struct Unbound;
template <class R, class... Args> struct Unbound<R (*)(Args...)> {
    static R call(Args... args) noexcept {
        qverr_Status* status = std::get<sizeof...(Args) - 1>(std::forward_as_tuple(args...));
        bool ok = true;
        qverr_Status_merge(status, &bindingFailure().record, &ok);
        return static_cast<R>(status->code);
    }
};

template <class Function>
void bind(void* library, const char* name, Function& entry, qverr_Status* failure) noexcept {
    qverr::ScopedStatus status;
    void* symbol = library ? qvdynlib_getSymbol(library, name, status.get()) : nullptr;
    if (symbol) {
        entry = reinterpret_cast<Function>(symbol);
        return;
    }
    if (failure->code == 0) {
        bool ok = true;
        qverr_Status_merge(failure, status.get(), &ok);
    }
    entry = &Unbound<Function>::call;
}

DeviceApi bindDeviceLibrary() noexcept {
    qverr_Status* failure = &bindingFailure().record;
    void* library = qvdynlib_load(kDeviceLibrary, qvdynlib_kImmediateGlobal, failure);
    DeviceApi api{};
#define TARVEX_DEVICE_API_BIND(name, result, params) bind(library, "qvK47API_" #name, api.name, failure);
    TARVEX_DEVICE_API(TARVEX_DEVICE_API_BIND)
#undef TARVEX_DEVICE_API_BIND
    return api;
}

} // namespace

const DeviceApi& deviceLibrary() noexcept {
    static const DeviceApi api = bindDeviceLibrary();
    return api;
}

} // namespace tarvexsdi
