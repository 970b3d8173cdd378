// The FPGA interface library calls of the simulated module.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "SimModule.h"
#include "hardware/QvFpgaDll.h"
#include "qvsim.h"

namespace qvsim {
namespace {

// Answers the host library's C calls on behalf of a simulated module. The exported functions are
// thin wrappers: Open finds the module by resource name and files a session handle for it, and the
// later calls go through onSession or onFifo, which take the global mutex and turn the handle back
// into a module. Both then hand the work to run, which logs the call and applies injected errors
// and warnings. FIFO calls also resolve the FIFO index and let the acquisition block push its data
// before the work starts. A handle works only between Open and Close.
std::shared_ptr<Module> sessionModule(std::uint32_t session) {
    const auto& sessions = global().sessions.get();
    auto it = sessions.find(session);
    // Sessions hold weak references, so a handle that is still listed yields null once its module
    // is gone. Callers treat that the same as an unknown handle.
    return it != sessions.end() ? it->second.lock() : nullptr;
}

// One call on a module: logged and counted under the function's name; an
// injected error replaces the work, an injected warning follows work that
// succeeded.
template <class Work>
std::int32_t run(Module& module, const char* function, const std::string& detail, Work&& work) {
    // The line is recorded before the work, so a hook armed in the traffic log fires before the
    // call has had any effect. With logging off the string is not built and kNoLine makes the
    // later annotate a no-op.
    const std::size_t line =
        module.traffic.logging()
            ? module.traffic.record(detail.empty() ? std::string(function)
                                                   : std::string(function) + "(" + detail + ")",
                                    function)
            : Traffic::kNoLine;
    Traffic::Injection due;
    // Asking uses up the injection: a skip or a limited repeat is counted down here, whatever the
    // work returns afterwards.
    const bool injected = module.traffic.takeInjection(function, due);
    std::int32_t result = 0;
    // A negative code means the work never runs, so module state stays as it was. An injected
    // error on Close, for example, leaves the session open.
    if (injected && due.code < 0) {
        result = due.code;
    } else {
        // The mark must outlive the work, so it is a named local that lasts to the end of this
        // branch.
        const auto mark = workingOn(module);
        result = work(module);
        // A real failure wins over an injected warning. With code 5 injected, work returning 0
        // ends as 5, while work returning -3 stays -3.
        if (injected && result == 0) {
            result = due.code;
        }
    }
    // Only non-zero outcomes are added to the log line, for example " -> -3"; a line without a
    // suffix is a call that returned 0.
    if (result != 0) {
        module.traffic.annotate(line, std::to_string(result));
    }
    return result;
}

template <class Work>
std::int32_t onSession(std::uint32_t session, const char* function, const std::string& detail,
                       Work&& work) {
    // The lock is taken before the lookup and declared before the module pointer, so the pointer
    // is dropped while the mutex is still held.
    Lock lock(global().mutex);
    std::shared_ptr<Module> module = sessionModule(session);
    // An unknown handle returns before run, so such a call is neither logged nor counted and uses
    // up no injection.
    if (!module) {
        return QVSIM_ERROR_INVALID_SESSION;
    }
    // The held lock is passed on by reference so that work needing it, such as a FIFO read with a
    // timeout, can be given it.
    return run(*module, function, detail, [&](Module& m) { return work(m, lock); });
}

// A FIFO call; `elementSize` 0 takes a FIFO of either element type. The
// acquisition block first pushes what it has waiting; a count-only read of its
// status FIFO (`countOnly`) is the poll that advances its acquisition.
template <class Work>
std::int32_t onFifo(std::uint32_t session, std::uint32_t fifo, const char* function,
                    std::size_t elementSize, Work&& work, bool countOnly = false) {
    Lock lock(global().mutex);
    std::shared_ptr<Module> module = sessionModule(session);
    if (!module) {
        return QVSIM_ERROR_INVALID_SESSION;
    }
    // The log detail is the FIFO's name, or "fifo N" for an index nobody has looked up, so calls
    // on unknown FIFOs still appear in the log.
    return run(*module, function, module->fifoName(fifo), [&](Module& m) -> std::int32_t {
        Fifo* f = m.fifoByIndex(fifo);
        // The element size must match the call's type: status FIFOs hold 8-byte elements and fetch
        // FIFOs 1-byte ones, so a U8 read of a status FIFO is refused here.
        if (f == nullptr || (elementSize != 0 && f->elementSize() != elementSize)) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        // This has to come before the work so that a read or count sees data that was already due.
        // It runs for property, start and stop calls as well, but not when the index or element
        // size was refused.
        m.acquisition.serve(m, countOnly && m.fifoName(fifo) == m.acquisition.statusFifoName());
        return work(*f, lock);
    });
}

// Picks the next free handle; call it with the global mutex held, since it advances a shared
// counter. The counter moves on from the last handle given out, so a closed handle is not handed
// out again straight away.
std::uint32_t newSessionHandle() {
    std::uint32_t& last = global().lastSession;
    do {
        ++last;
    } while (last == 0 || (last & 0x2000u) != 0 || global().sessions.get().count(last) != 0);
    return last;
}

// T is deduced from the data pointer and gives the element size onFifo checks. A count of 0 is
// passed on as countOnly, which makes the call a poll if the FIFO is the status FIFO.
template <class T>
std::int32_t readFifo(std::uint32_t s, std::uint32_t f, const char* function, T* data,
                      std::size_t count, std::uint32_t timeout, std::size_t* remaining) {
    return onFifo(
        s, f, function, sizeof(T),
        [&](Fifo& fifo, Lock& lock) { return fifo.read(lock, data, count, timeout, remaining); },
        count == 0);
}

// Hands out a pointer to elements instead of copying them; the caller gives them back through
// QvFpgaDll_ReleaseFifoElements. Unlike readFifo it never counts as a status poll, even with a
// count of 0.
template <class T>
std::int32_t acquireRead(std::uint32_t s, std::uint32_t f, const char* function, T** elements,
                         std::size_t count, std::uint32_t timeout, std::size_t* acquired,
                         std::size_t* remaining) {
    return onFifo(s, f, function, sizeof(T), [&](Fifo& fifo, Lock& lock) {
        void* first = nullptr;
        const std::int32_t result = fifo.acquire(lock, elements != nullptr ? &first : nullptr,
                                                 count, timeout, acquired, remaining);
        // The caller's pointer is set only when acquire returns 0, so a failed acquire leaves it
        // as it was. A warning injected by run comes later and does not prevent this.
        if (result == 0) {
            *elements = static_cast<T*>(first);
        }
        return result;
    });
}

// The FIFOs carry data from the device: the host side neither writes nor
// reaches a peer.
std::int32_t unsupported(std::uint32_t s, std::uint32_t f, const char* function) {
    // Going through onFifo keeps the order of errors: a bad session or unknown FIFO is reported
    // first, and only a valid pair gets "not supported". The call is logged like the others.
    return onFifo(s, f, function, 0, [](Fifo&, Lock&) { return QVSIM_ERROR_NOT_SUPPORTED; });
}

// Properties are kept as 64 raw bits whatever type the caller used, so one store serves the I32,
// U32, I64, U64 and pointer variants.
template <class T>
std::int32_t setProperty(std::uint32_t s, std::uint32_t f, const char* function,
                         std::uint32_t property, T value) {
    return onFifo(s, f, function, 0, [&](Fifo& fifo, Lock&) {
        // Clearing the word first gives the bytes a narrower value does not cover a known content.
        // There is no sign extension: on a little-endian machine an I32 of -1 is stored as
        // 0x00000000FFFFFFFF and reads back through the I64 getter as 4294967295.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        fifo.setProperty(property, bits);
        return 0;
    });
}

template <class T>
std::int32_t getProperty(std::uint32_t s, std::uint32_t f, const char* function,
                         std::uint32_t property, T* value) {
    return onFifo(s, f, function, 0, [&](Fifo& fifo, Lock&) -> std::int32_t {
        if (value == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        const std::uint64_t bits = fifo.property(property);
        // Only sizeof(T) bytes are copied, so a 32-bit getter on a little-endian machine returns
        // the low half: stored 0x100000005 reads as 5.
        std::memcpy(value, &bits, sizeof(T));
        return 0;
    });
}

} // namespace
} // namespace qvsim

using namespace qvsim;

extern "C" {

int32_t QvFpgaDll_Open(const char* bitfilePath, const char*, const char* resource, uint32_t,
                       uint32_t* session) {
    // The handle is cleared before anything can fail, so after an error the caller holds 0, which
    // newSessionHandle never gives out.
    if (session != nullptr) {
        *session = 0;
    }
    if (bitfilePath == nullptr || resource == nullptr || session == nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    Lock lock(global().mutex);
    // A missing argument or unknown resource is answered before run and so leaves no trace in the
    // log: without a module there is no traffic to record it in.
    std::shared_ptr<Module> module = findModule(resource);
    if (!module) {
        return QVSIM_ERROR_RESOURCE_NOT_FOUND;
    }
    return run(*module, "QvFpgaDll_Open", {}, [&](Module&) -> std::int32_t {
        struct stat info {};
        // The bitfile only has to exist as a regular file; its content is not read. A directory at
        // that path counts as not found.
        if (::stat(bitfilePath, &info) != 0 || !S_ISREG(info.st_mode)) {
            return QVSIM_ERROR_BITFILE_NOT_FOUND;
        }
        // The handle is taken only after the file check, so a failed open uses up no number.
        const std::uint32_t handle = newSessionHandle();
        // The map entry does not own the module; it refers to it weakly, and an open session does
        // not keep it alive.
        global().sessions.change([&](auto& sessions) { sessions[handle] = module; });
        *session = handle;
        return 0;
    });
}

int32_t QvFpgaDll_Close(uint32_t session, uint32_t) {
    // Only the handle is forgotten; FIFOs and records of the module stay as they are. Closing the
    // same handle twice gives "invalid session" the second time. The module itself stays alive
    // through the pointer onSession holds.
    return onSession(session, "QvFpgaDll_Close", {}, [&](Module&, Lock&) {
        global().sessions.change([&](auto& sessions) { sessions.erase(session); });
        return 0;
    });
}

int32_t QvFpgaDll_Download(uint32_t session) {
    // Nothing is loaded, but the call still checks the session, appears in the log and can be made
    // to fail by an injection.
    return onSession(session, "QvFpgaDll_Download", {}, [](Module&, Lock&) { return 0; });
}

int32_t QvFpgaDll_Run(uint32_t session, uint32_t) {
    return onSession(session, "QvFpgaDll_Run", {}, [](Module&, Lock&) { return 0; });
}

int32_t QvFpgaDll_ClientFunctionCall(uint32_t session, uint32_t function, const void*, void* inOut,
                                     size_t inOutSize, void*, size_t) {
    // The function number goes into the log line in decimal, so calls for different functions can
    // be told apart there while the count stays under one name.
    return onSession(session, "QvFpgaDll_ClientFunctionCall", std::to_string(function),
                     [&](Module& m, Lock&) -> std::int32_t {
                         if (function != QVFPGADLL_FUNCTION_DEVICE_NODE) {
                             return QVSIM_ERROR_NOT_SUPPORTED;
                         }
                         if (inOut == nullptr || inOutSize < sizeof(QvFpgaDll_BufferRecord)) {
                             return QVSIM_ERROR_INVALID_PARAMETER;
                         }
                         QvFpgaDll_BufferRecord record;
                         // Copying the record out avoids relying on the alignment of the caller's
                         // untyped block.
                         std::memcpy(&record, inOut, sizeof record);
                         const std::string path = QVSIM_DEVICE_PREFIX + m.resource;
                         if (record.buffer == nullptr) {
                             return QVSIM_ERROR_INVALID_PARAMETER;
                         }
                         // The capacity must include the terminating NUL: a path of 10 characters
                         // needs 11 bytes. When it does not fit, nothing is written.
                         if (path.size() + 1 > record.capacity) {
                             return QVSIM_ERROR_BUFFER_TOO_SMALL;
                         }
                         std::memcpy(record.buffer, path.c_str(), path.size() + 1);
                         return 0;
                     });
}

int32_t QvFpgaDll_GetBitfileSignature(uint32_t session, uint32_t* signature, size_t* count) {
    return onSession(
        session, "QvFpgaDll_GetBitfileSignature", {}, [&](Module&, Lock&) -> std::int32_t {
            static const uint32_t kWords[] = {QVSIM_SIGNATURE_WORD0, QVSIM_SIGNATURE_WORD1,
                                              QVSIM_SIGNATURE_WORD2, QVSIM_SIGNATURE_WORD3};
            if (signature == nullptr || count == nullptr) {
                return QVSIM_ERROR_INVALID_PARAMETER;
            }
            // The count goes in as room and comes out as words needed, in words rather than bytes.
            // A caller with 3 gets 4 back and an error, and can retry; one with 8 gets 4 words and
            // a count of 4.
            if (*count < 4) {
                *count = 4;
                return QVSIM_ERROR_BUFFER_TOO_SMALL;
            }
            std::memcpy(signature, kWords, sizeof kWords);
            *count = 4;
            return 0;
        });
}

int32_t QvFpgaDll_FindFifoPrivate(uint32_t session, const char* name, uint32_t, uint32_t* index) {
    // A null name becomes an empty string, because building a std::string from null is undefined.
    // The null itself is refused inside the call, after it has been logged.
    const std::string text = name != nullptr ? name : "";
    return onSession(session, "QvFpgaDll_FindFifoPrivate", text,
                     [&](Module& m, Lock&) -> std::int32_t {
                         if (name == nullptr || index == nullptr) {
                             return QVSIM_ERROR_INVALID_PARAMETER;
                         }
                         // The lookup also creates: the first request for a valid name such as
                         // "acq.fetch fifo 0" makes the FIFO and gives it the next index, and
                         // later requests return the same one. Numbers run from 0 to 255 without
                         // leading zeros, so "acq.fetch fifo 07" is not found.
                         if (m.fifoByName(text) == nullptr) {
                             return QVSIM_ERROR_NAME_NOT_FOUND;
                         }
                         *index = m.fifoIndices.at(text);
                         return 0;
                     });
}

int32_t QvFpgaDll_FindRegisterPrivate(uint32_t session, const char* name, uint32_t,
                                      uint32_t* index) {
    // The simulated bitfile has no registers the stack looks up.
    return onSession(session, "QvFpgaDll_FindRegisterPrivate", name != nullptr ? name : "",
                     [&](Module&, Lock&) -> std::int32_t {
                         return name == nullptr || index == nullptr ? QVSIM_ERROR_INVALID_PARAMETER
                                                                    : QVSIM_ERROR_NAME_NOT_FOUND;
                     });
}

int32_t QvFpgaDll_ConfigureFifo2(uint32_t session, uint32_t fifo, size_t requestedDepth,
                                 size_t* actualDepth) {
    // The FIFO itself settles the depth and the result code; element size 0 lets the call work on
    // either kind of FIFO.
    return onFifo(session, fifo, "QvFpgaDll_ConfigureFifo2", 0,
                  [&](Fifo& f, Lock&) { return f.configure(requestedDepth, actualDepth); });
}

int32_t QvFpgaDll_StartFifo(uint32_t session, uint32_t fifo) {
    return onFifo(session, fifo, "QvFpgaDll_StartFifo", 0, [](Fifo& f, Lock&) {
        f.start();
        return 0;
    });
}

int32_t QvFpgaDll_StopFifo(uint32_t session, uint32_t fifo) {
    return onFifo(session, fifo, "QvFpgaDll_StopFifo", 0, [](Fifo& f, Lock&) {
        f.stop();
        return 0;
    });
}

int32_t QvFpgaDll_ReadFifoU8(uint32_t session, uint32_t fifo, uint8_t* data, size_t count,
                             uint32_t timeout, size_t* elementsRemaining) {
    return readFifo(session, fifo, "QvFpgaDll_ReadFifoU8", data, count, timeout, elementsRemaining);
}

int32_t QvFpgaDll_ReadFifoU64(uint32_t session, uint32_t fifo, uint64_t* data, size_t count,
                              uint32_t timeout, size_t* elementsRemaining) {
    return readFifo(session, fifo, "QvFpgaDll_ReadFifoU64", data, count, timeout,
                    elementsRemaining);
}

int32_t QvFpgaDll_WriteFifoU8(uint32_t session, uint32_t fifo, const uint8_t*, size_t, uint32_t,
                              size_t*) {
    return unsupported(session, fifo, "QvFpgaDll_WriteFifoU8");
}

int32_t QvFpgaDll_WriteFifoU64(uint32_t session, uint32_t fifo, const uint64_t*, size_t, uint32_t,
                               size_t*) {
    return unsupported(session, fifo, "QvFpgaDll_WriteFifoU64");
}

int32_t QvFpgaDll_AcquireFifoReadElementsU8(uint32_t session, uint32_t fifo, uint8_t** elements,
                                            size_t count, uint32_t timeout,
                                            size_t* elementsAcquired, size_t* elementsRemaining) {
    return acquireRead(session, fifo, "QvFpgaDll_AcquireFifoReadElementsU8", elements, count,
                       timeout, elementsAcquired, elementsRemaining);
}

int32_t QvFpgaDll_AcquireFifoReadElementsU64(uint32_t session, uint32_t fifo, uint64_t** elements,
                                             size_t count, uint32_t timeout,
                                             size_t* elementsAcquired, size_t* elementsRemaining) {
    return acquireRead(session, fifo, "QvFpgaDll_AcquireFifoReadElementsU64", elements, count,
                       timeout, elementsAcquired, elementsRemaining);
}

int32_t QvFpgaDll_AcquireFifoWriteElementsU8(uint32_t session, uint32_t fifo, uint8_t**, size_t,
                                             uint32_t, size_t*, size_t*) {
    return unsupported(session, fifo, "QvFpgaDll_AcquireFifoWriteElementsU8");
}

int32_t QvFpgaDll_AcquireFifoWriteElementsU64(uint32_t session, uint32_t fifo, uint64_t**, size_t,
                                              uint32_t, size_t*, size_t*) {
    return unsupported(session, fifo, "QvFpgaDll_AcquireFifoWriteElementsU64");
}

int32_t QvFpgaDll_ReleaseFifoElements(uint32_t session, uint32_t fifo, size_t count) {
    // Only a count is given, with no typed pointer, so either element size is accepted and the
    // FIFO judges whether the count fits.
    return onFifo(session, fifo, "QvFpgaDll_ReleaseFifoElements", 0,
                  [&](Fifo& f, Lock&) { return f.release(count); });
}

int32_t QvFpgaDll_GetPeerToPeerFifoEndpoint(uint32_t session, uint32_t fifo, uint32_t*) {
    return unsupported(session, fifo, "QvFpgaDll_GetPeerToPeerFifoEndpoint");
}

int32_t QvFpgaDll_SetFifoPropertyI32(uint32_t session, uint32_t fifo, uint32_t property,
                                     int32_t value) {
    return setProperty(session, fifo, "QvFpgaDll_SetFifoPropertyI32", property, value);
}

int32_t QvFpgaDll_SetFifoPropertyU32(uint32_t session, uint32_t fifo, uint32_t property,
                                     uint32_t value) {
    return setProperty(session, fifo, "QvFpgaDll_SetFifoPropertyU32", property, value);
}

int32_t QvFpgaDll_SetFifoPropertyI64(uint32_t session, uint32_t fifo, uint32_t property,
                                     int64_t value) {
    return setProperty(session, fifo, "QvFpgaDll_SetFifoPropertyI64", property, value);
}

int32_t QvFpgaDll_SetFifoPropertyU64(uint32_t session, uint32_t fifo, uint32_t property,
                                     uint64_t value) {
    return setProperty(session, fifo, "QvFpgaDll_SetFifoPropertyU64", property, value);
}

int32_t QvFpgaDll_SetFifoPropertyPtr(uint32_t session, uint32_t fifo, uint32_t property,
                                     void* value) {
    // Here T is void*, so the address itself is stored, not what it points to.
    return setProperty(session, fifo, "QvFpgaDll_SetFifoPropertyPtr", property, value);
}

int32_t QvFpgaDll_GetFifoPropertyI32(uint32_t session, uint32_t fifo, uint32_t property,
                                     int32_t* value) {
    return getProperty(session, fifo, "QvFpgaDll_GetFifoPropertyI32", property, value);
}

int32_t QvFpgaDll_GetFifoPropertyU32(uint32_t session, uint32_t fifo, uint32_t property,
                                     uint32_t* value) {
    return getProperty(session, fifo, "QvFpgaDll_GetFifoPropertyU32", property, value);
}

int32_t QvFpgaDll_GetFifoPropertyI64(uint32_t session, uint32_t fifo, uint32_t property,
                                     int64_t* value) {
    return getProperty(session, fifo, "QvFpgaDll_GetFifoPropertyI64", property, value);
}

int32_t QvFpgaDll_GetFifoPropertyU64(uint32_t session, uint32_t fifo, uint32_t property,
                                     uint64_t* value) {
    return getProperty(session, fifo, "QvFpgaDll_GetFifoPropertyU64", property, value);
}

int32_t QvFpgaDll_GetFifoPropertyPtr(uint32_t session, uint32_t fifo, uint32_t property,
                                     void** value) {
    return getProperty(session, fifo, "QvFpgaDll_GetFifoPropertyPtr", property, value);
}

int32_t QvFpgaDll_CommitFifoConfiguration(uint32_t session, uint32_t fifo) {
    // Nothing waits for a commit: depth and properties were passed to the FIFO by their own calls.
    return onFifo(session, fifo, "QvFpgaDll_CommitFifoConfiguration", 0,
                  [](Fifo&, Lock&) { return 0; });
}

} // extern "C"
