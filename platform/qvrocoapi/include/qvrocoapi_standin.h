/* Control interface of the route controller stand-in (libqvrocoapi.so.1).
 *
 * Tests load the stand-in themselves (dlopen), look these functions up with
 * dlsym and use them to set up terminals, inject failures or warnings into
 * single controller functions and read the log of every controller call.
 * None of this exists in a real route controller. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets every session, route, container, terminal, injection and log line. */
typedef void (*qvrocoapi_standin_reset_fn)(void);
/* The next `skip` calls of the function pass, the `times` calls after them
 * (negative: all later calls) report `code`. A negative code fails the call
 * without effect, a positive one is a warning reported after the call did its
 * work. A later injection for the same function replaces the earlier one. */
typedef void (*qvrocoapi_standin_inject_fn)(const char* function, int32_t code, int32_t skip,
                                            int32_t times);
/* Call log: one line per controller call, in call order, for example
 * "qvrocoapi_reserveRoute(s1, 1)". Sessions print as s<n>, route attributes as
 * a<n>, terminal containers as c<n>, a null handle as null. */
typedef size_t (*qvrocoapi_standin_logSize_fn)(void);
typedef const char* (*qvrocoapi_standin_logLine_fn)(size_t index);
typedef void (*qvrocoapi_standin_clearLog_fn)(void);
/* Adds a terminal to a device; its "name" attribute is the given name. */
typedef void (*qvrocoapi_standin_addTerminal_fn)(const char* device, const char* terminal);
/* Sets a string attribute of a terminal ("true" and "false" serve the bool
 * attribute getter). */
typedef void (*qvrocoapi_standin_setTerminalAttribute_fn)(const char* device, const char* terminal,
                                                          const char* attribute, const char* value);
/* Number of live objects of one kind: "sessions", "routes", "containers",
 * "attributes". */
typedef int32_t (*qvrocoapi_standin_liveCount_fn)(const char* kind);
/* State of a route: 1 calculated, 2 reserved, 3 programmed, 0 unknown id. */
typedef int32_t (*qvrocoapi_standin_routeState_fn)(uint32_t route);
/* Switch (off at first and after a reset): when on, a calculation that would
 * leave a route programmed and programRoute both fail with -52005 while
 * another programmed route drives the same destination (names compared
 * without regard to case), as a controller that refuses a second driver may. */
typedef void (*qvrocoapi_standin_setExclusiveDestinations_fn)(int32_t on);
/* Every programmed route as "source>destination", in route id order, separated
 * by single spaces; valid until the next call. */
typedef const char* (*qvrocoapi_standin_programmedRoutes_fn)(void);

#ifdef __cplusplus
}
#endif
