// Loads the synchronisation library by name and calls its eight functions.
#pragma once

#include <cstdint>
#include <memory>

#include "ajelch/qvAJELFunction.h"
#include "rocout/dynlib/AutoLib.h"
#include "support/status.h"

namespace ajel_wrapper {

extern "C" {
using RegisterSessionFn = uint32_t (*)(uint32_t key, uint32_t version, uint32_t minVersion,
                                       ajelch::SessionFunctionBlock* block,
                                       ajelch::ExtensionBlock* extension, void* reserved,
                                       qverr_Status* status);
using RegisterSessionGetKeyFn = uint32_t (*)(uint32_t version, uint32_t minVersion,
                                             ajelch::SessionFunctionBlock* block,
                                             ajelch::ExtensionBlock* extension, void* reserved,
                                             qverr_Status* status);
using UnregisterSessionFn = uint32_t (*)(uint32_t key, qverr_Status* status);
using GetRefTimestampFn = uint32_t (*)(uint32_t key, uint32_t record, void* numerator,
                                       void* denominator, qverr_Status* status);
using RegisterRemoteSessionFn = uint32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, void*, void*,
                                             qverr_Status* status);
using UnregisterRemoteSessionFn = uint32_t (*)(uint32_t, qverr_Status* status);
using SessionLookupFn = uint32_t (*)(uint32_t, void*, qverr_Status* status);
}

/// The library's functions in binding order.
struct AJELFunctions {
    // The order of these members is part of the binding: they are filled by position from
    // kFunctionNames, not by name. A new function goes to the same place in both lists.
    RegisterSessionFn registerSession = nullptr;
    RegisterSessionGetKeyFn registerSessionGetKey = nullptr;
    UnregisterSessionFn unregisterSession = nullptr;
    GetRefTimestampFn getRefTimestamp = nullptr;
    RegisterRemoteSessionFn registerRemoteSession = nullptr;
    UnregisterRemoteSessionFn unregisterRemoteSession = nullptr;
    // Has the same type as the next member, so swapping the two would still compile and send each
    // lookup to the other function.
    SessionLookupFn getServerSessionFromRemoteClientSession = nullptr;
    SessionLookupFn getRemoteClientSessionFromServerSession = nullptr;
};

// Index i names the function for member i of AJELFunctions; index 3, for example, is
// getRefTimestamp.
inline constexpr const char* kFunctionNames[] = {
    "qvajel_registerSession",
    "qvajel_registerSessionGetKey",
    "qvajel_unregisterSession",
    "qvajel_getRefTimestamp",
    "qvajel_registerRemoteSession",
    "qvajel_unregisterRemoteSession",
    "qvajel_getServerSessionFromRemoteClientSession",
    "qvajel_getRemoteClientSessionFromServerSession",
};
// Binding writes the table as an array of pointers, which needs one pointer-sized member for each
// name: eight of each, 64 bytes on a 64-bit platform. A missing or extra entry fails here; a wrong
// order does not.
static_assert(sizeof(AJELFunctions) == sizeof(kFunctionNames));

// Answers only whether the functions can be used. The pointers themselves go into the table given
// to the implementation's constructor.
class AJELClientFunctionsInitializer {
public:
    virtual ~AJELClientFunctionsInitializer();
    /// True when loading and binding succeeded; otherwise copies the load
    /// failure into the status.
    virtual bool isLoaded(qverr_Status* status) = 0;
};

/// Loads the library (immediate binding, global symbols) and binds all eight
/// functions; the first failure is kept, nothing is reported here.
class AJELClientFunctionsInitializerImpl final : public AJELClientFunctionsInitializer {
public:
    /// `library` is the name to load; other than "libqvajel.so" only in tests.
    AJELClientFunctionsInitializerImpl(AJELFunctions& functions, const char* library);
    // Drops this client's reference of the library. The bound pointers may lead nowhere
    // afterwards, so the table must not be used any longer than this object lives.
    ~AJELClientFunctionsInitializerImpl() override;

    // Gives the same answer for the object's whole life, since loading is tried once, in the
    // constructor. The status may be null when only the answer matters.
    bool isLoaded(qverr_Status* status) override;

private:
    // Declared before `library` because loading writes into it: members are initialised in
    // declaration order, and the other way round the first failure would be overwritten.
    qverr_Status loadStatus;
    // This client's own reference, apart from the one the process keeps; it is given back when the
    // object is destroyed.
    qvdynlib::AutoLib library;
};

// The library as AJELClientImpl sees it. The client holds a pointer to this type, so how the
// functions are found stays out of it.
class AJELClientInterfaceWrapper {
public:
    virtual ~AJELClientInterfaceWrapper();
    // The client passes the addresses of its own members as `block` and `extension` and
    // unregisters before they are destroyed.
    virtual uint32_t registerSession(uint32_t key, uint32_t version, uint32_t minVersion,
                                     ajelch::SessionFunctionBlock* block,
                                     ajelch::ExtensionBlock* extension, void* reserved,
                                     qverr_Status* status) = 0;
    // Returns the key the library chose. A 0 also comes back when the library was not reached, so
    // the status has to be looked at before the key is used.
    virtual uint32_t registerSessionGetKey(uint32_t version, uint32_t minVersion,
                                           ajelch::SessionFunctionBlock* block,
                                           ajelch::ExtensionBlock* extension, void* reserved,
                                           qverr_Status* status) = 0;
    // An error already in the status keeps the library from being called, so unregistering needs a
    // fresh status to take effect.
    virtual uint32_t unregisterSession(uint32_t key, qverr_Status* status) = 0;
    virtual uint32_t getRefTimestamp(uint32_t key, uint32_t record, void* numerator,
                                     void* denominator, qverr_Status* status) = 0;
    virtual uint32_t registerRemoteSession(uint32_t a, uint32_t b, uint32_t c, uint32_t d, void* e,
                                           void* f, qverr_Status* status) = 0;
    virtual uint32_t unregisterRemoteSession(uint32_t a, qverr_Status* status) = 0;
    virtual uint32_t getServerSessionFromRemoteClientSession(uint32_t a, void* b,
                                                             qverr_Status* status) = 0;
    virtual uint32_t getRemoteClientSessionFromServerSession(uint32_t a, void* b,
                                                             qverr_Status* status) = 0;
};

/// Each call: nothing when the status holds an error; the load failure and 0
/// when the library is not there; 0 for a function not bound; otherwise the
/// library's result.
class AJELClientInterfaceWrapperImpl final : public AJELClientInterfaceWrapper {
public:
    // Loads and binds here, yet a missing library shows only in the status of the first call.
    explicit AJELClientInterfaceWrapperImpl(const char* library);
    ~AJELClientInterfaceWrapperImpl() override;

    uint32_t registerSession(uint32_t key, uint32_t version, uint32_t minVersion,
                             ajelch::SessionFunctionBlock* block,
                             ajelch::ExtensionBlock* extension, void* reserved,
                             qverr_Status* status) override;
    uint32_t registerSessionGetKey(uint32_t version, uint32_t minVersion,
                                   ajelch::SessionFunctionBlock* block,
                                   ajelch::ExtensionBlock* extension, void* reserved,
                                   qverr_Status* status) override;
    uint32_t unregisterSession(uint32_t key, qverr_Status* status) override;
    uint32_t getRefTimestamp(uint32_t key, uint32_t record, void* numerator, void* denominator,
                             qverr_Status* status) override;
    uint32_t registerRemoteSession(uint32_t a, uint32_t b, uint32_t c, uint32_t d, void* e,
                                   void* f, qverr_Status* status) override;
    uint32_t unregisterRemoteSession(uint32_t a, qverr_Status* status) override;
    uint32_t getServerSessionFromRemoteClientSession(uint32_t a, void* b,
                                                     qverr_Status* status) override;
    uint32_t getRemoteClientSessionFromServerSession(uint32_t a, void* b,
                                                     qverr_Status* status) override;

private:
    // Defined in the source file, so it can be used only there. `args` are the library function's
    // parameters in order, without the closing status.
    template <class Fn, class... Args> uint32_t call(Fn fn, qverr_Status* status, Args... args);

    // Must stay above `initializer`, whose constructor fills it. Declared below, its null defaults
    // would be set afterwards and wipe out the bound pointers.
    AJELFunctions functions;
    std::unique_ptr<AJELClientFunctionsInitializer> initializer;
};

} // namespace ajel_wrapper
