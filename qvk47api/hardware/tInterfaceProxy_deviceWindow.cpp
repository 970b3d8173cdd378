/*
 * Packs the arguments of each device-window request into a fixed-size block and sends it with
 * issueRequest under that request's code. Values sit at explicit byte offsets, 8-byte fields
 * first, then a flag byte if there is one, and last the caller's current status code. Names and
 * buffers travel as addresses, not as copied contents. Requests that return a number read it from
 * the start of the reply; the others have a 4-byte reply and report through the status alone.
 */
#include "hardware/iInterfaceProxy_deviceWindow.h"

#include "hardware/proxyRequest.h"

namespace qvK47API {

using codegen::address;
using codegen::issueRequest;
using codegen::tBlock;

void tInterfaceProxy_deviceWindow::deviceWindowRequest40(const char* name, uint32_t nameLength,
                                                         uint64_t offset, uint64_t count,
                                                         uint8_t value,
                                                         nQVAPALS100::tStatus& status) {
    tBlock<40> in;
    in.put<uint64_t>(0, address(name));
    // The 32-bit length is widened to fill its 8-byte field, which keeps the next field at offset
    // 16.
    in.put<uint64_t>(8, nameLength);
    in.put<uint64_t>(16, offset);
    in.put<uint64_t>(24, count);
    in.put<uint8_t>(32, value);
    // The byte at 32 is followed by three unused ones, so that the 4-byte code starts at a
    // multiple of four: 36 + 4 gives the block's 40 bytes.
    in.put<int32_t>(36, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kRequest40, in, out, 0, status, __LINE__);
}

uint64_t tInterfaceProxy_deviceWindow::deviceWindowRequest41(nQVAPALS100::tStatus& status) {
    tBlock<4> in;
    in.put<int32_t>(0, static_cast<int32_t>(status.getCode()));
    tBlock<16> out;
    // The 8 passed here equals the width of the value at the front of the 16-byte reply; requests
    // without a value pass 0.
    if (!issueRequest(*this, kRequest41, in, out, 8, status, __LINE__)) {
        // The reply is not read after a failed request. A returned 0 is therefore no proof of
        // success, and callers have to consult the status.
        return 0;
    }
    return out.get<uint64_t>(0);
}

void tInterfaceProxy_deviceWindow::deviceWindowRequest42(uint64_t a,
                                                         nQVAPALS100::tStatus& status) {
    tBlock<16> in;
    in.put<uint64_t>(0, a);
    // Data ends at byte 12, while the block is rounded up to 16, a multiple of its 8-byte field.
    in.put<int32_t>(8, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kRequest42, in, out, 0, status, __LINE__);
}

uint64_t tInterfaceProxy_deviceWindow::deviceWindowRequest43(uint64_t a, uint64_t b,
                                                             nQVAPALS100::tStatus& status) {
    tBlock<24> in;
    in.put<uint64_t>(0, a);
    in.put<uint64_t>(8, b);
    in.put<int32_t>(16, static_cast<int32_t>(status.getCode()));
    tBlock<16> out;
    if (!issueRequest(*this, kRequest43, in, out, 8, status, __LINE__)) {
        return 0;
    }
    return out.get<uint64_t>(0);
}

void tInterfaceProxy_deviceWindow::writeWindow(const char* name, uint32_t nameLength,
                                               const void* buffer, uint64_t offset,
                                               uint64_t count, uint8_t flag,
                                               nQVAPALS100::tStatus& status) {
    tBlock<48> in;
    in.put<uint64_t>(0, address(name));
    in.put<uint64_t>(8, nameLength);
    // The buffer address comes before offset and count here, but after them in readWindow; the two
    // layouts are not interchangeable.
    in.put<uint64_t>(16, address(buffer));
    in.put<uint64_t>(24, offset);
    in.put<uint64_t>(32, count);
    in.put<uint8_t>(40, flag);
    // The flag at 40 pushes the code to 44. Request 46 has the same fields without a flag, so its
    // code sits at 40 in a block of equal size.
    in.put<int32_t>(44, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kWriteWindow, in, out, 0, status, __LINE__);
}

void tInterfaceProxy_deviceWindow::readWindow(const char* name, uint32_t nameLength,
                                              uint64_t offset, uint64_t count, void* buffer,
                                              nQVAPALS100::tStatus& status) {
    tBlock<48> in;
    in.put<uint64_t>(0, address(name));
    in.put<uint64_t>(8, nameLength);
    in.put<uint64_t>(16, offset);
    in.put<uint64_t>(24, count);
    // Only the address is sent, so the buffer must stay valid and have room for the data until the
    // call returns.
    in.put<uint64_t>(32, address(buffer));
    in.put<int32_t>(40, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kReadWindow, in, out, 0, status, __LINE__);
}

void tInterfaceProxy_deviceWindow::deviceWindowRequest46(const char* name, uint32_t nameLength,
                                                         const void* source, uint64_t offset,
                                                         uint64_t count,
                                                         nQVAPALS100::tStatus& status) {
    tBlock<48> in;
    in.put<uint64_t>(0, address(name));
    in.put<uint64_t>(8, nameLength);
    in.put<uint64_t>(16, address(source));
    in.put<uint64_t>(24, offset);
    in.put<uint64_t>(32, count);
    in.put<int32_t>(40, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kRequest46, in, out, 0, status, __LINE__);
}

void tInterfaceProxy_deviceWindow::deviceWindowRequest47(const char* name, uint32_t nameLength,
                                                         uint64_t offset, uint64_t count,
                                                         void* destination,
                                                         nQVAPALS100::tStatus& status) {
    tBlock<48> in;
    in.put<uint64_t>(0, address(name));
    in.put<uint64_t>(8, nameLength);
    in.put<uint64_t>(16, offset);
    in.put<uint64_t>(24, count);
    // Same field order and offsets as readWindow; only the request code tells the two apart.
    in.put<uint64_t>(32, address(destination));
    in.put<int32_t>(40, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kRequest47, in, out, 0, status, __LINE__);
}

void tInterfaceProxy_deviceWindow::deviceWindowRequest48(const char* name, uint32_t nameLength,
                                                         uint64_t offset, uint64_t count,
                                                         nQVAPALS100::tStatus& status) {
    tBlock<40> in;
    in.put<uint64_t>(0, address(name));
    in.put<uint64_t>(8, nameLength);
    in.put<uint64_t>(16, offset);
    in.put<uint64_t>(24, count);
    // With no buffer address in this request, the code moves up to 32, directly behind the count.
    in.put<int32_t>(32, static_cast<int32_t>(status.getCode()));
    tBlock<4> out;
    issueRequest(*this, kRequest48, in, out, 0, status, __LINE__);
}

} // namespace qvK47API
