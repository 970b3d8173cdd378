// Method definitions of a generated driver proxy from the rows of
// garnelRequests.h. The including source defines QV_PROXY_CLASS (the proxy
// class) and expands its rows with QV_DEFINE_REQUEST inside namespace
// qvK47API.
#pragma once

#include "hardware/garnelRequests.h"
#include "hardware/proxyFields.h"
#include "hardware/proxyRequest.h"

namespace qvK47API::codegen {

// The site line of a request names its slot in the family proxy's table (1:
// command01), so a driver status in a report points at the request that
// carried it, whichever proxy issued it.
enum tRequestSite : std::int64_t {
    kSiteBeforeFirst = 0,
#define QV_SITE(kind, name, ...) kSite_##name,
    QV_GARNEL_PROXY_REQUESTS(QV_SITE)
#undef QV_SITE
};

} // namespace qvK47API::codegen

#define QV_UNPACK(...) __VA_ARGS__
#define QV_IN(offset, argument) codegen::putField<offset>(in, argument);
#define QV_IN_BYTES(offset, pointer, count) codegen::putBytes<offset, count>(in, pointer);
#define QV_IN_ADDRESS(offset, pointer) codegen::putField<offset>(in, codegen::address(pointer));
#define QV_IN_POINTEE(offset, pointer) codegen::putPointee<offset>(in, pointer);
#define QV_STATUS(offset)                                                                          \
    codegen::putField<offset>(in, static_cast<std::int32_t>(status.getCode()));
#define QV_PRESET(offset, value) codegen::putField<offset>(out, value);
#define QV_OUT(offset, pointer) codegen::getInto<offset>(out, pointer);
#define QV_OUT_BYTES(offset, pointer, count) codegen::getBytes<offset, count>(out, pointer);
#define QV_RESULT(offset) return codegen::getField<offset, tResult>(out);

// The standard method: skip on an earlier error, pack, one request, merge a
// failed system call, else record the driver's status and deliver the outputs.
#define QV_DEFINE_STD(name, code, R, params, inSize, inFields, outSize, outFields, statusAt)       \
    R QV_PROXY_CLASS::name params {                                                                \
        using tResult = R;                                                                         \
        static_assert((statusAt) + 4 <= (outSize), "driver status outside the output block");      \
        if (status.isFatal()) {                                                                    \
            return tResult();                                                                      \
        }                                                                                          \
        codegen::tBlock<outSize> out;                                                              \
        codegen::tBlock<inSize> in;                                                                \
        QV_UNPACK inFields;                                                                        \
        if (!codegen::issueRequest(*this, code, in, out, statusAt, status,                         \
                                   codegen::kSite_##name)) {                                       \
            return tResult();                                                                      \
        }                                                                                          \
        QV_UNPACK outFields;                                                                       \
        return tResult();                                                                          \
    }

// No status to test or to report to: the request's outcome is discarded.
#define QV_DEFINE_NOSTATUS(name, code, R, params, inSize, inFields, outSize, outFields, statusAt)  \
    R QV_PROXY_CLASS::name params {                                                                \
        codegen::tBlock<inSize> in;                                                                \
        QV_UNPACK inFields;                                                                        \
        nQVAPALS100::tStatus discarded;                                                            \
        tDeviceInterfaceProxy::ioctl(code, in.bytes, in.size(), nullptr, 0, discarded);            \
    }

#define QV_DEFINE_REQUEST(kind, ...) QV_DEFINE_##kind(__VA_ARGS__)
