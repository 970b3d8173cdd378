// Every request of the family's kernel-driver proxy: how to call it with
// placeholder arguments, and the code it must carry as the request tables give
// it (direction, type, number; the size field is always 32).
#pragma once

#include <linux/ioctl.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "hardware/tInterfaceProxy_garnel.h"

namespace garnel_requests {

// One row ties a proxy method to the parts of its request code. The name is the key: expectedCode
// compares it as text with the spelling of the proxy method, so renaming a method there means
// renaming its row here as well.
struct ExpectedCode {
    const char* method;
    unsigned direction;
    // The type keeps equal numbers apart. Number 0x00, for example, occurs under 0x80, 0x81 and
    // 0x83, so a number alone does not identify a request.
    unsigned type;
    unsigned number;
};

// The directions are seen from the calling process, as in the Linux ioctl macros: a read request
// brings data back from the driver, a write request hands data to it. RW sets both bits, which
// puts 0xC at the top of the code in the generic Linux layout.
constexpr unsigned N = _IOC_NONE;
constexpr unsigned R = _IOC_READ;
constexpr unsigned W = _IOC_WRITE;
constexpr unsigned RW = _IOC_READ | _IOC_WRITE;

inline const std::vector<ExpectedCode>& expectedCodes() {
    // The table is built on the first call and lives until the program ends, so the returned
    // reference and the names in it stay valid. Row order does not matter for a lookup as long as
    // names are unique; of two rows with one name, the later would never be found.
    static const std::vector<ExpectedCode> codes = {
        // garnel
        {"command01", R, 0x01, 0x01},
        {"command02", W, 0x01, 0x02},
        {"commitSettings", RW, 0x01, 0x04},
        {"setSampleClockSettings", RW, 0x01, 0x05},
        {"setAdcSettings", RW, 0x01, 0x06},
        {"getSampleClockSettings", R, 0x01, 0x07},
        {"calibrateAdc", RW, 0x01, 0x08},
        {"setDecimationFactor", RW, 0x01, 0x09},
        {"setAfeChannelSettings", RW, 0x01, 0x0A},
        {"setFrontEndControl", RW, 0x01, 0x0B},
        {"command0C", R, 0x01, 0x0C},
        {"command0D", W, 0x01, 0x0D},
        {"getAfeChannelSettings", R, 0x01, 0x0E},
        {"getFrontEndControl", R, 0x01, 0x0F},
        {"setFetchChannelSelect", RW, 0x01, 0x10},
        {"setChannelEnableSettings", RW, 0x01, 0x11},
        {"getChannelEnableSettings", R, 0x01, 0x12},
        {"initiate", RW, 0x01, 0x13},
        {"readTempSensor", R, 0x01, 0x14},
        {"readPowerSensor", R, 0x01, 0x15},
        {"changeTempThreshold", R, 0x01, 0x60},
        {"changePowerThreshold", R, 0x01, 0x61},
        {"initializeCommandControl", RW, 0x01, 0x3E},
        {"command16", RW, 0x01, 0x16},
        {"command17", RW, 0x01, 0x17},
        {"command18", RW, 0x01, 0x18},
        {"command19", RW, 0x01, 0x19},
        {"command1A", RW, 0x01, 0x1A},
        {"command1B", RW, 0x01, 0x1B},
        {"command1C", RW, 0x01, 0x1C},
        {"command1D", RW, 0x01, 0x1D},
        {"command1E", RW, 0x01, 0x1E},
        {"command1F", RW, 0x01, 0x1F},
        {"command20", RW, 0x01, 0x20},
        {"command21", RW, 0x01, 0x21},
        {"command22", RW, 0x01, 0x22},
        {"command23", RW, 0x01, 0x23},
        {"command24", RW, 0x01, 0x24},
        {"command25", RW, 0x01, 0x25},
        {"command26", RW, 0x01, 0x26},
        {"command27", RW, 0x01, 0x27},
        {"command28", RW, 0x01, 0x28},
        {"command29", RW, 0x01, 0x29},
        {"command2A", RW, 0x01, 0x2A},
        {"command2B", RW, 0x01, 0x2B},
        {"command2C", RW, 0x01, 0x2C},
        {"command2D", RW, 0x01, 0x2D},
        {"configureSynxDividers", RW, 0x01, 0x2E},
        {"commitSynxTrigger", RW, 0x01, 0x2F},
        {"enableTdc", RW, 0x01, 0x30},
        {"sendTdcSyncPulse", RW, 0x01, 0x31},
        {"fetchTdcMeasurement", RW, 0x01, 0x32},
        {"makeSynxCoarseAdjustment", RW, 0x01, 0x33},
        {"enableSynx", RW, 0x01, 0x51},
        {"command34", RW, 0x01, 0x34},
        {"command35", RW, 0x01, 0x35},
        {"command37", RW, 0x01, 0x37},
        {"waitUntilSettled", RW, 0x01, 0x38},
        {"command39", R, 0x01, 0x39},
        {"getChannelOverloadMask", R, 0x01, 0x3A},
        {"clearChannelOverload", RW, 0x01, 0x3B},
        {"command3C", RW, 0x01, 0x3C},
        {"command3D", RW, 0x01, 0x3D},
        {"command3F", RW, 0x01, 0x3F},
        {"command40", RW, 0x01, 0x40},
        {"getDeviceStatus", R, 0x01, 0x41},
        {"command42", R, 0x01, 0x42},
        {"setTriggerSettings", RW, 0x01, 0x43},
        {"getTriggerSettings", R, 0x01, 0x44},
        {"command45", RW, 0x01, 0x45},
        {"command46", RW, 0x01, 0x46},
        {"command47", RW, 0x01, 0x47},
        {"command48", RW, 0x01, 0x48},
        {"command49", RW, 0x01, 0x49},
        {"command4A", RW, 0x01, 0x4A},
        {"command4B", RW, 0x01, 0x4B},
        {"command4C", RW, 0x01, 0x4C},
        {"command4E", RW, 0x01, 0x4E},
        {"command4F", RW, 0x01, 0x4F},
        {"readDeviceTimestamp", RW, 0x01, 0x50},
        {"command52", RW, 0x01, 0x52},
        {"setProbeCompensationSignal", RW, 0x01, 0x53},
        {"beginSession", RW, 0x01, 0x54},
        {"endSession", RW, 0x01, 0x55},
        {"getIoConnectorDelay", RW, 0x01, 0x56},
        {"commitDigitalSclkAdjustment", RW, 0x01, 0x57},
        {"command58", RW, 0x01, 0x58},
        {"resetDevice", RW, 0x01, 0x59},
        {"command5A", RW, 0x01, 0x5A},
        {"getCpldRevisionDate", RW, 0x01, 0x5B},
        {"command5C", RW, 0x01, 0x5C},
        {"command5D", RW, 0x01, 0x5D},
        {"configureSystemLevelHealthPulse", RW, 0x01, 0x5E},
        {"command5F", RW, 0x01, 0x5F},
        // attribute
        {"getAttribute", R, 0x83, 0x00},
        {"setAttribute", W, 0x83, 0x01},
        {"attributeRequest02", R, 0x83, 0x02},
        // configuration
        {"configurationRequest0B", W, 0x83, 0x0B},
        {"configurationRequest0C", W, 0x83, 0x0C},
        {"configurationRequest0D", W, 0x83, 0x0D},
        {"configurationRequest0E", W, 0x83, 0x0E},
        {"configurationRequest0F", W, 0x83, 0x0F},
        {"configurationRequest10", W, 0x83, 0x10},
        // io
        {"ioRequest14", R, 0x83, 0x14},
        {"ioRequest15", W, 0x83, 0x15},
        {"ioRequest16", R, 0x83, 0x16},
        {"ioRequest17", W, 0x83, 0x17},
        {"ioRequest18", N, 0x83, 0x18},
        // irq
        {"irqRequest1E", W, 0x83, 0x1E},
        {"irqRequest1F", W, 0x83, 0x1F},
        {"irqRequest20", W, 0x83, 0x20},
        // fifo
        {"fifoRequest28", W, 0x83, 0x28},
        {"fifoRequest29", W, 0x83, 0x29},
        {"fifoRequest2A", W, 0x83, 0x2A},
        {"fifoRequest2B", W, 0x83, 0x2B},
        {"fifoRequest2C", W, 0x83, 0x2C},
        {"fifoRequest2D", W, 0x83, 0x2D},
        {"fifoRequest2E", W, 0x83, 0x2E},
        // flash
        {"flashRequest32", W, 0x83, 0x32},
        {"flashRequest33", W, 0x83, 0x33},
        {"flashRequest34", R, 0x83, 0x34},
        {"flashRequest35", W, 0x83, 0x35},
        // p2p
        {"p2pRequest3C", R, 0x83, 0x3C},
        // personality
        {"configurePersonality", W, 0x83, 0x0A},
        // arm
        {"armRequest00", N, 0x81, 0x00},
        {"armRequest01", N, 0x81, 0x01},
        {"armRequest02", N, 0x81, 0x02},
        {"armRequest03", N, 0x81, 0x03},
        {"armRequest04", N, 0x81, 0x04},
        {"armRequest05", N, 0x81, 0x05},
        {"armRequest08", N, 0x81, 0x08},
        {"armRequest09", N, 0x81, 0x09},
        {"armRequest0A", N, 0x81, 0x0A},
        {"armRequest0B", N, 0x81, 0x0B},
        {"armRequest0C", N, 0x81, 0x0C},
        {"armRequest0D", N, 0x81, 0x0D},
        {"armRequest0E", N, 0x81, 0x0E},
        {"armRequest0F", N, 0x81, 0x0F},
        {"armRequest10", N, 0x81, 0x10},
        {"armRequest11", N, 0x81, 0x11},
        {"armRequest12", N, 0x81, 0x12},
        {"armRequest13", N, 0x81, 0x13},
        // deviceWindow
        {"deviceWindowRequest40", N, 0x81, 0x40},
        {"deviceWindowRequest41", N, 0x81, 0x41},
        {"deviceWindowRequest42", N, 0x81, 0x42},
        {"deviceWindowRequest43", N, 0x81, 0x43},
        {"writeWindow", N, 0x81, 0x44},
        {"readWindow", N, 0x81, 0x45},
        {"deviceWindowRequest46", N, 0x81, 0x46},
        {"deviceWindowRequest47", N, 0x81, 0x47},
        {"deviceWindowRequest48", N, 0x81, 0x48},
        // routing
        {"routingRequest00", N, 0x80, 0x00},
        {"routingRequest01", N, 0x80, 0x01},
        {"routingRequest02", N, 0x80, 0x02},
        {"routingRequest03", N, 0x80, 0x03},
        {"routingRequest04", N, 0x80, 0x04},
        {"routingRequest05", N, 0x80, 0x05},
        {"routingRequest06", N, 0x80, 0x06},
        {"routingRequest07", N, 0x80, 0x07},
        {"routingRequest08", N, 0x80, 0x08},
        {"routingRequest0A", N, 0x80, 0x0A},
        {"routingRequest0B", N, 0x80, 0x0B},
    };
    return codes;
}

/// The code the tables give the method; 0 for a method they do not list.
inline std::uint32_t expectedCode(const std::string& method) {
    for (const ExpectedCode& e : expectedCodes()) {
        // This compares the characters, not the pointers, because one side is a std::string. Upper
        // and lower case count, so "command0c" does not find "command0C".
        if (method == e.method) {
            // In the generic Linux layout the direction sits at bit 30, the size at bit 16, the
            // type at bit 8 and the number at bit 0. For command16 that is 0xC0000000 + 0x00200000
            // + 0x0100 + 0x16 = 0xC0200116; for writeWindow, which has no direction bits, it is
            // 0x00208144.
            return _IOC(e.direction, e.type, e.number, 32);
        }
    }
    // Zero cannot be mistaken for a listed code: the size of 32 sets a bit in each code, even
    // where direction and number are both 0.
    return 0;
}

/// Placeholder arguments: zero values, pointers into a zeroed scratch area, the
/// given status.
struct Placeholders {
    // Pointer parameters all receive the start of this area, so two of them in one call alias each
    // other. The alignment suits pointees that need up to 8 bytes, and a callee must stay within
    // 256 bytes. The area is zeroed at construction only, so a reused object still holds what
    // earlier calls wrote.
    alignas(8) std::uint8_t scratch[256] = {};
    // Must point to a live status before a method with a tStatus parameter is called, since get
    // dereferences it without a check. It is not owned here.
    nQVAPALS100::tStatus* status = nullptr;

    // A is the parameter type exactly as the method declares it, including any reference, so the
    // result binds to the parameter without a further conversion. T drops the reference and the
    // outer const to let one test cover both tStatus& and const tStatus&.
    template <class A> A get() {
        using T = std::remove_cvref_t<A>;
        // The status test has to come before the general reference branch. Otherwise a tStatus&
        // parameter would bind to the static object below, and the caller would never see the code
        // the method reports.
        if constexpr (std::is_same_v<T, nQVAPALS100::tStatus>) {
            return *status;
        } else if constexpr (std::is_pointer_v<T>) {
            return reinterpret_cast<T>(scratch);
        } else if constexpr (std::is_reference_v<A>) {
            // A reference needs an object that outlives this function, hence the static. There is
            // one per type T, shared by all Placeholders objects: two parameters of the same type
            // refer to the same object, and a value written through a non-const reference is still
            // there in later calls.
            static T zero{};
            return zero;
        } else {
            // Value initialisation gives 0 for numbers and enumerations, false for bool, and
            // zeroed members for plain aggregates.
            return T{};
        }
    }
};

// The parameter types are deduced from the member pointer, and one placeholder is fetched for
// each. C is deduced separately from the proxy type because the address of an inherited method has
// the base class in its type. The name must not be overloaded, or deduction has nothing to choose
// by. The method's result is dropped.
template <class C, class Result, class... Args>
void callWith(qvK47API::tInterfaceProxy_garnel& proxy, Result (C::*method)(Args...),
              Placeholders& p) {
    (proxy.*method)(p.template get<Args>()...);
}

// One callable entry of the catalogue. Its name is the one to pass to expectedCode, which links a
// call to the code it should carry.
struct Method {
    const char* name;
    // Taken from the kind given in the list, not from the method's signature, so it is only as
    // right as that entry. When it is true, Placeholders::status has to be set before the call.
    bool takesStatus;
    // A plain function pointer is enough because the lambdas capture nothing, and it gives methods
    // with different signatures one common type.
    void (*call)(qvK47API::tInterfaceProxy_garnel&, Placeholders&);
};

/// Every request method of the proxy: the generated ones in slot order, then
/// the device-window requests.
inline const std::vector<Method>& methods() {
    using qvK47API::tInterfaceProxy_garnel;
// Turns one list entry into one Method initialiser. The name is used twice, as text and as a
// member, so the two cannot drift apart. Further arguments of an entry are accepted and ignored,
// and the trailing comma lets entries follow one another without separators.
#define GARNEL_METHOD(kind, name, ...)                                                             \
    {#name, std::string(#kind) == "STD",                                                           \
     [](tInterfaceProxy_garnel& proxy, Placeholders& p) {                                          \
         callWith(proxy, &tInterfaceProxy_garnel::name, p);                                        \
     }},
    // The generated list expands in place, one initialiser per entry, and the window requests are
    // added by hand. A method added to either part also needs a row in expectedCodes, otherwise
    // its lookup gives 0.
    static const std::vector<Method> all = {
        QV_GARNEL_PROXY_REQUESTS(GARNEL_METHOD)
        GARNEL_METHOD(STD, deviceWindowRequest40)
        GARNEL_METHOD(STD, deviceWindowRequest41)
        GARNEL_METHOD(STD, deviceWindowRequest42)
        GARNEL_METHOD(STD, deviceWindowRequest43)
        GARNEL_METHOD(STD, writeWindow)
        GARNEL_METHOD(STD, readWindow)
        GARNEL_METHOD(STD, deviceWindowRequest46)
        GARNEL_METHOD(STD, deviceWindowRequest47)
        GARNEL_METHOD(STD, deviceWindowRequest48)
    };
#undef GARNEL_METHOD
    return all;
}

} // namespace garnel_requests
