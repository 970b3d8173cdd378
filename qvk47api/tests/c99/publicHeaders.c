/* The library's public headers as a program written in C99 includes them (a
 * route controller, a calibration tool): built with the library, so a header
 * that stops being C fails the build. */
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "qvK47RouteAdapter.h"

/* A route controller's table of the entry points it binds. */
struct RouteAdapterEntries {
    qvroco_ra_Session* (*create)(const char*, qvroco_ra_AllocateFunc, qvroco_ra_DemotionFunc,
                                 void*, qverr_Status*);
    void (*destroy)(qvroco_ra_Session*);
    uint32_t (*calculate)(qvroco_ra_Session*, const char*, const char*, const char*, char**,
                          qverr_Status*);
    qvroco_ra_TerminalIterator* (*terminals)(qvroco_ra_Session*, qverr_Status*);
    int32_t (*version)(void);
};

const struct RouteAdapterEntries qvk47api_c99RouteAdapterEntries = {
    qvroco_ra_qvk47api_createSessionWithDemotionFunc, qvroco_ra_qvk47api_destroySession,
    qvroco_ra_qvk47api_calculateRoute, qvroco_ra_qvk47api_getAllTerminals,
    qvroco_ra_qvk47api_getAPIVersion};
