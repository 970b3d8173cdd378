// Function table of the outside route controller libqvrocoapi, loaded by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rocout/dynlib/qvrocoapiTypes.h"
#include "support/status.h"

namespace qvrocoapi {
namespace dynlib {

// The 57 entries in binding order: X(name, result, parameters, arguments).
// Entries that no code calls have only their argument count and the width of
// their narrow arguments fixed.
#define QVROCOAPI_ENTRIES(X)                                                                       \
    X(createSession, SessionHandle, (qverr_Status * s), (s))                                       \
    X(createRemoteSession, std::int32_t, (void* a, void* b), (a, b))                               \
    X(createImmediateSession, std::int32_t, (void* a), (a))                                        \
    X(destroySession, void, (SessionHandle session), (session))                                    \
    X(calculateRoute, RouteId,                                                                     \
      (SessionHandle session, const char* source, const char* destination,                         \
       RouteAttributesHandle attributes, qverr_Status* s),                                         \
      (session, source, destination, attributes, s))                                               \
    X(reserveRoute, void, (SessionHandle session, RouteId route, qverr_Status * s),                \
      (session, route, s))                                                                         \
    X(programRoute, void, (SessionHandle session, RouteId route, qverr_Status * s),                \
      (session, route, s))                                                                         \
    X(unprogramRoute, void, (SessionHandle session, RouteId route, qverr_Status * s),              \
      (session, route, s))                                                                         \
    X(unreserveRoute, void, (SessionHandle session, RouteId route, qverr_Status * s),              \
      (session, route, s))                                                                         \
    X(destroyRoute, void, (SessionHandle session, RouteId route, qverr_Status * s),                \
      (session, route, s))                                                                         \
    X(destroyImmediateRoute, void,                                                                 \
      (SessionHandle session, void* first, void* second, qverr_Status* s),                         \
      (session, first, second, s))                                                                 \
    X(destroyAllImmediateRoutes, std::int32_t, (void* a, void* b), (a, b))                         \
    X(destroyImmediateRoutesOnDevice, std::int32_t, (void* a, void* b, void* c), (a, b, c))        \
    X(destroyImmediateRoutesFromSource, std::int32_t, (void* a, void* b, void* c), (a, b, c))      \
    X(destroyImmediateRoutesToDest, std::int32_t, (void* a, void* b, void* c), (a, b, c))          \
    X(showRoute, std::int32_t, (void* a, std::uint32_t b, void* c), (a, b, c))                     \
    X(getRouteInfo, std::int32_t, (void* a, std::uint32_t b, void* c), (a, b, c))                  \
    X(DeviceContainer_begin, std::int32_t, (void* a), (a))                                         \
    X(DeviceIterator_next, std::int32_t, (void* a), (a))                                           \
    X(DeviceIterator_getTerminalContainer, std::int32_t, (void* a, void* b), (a, b))               \
    X(DeviceIterator_getDeviceName, std::int32_t, (void* a, void* b), (a, b))                      \
    X(DeviceIterator_isEnd, std::int32_t, (void* a, void* b), (a, b))                              \
    X(DeviceContainer_destroy, std::int32_t, (void* a), (a))                                       \
    X(getSystemChangeNumber, std::int32_t, (void* a, void* b), (a, b))                             \
    X(hasTerminalInformationChanged, std::int32_t, (void* a, std::uint32_t b, void* c), (a, b, c)) \
    X(getRoutableDevices, std::int32_t, (void* a, void* b), (a, b))                                \
    X(getTerminalNamesAndAttributesForDevice, TerminalContainerHandle,                             \
      (SessionHandle session, const char* device, const char* const* attributeNames,               \
       qverr_Status* s),                                                                           \
      (session, device, attributeNames, s))                                                        \
    X(destroyStringArray, std::int32_t, (void* a), (a))                                            \
    X(destroyString, std::int32_t, (void* a), (a))                                                 \
    X(resetTerminal, void,                                                                         \
      (SessionHandle session, const char* terminal, const char* kind, qverr_Status* s),            \
      (session, terminal, kind, s))                                                                \
    X(calculateResetTerminal, std::uint32_t,                                                       \
      (SessionHandle session, void* first, void* second, qverr_Status* s),                         \
      (session, first, second, s))                                                                 \
    X(validateTerminalURI, std::int32_t,                                                           \
      (SessionHandle session, const char* terminal, qverr_Status* s), (session, terminal, s))      \
    X(areTerminalURIsEqual, std::int32_t,                                                          \
      (SessionHandle session, const char* first, const char* second, qverr_Status* s),             \
      (session, first, second, s))                                                                 \
    X(TerminalContainer_begin, TerminalIterator, (TerminalContainerHandle container), (container)) \
    X(TerminalIterator_next, void, (TerminalIterator * iterator), (iterator))                      \
    X(TerminalIterator_isEnd, bool,                                                                \
      (TerminalContainerHandle container, TerminalIterator iterator), (container, iterator))       \
    X(TerminalContainer_destroy, void, (TerminalContainerHandle container), (container))           \
    X(TerminalIterator_getStringAttribute, const char*,                                            \
      (TerminalContainerHandle container, TerminalIterator iterator, const char* name,             \
       qverr_Status* s),                                                                           \
      (container, iterator, name, s))                                                              \
    X(TerminalIterator_getBoolAttribute, bool,                                                     \
      (TerminalContainerHandle container, TerminalIterator iterator, const char* name,             \
       qverr_Status* s),                                                                           \
      (container, iterator, name, s))                                                              \
    X(RouteAttributes_new, RouteAttributesHandle, (qverr_Status * s), (s))                         \
    X(RouteAttributes_destroy, void, (RouteAttributesHandle attributes), (attributes))             \
    X(RouteAttributes_getConstraints, std::int32_t, (void* a), (a))                                \
    X(RouteAttributes_getSourceConstraints, std::int32_t, (void* a), (a))                          \
    X(RouteAttributes_getDestinationConstraints, std::int32_t, (void* a), (a))                     \
    X(RouteAttributes_setLifetime, std::int32_t, (void* a, std::uint32_t b, void* c), (a, b, c))   \
    X(RouteAttributes_setCalculationTargetState, void,                                             \
      (RouteAttributesHandle attributes, std::uint32_t state, qverr_Status * s),                   \
      (attributes, state, s))                                                                      \
    X(RouteAttributes_setForceMultiDeviceRoute, std::int32_t, (void* a, bool b, void* c),          \
      (a, b, c))                                                                                   \
    X(RouteAttributes_setOwnerName, std::int32_t, (void* a, void* b, void* c), (a, b, c))          \
    X(RouteConstraints_setBoolConstraint, std::int32_t, (void* a, void* b, bool c, void* d),       \
      (a, b, c, d))                                                                                \
    X(RouteConstraints_setStringConstraint, std::int32_t, (void* a, void* b, void* c, void* d),    \
      (a, b, c, d))                                                                                \
    X(RouteAttributes_getOptionalModifiers, std::int32_t, (void* a), (a))                          \
    X(RouteAttributes_getRequiredModifiers, std::int32_t, (void* a), (a))                          \
    X(RouteAttributes_getDestinationRequiredModifiers, std::int32_t, (void* a), (a))               \
    X(RouteModifiers_setBoolModifier, std::int32_t, (void* a, void* b, bool c, void* d),           \
      (a, b, c, d))                                                                                \
    X(RouteModifiers_setStringModifier, std::int32_t, (void* a, void* b, void* c, void* d),        \
      (a, b, c, d))                                                                                \
    X(initiateDeviceReset, void, (SessionHandle session, const char* device, qverr_Status* s),     \
      (session, device, s))                                                                        \
    X(completeDeviceReset, void, (SessionHandle session, const char* device, qverr_Status* s),     \
      (session, device, s))

// Position of every entry in the table.
enum Entry : std::size_t {
// Turns each list line into an enumerator by pasting k_ before its name; the result type,
// parameters and arguments are ignored here. createSession becomes k_createSession with value 0,
// calculateRoute becomes k_calculateRoute with value 4, and completeDeviceReset, the last line,
// gets 56.
#define QVROCOAPI_ENUM(name, result, params, args) k_##name,
    // The position in the list is the index in the address table. kEntryNames expands the same
    // list, so bindRoCoLib stores the address of name i in the slot that enumerator i selects.
    // Names, enumerators and call operations therefore move together when a line is inserted or
    // reordered, but code built against the earlier order has to be rebuilt. kEntryCount follows
    // the last entry and takes the next free value; it is a size, not an entry.
    QVROCOAPI_ENTRIES(QVROCOAPI_ENUM)
#undef QVROCOAPI_ENUM
        kEntryCount
};
// Stops the build when a line is added to or removed from the list without changing this number.
// It does not notice a renamed entry, two swapped lines or a wrong parameter type, so those need
// checking by hand. The arrays are sized by kEntryCount and follow the list by themselves.
static_assert(kEntryCount == 57);

// Symbol names in binding order ("qvrocoapi_createSession", ...).
extern const char* const kEntryNames[kEntryCount];

// The function table as the route controller session sees it. Each call
// operation forwards its arguments unchanged and does not test the pointer:
// callers make sure the library was bound first.
class RoCoLibInterface {
public:
    // Virtual so that an implementation can be deleted through a pointer to this interface.
    virtual ~RoCoLibInterface() = default;
    /// True when the entry's symbol was found.
    virtual bool isBound(Entry entry) const noexcept = 0;
// Declares one pure virtual operation per list line. The params item brings its own parentheses,
// so placing it after the name completes the declaration: programRoute becomes a const function
// returning void that takes a SessionHandle, a RouteId and a status pointer. The args item is not
// needed for a declaration.
#define QVROCOAPI_DECLARE(name, result, params, args) virtual result name params const = 0;
    // A new list line adds a pure virtual function here, so another class implementing this
    // interface stays abstract until it defines that function too. RoCoLib picks it up without a
    // change, because its definitions come from the same list.
    QVROCOAPI_ENTRIES(QVROCOAPI_DECLARE)
#undef QVROCOAPI_DECLARE
};

// Holds only addresses: it neither loads the library nor closes it. The order of use is to
// construct the object, have bindRoCoLib fill table(), ask isBound where a symbol may be missing,
// and then call. The addresses are usable only while the library stays loaded, so whoever owns the
// handle must keep it open for as long as calls are made. There is no lock, so binding has to be
// finished before other threads call through the table.
class RoCoLib final : public RoCoLibInterface {
public:
    // Leaves all entries null, so isBound answers false for each of them until binding. The table
    // also stays like this when bindRoCoLib is given a status that already holds an error, because
    // it then returns before the first lookup.
    RoCoLib() noexcept = default;

    /// The table of entry addresses, filled by bindRoCoLib.
    void** table() noexcept { return m_entries; }

    // The range test comes first and keeps the index inside the array: kEntryCount itself, 57,
    // gives false without touching memory, while 56 is the last value looked up. The enumeration
    // is based on std::size_t, so no negative value can slip below the range. A null address
    // converts to false, which is how a symbol that was not found shows. The status of bindRoCoLib
    // keeps only the first failure, so this is the way to ask about one particular entry.
    bool isBound(Entry entry) const noexcept override {
        return entry < kEntryCount && m_entries[entry];
    }
// Rebuilds the function's type from the list line, casts the stored address to it and calls it.
// For programRoute, Fn is a pointer to a function returning void with three parameters, and the
// call passes (session, route, s). C++ allows returning a void expression, so one body serves
// entries with and without a result. The names in args must be those declared in params, or the
// expansion does not compile. Nothing compares the types with the loaded library: a list line that
// disagrees with the real function still compiles, and calling it is undefined behaviour, as is
// calling a null entry.
#define QVROCOAPI_DEFINE(name, result, params, args)                                               \
    result name params const override {                                                            \
        using Fn = result(*) params;                                                               \
        return reinterpret_cast<Fn>(m_entries[k_##name]) args;                                     \
    }
    // Being generated from the list that also declares the interface, the definitions match the
    // declarations, and override makes the compiler confirm it for each entry.
    QVROCOAPI_ENTRIES(QVROCOAPI_DEFINE)
#undef QVROCOAPI_DEFINE

private:
    // Kept as untyped pointers so that bindRoCoLib can fill entries of different signatures in a
    // single loop; the real type returns only in the cast of each call. That loop writes
    // kEntryCount slots through the pointer from table(), which is exactly the size of this array.
    // The empty initialiser sets the slots to null, and isBound relies on that before binding.
    void* m_entries[kEntryCount] = {};
};

/// Looks the 57 entries up in LIBRARY as PREFIX + name + SUFFIX, in table
/// order. Does nothing when STATUS already holds an error. A missing symbol
/// leaves its entry null; STATUS keeps the first failure, and every later
/// entry is still looked up.
void bindRoCoLib(void* library, void** table, qverr_Status* status, const char* prefix,
                 const char* suffix);

} // namespace dynlib
} // namespace qvrocoapi
