// The control interface of the simulated module (include/qvsim.h).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "SimDriver.h"
#include "SimModule.h"
#include "qvsim.h"

using namespace qvsim;

namespace {

// Resource names of exactly 200 characters are still accepted by qvsim_createModule; 201 are
// refused.
constexpr std::size_t kLongestResource = 200;

// Runs `work` on the resource's module under the lock; `missing` when there is none.
template <class Result, class Work>
Result withModule(const char* resource, Result missing, Work&& work) {
    // Declared first and so destroyed last: the module reference and the mark below are both given
    // up while the mutex is still held. The work must not take this mutex again itself.
    std::lock_guard lock(global().mutex);
    // A null resource is looked up as the empty name, which qvsim_createModule refuses to
    // register, so it ends like an unknown one. The shared pointer keeps the module alive for the
    // length of the call.
    std::shared_ptr<Module> module = findModule(resource != nullptr ? resource : "");
    if (!module) {
        return missing;
    }
    // The result needs a name: an unnamed temporary would be destroyed at the end of this line,
    // before the work has run.
    const auto mark = workingOn(*module);
    return work(*module);
}

// The number is appended with no separator, so the prefix has to bring its own trailing space:
// "acq.status fifo " and 3 give "acq.status fifo 3".
std::string fifoName(const char* prefix, std::uint32_t fifo) {
    return prefix + std::to_string(fifo);
}

// The count is in elements, not bytes: callers hand in 64-bit words for status and single bytes
// for fetch data, and the void pointer drops that type, so the width must come from the FIFO. An
// unknown resource, an unknown FIFO and null elements all give 0.
size_t push(const char* resource, const std::string& name, const void* elements, size_t count) {
    return withModule(resource, size_t{0}, [&](Module& m) -> size_t {
        Fifo* fifo = m.fifoByName(name);
        return fifo != nullptr && elements != nullptr ? fifo->push(elements, count) : 0;
    });
}

} // namespace

extern "C" {

// Arguments and directory are checked before the lock is taken; the duplicate check, construction
// and registration then happen under it. The module is registered last, so a failure on the way
// leaves the registry as it was.
int32_t qvsim_createModule(const char* resource, uint32_t productId, const char* imageDirectory) {
    // The null test has to come first, because the other three read the string.
    if (resource == nullptr || *resource == '\0' || std::strlen(resource) > kLongestResource ||
        std::strchr(resource, '/') != nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    // Null and the empty string both mean a module without an image directory, which skips the
    // directory check and the window check below.
    const std::string directory = imageDirectory != nullptr ? imageDirectory : "";
    struct stat info {};
    // A path that does not exist and a path to a plain file give the same error. The mode is read
    // only once stat has succeeded and filled it in.
    if (!directory.empty() && (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        return QVSIM_ERROR_IMAGE_FILE;
    }
    // Held from the duplicate check to the insertion, so two calls with the same name cannot both
    // find it free.
    std::lock_guard lock(global().mutex);
    if (global().modules.get().count(resource) != 0) {
        return QVSIM_ERROR_EXISTS;
    }
    auto module = std::make_shared<Module>(resource, productId, directory);
    // With a directory given, a single window that is not persistent refuses the whole module. The
    // local pointer is then its owner and discards it on return.
    if (!directory.empty()) {
        for (const auto& [name, window] : module->windows) {
            if (!window.persistent()) {
                return QVSIM_ERROR_IMAGE_FILE;
            }
        }
    }
    // The pointer is moved into the registry, so the local one is empty afterwards and must not be
    // used below this line.
    global().modules.change([&](auto& modules) { modules.emplace(resource, std::move(module)); });
    return 0;
}

// Erasing drops the registry's reference. A caller that still holds a shared pointer to the module
// keeps the object alive until it lets go, though the name can be created anew at once.
int32_t qvsim_destroyModule(const char* resource) {
    std::lock_guard lock(global().mutex);
    if (resource == nullptr || global().modules.get().count(resource) == 0) {
        return QVSIM_ERROR_RESOURCE_NOT_FOUND;
    }
    global().modules.change([&](auto& modules) { modules.erase(resource); });
    // Waiting FIFO calls see their module gone.
    global().changed.notify_all();
    return 0;
}

// Modules and sessions are emptied under one lock, so nobody else holding it sees one cleared
// without the other. qvsim_destroyModule, by contrast, changes just the modules.
void qvsim_reset(void) {
    std::lock_guard lock(global().mutex);
    global().modules.replace({});
    global().sessions.replace({});
    global().changed.notify_all();
}

int32_t qvsim_injectFpgaStatus(const char* resource, const char* function, int32_t code,
                               int32_t skip, int32_t times) {
    if (function == nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        // The second value is the errno, which qvsim_injectRequest fills from its argument; an
        // injected function status has none, so it is 0.
        m.traffic.inject(function, {code, 0, skip, times});
        return 0;
    });
}

int32_t qvsim_injectRequest(const char* resource, uint32_t request, int32_t driverStatus,
                            int32_t errnoValue, int32_t skip, int32_t times) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        // A request code that findRequest does not know is refused here, so a mistyped code fails
        // at once instead of leaving an injection that waits for nothing.
        if (findRequest(request) == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        // Requests share the injection table with function names, so the code becomes text: 0x2A
        // gives "0x0000002A". That is ten characters and a terminator, which fits in 16. The
        // padding and upper case are part of the key, so any change must be matched where requests
        // are looked up.
        char key[16];
        std::snprintf(key, sizeof key, "0x%08X", request);
        m.traffic.inject(key, {driverStatus, errnoValue, skip, times});
        return 0;
    });
}

int32_t qvsim_clearInjections(const char* resource) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [](Module& m) {
        m.traffic.clearInjections();
        return 0;
    });
}

size_t qvsim_logSize(const char* resource) {
    return withModule(resource, size_t{0}, [](Module& m) { return m.traffic.lines().size(); });
}

// Returns the full length of the line, not what was copied, so a result of at least the capacity
// means the text was cut. A line of 10 characters with capacity 4 copies 3 and a terminator and
// returns 10. A null buffer just asks for the length.
size_t qvsim_logLine(const char* resource, size_t index, char* buffer, size_t capacity) {
    return withModule(resource, size_t{0}, [&](Module& m) -> size_t {
        const std::string* kept = m.traffic.lines().line(index);
        // No line at this index: the result is 0 and the buffer is left untouched, without even a
        // terminator.
        if (kept == nullptr) {
            return 0;
        }
        const std::string& line = *kept;
        if (buffer != nullptr && capacity != 0) {
            const size_t n = std::min(line.size(), capacity - 1);
            std::memcpy(buffer, line.data(), n);
            buffer[n] = '\0';
        }
        return line.size();
    });
}

// An unknown resource and a null name both read as a count of 0, so the result cannot tell a
// missing module from a quiet one.
int64_t qvsim_count(const char* resource, const char* name) {
    return withModule(resource, int64_t{0},
                      [&](Module& m) { return name != nullptr ? m.traffic.count(name) : 0; });
}

int32_t qvsim_clearLog(const char* resource) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [](Module& m) {
        m.traffic.clear();
        return 0;
    });
}

int32_t qvsim_setLogging(const char* resource, int on) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        m.traffic.setLogging(on != 0);
        return 0;
    });
}

int32_t qvsim_setLogHook(const char* resource, const char* line, qvsim_LogHook hook,
                         void* context) {
    // Checked before the module is looked up, so a hook without a line is an invalid parameter
    // even for an unknown resource.
    if (hook != nullptr && line == nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        // A null hook takes the old one off, and the line is then replaced by an empty one, which
        // is why it may be null in that case. The context is passed on as a bare pointer, so what
        // it points to must outlive the hook.
        m.traffic.setHook(hook != nullptr ? line : "", hook, context);
        return 0;
    });
}

int32_t qvsim_setResponse(const char* resource, uint32_t request, const void* bytes, size_t size) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        const RequestEntry* entry = findRequest(request);
        // The scripted bytes may reach up to offset statusAt but not into it: with statusAt 16, a
        // size of 16 is accepted and 17 refused.
        if (entry == nullptr || size > entry->statusAt || (size != 0 && bytes == nullptr)) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        // Size 0 removes the entry instead of storing an empty one, so a lookup by request finds
        // no scripted response again.
        if (size == 0) {
            m.responses.erase(request);
        } else {
            const auto* first = static_cast<const uint8_t*>(bytes);
            m.responses[request].assign(first, first + size);
        }
        return 0;
    });
}

int32_t qvsim_setRoutingTopographyName(const char* resource, const void* bytes, size_t size) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (size != 0 && bytes == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        const auto* first = static_cast<const uint8_t*>(bytes);
        // The bytes are taken by length, so zeros within them are kept and no terminator is added.
        // Size 0 leaves the name empty.
        m.routing.topographyName.assign(first, first + size);
        return 0;
    });
}

int32_t qvsim_setRoutingCandidates(const char* resource, const void* records, size_t count,
                                   uint32_t resultWord) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (count != 0 && records == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        const auto* first = static_cast<const uint8_t*>(records);
        // The count is in records, so it is scaled to bytes here. The new list replaces the
        // previous one, and the result word is set with it under the same lock, so the two stay a
        // pair.
        m.routing.candidates.assign(first, first + count * QVSIM_ROUTE_CANDIDATE_BYTES);
        m.routing.calculationResult = resultWord;
        return 0;
    });
}

size_t qvsim_lastRoutingSeeds(const char* resource, void* records, size_t capacity) {
    return withModule(resource, size_t{0}, [&](Module& m) -> size_t {
        const std::vector<uint8_t>& seeds = m.routing.lastSeeds;
        // The seeds are kept as plain bytes; the division gives whole records, and a partial one
        // at the end would not be counted.
        const size_t count = seeds.size() / QVSIM_ROUTE_SEED_BYTES;
        if (records != nullptr) {
            // With 5 seeds and capacity 2, 2 records are copied and 5 is returned, so the caller
            // can see that its buffer was too small.
            std::memcpy(records, seeds.data(), std::min(count, capacity) * QVSIM_ROUTE_SEED_BYTES);
        }
        return count;
    });
}

// Works like qvsim_lastRoutingSeeds, but the capacity and the result count 32-bit identifiers
// rather than records.
size_t qvsim_lastRoutingDestinations(const char* resource, uint32_t* ids, size_t capacity) {
    return withModule(resource, size_t{0}, [&](Module& m) -> size_t {
        const std::vector<uint32_t>& destinations = m.routing.lastDestinations;
        if (ids != nullptr) {
            std::copy_n(destinations.begin(), std::min(destinations.size(), capacity), ids);
        }
        return destinations.size();
    });
}

int32_t qvsim_setRoutingHolders(const char* resource, const void* records, size_t count) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (count != 0 && records == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        const auto* first = static_cast<const uint8_t*>(records);
        // Replaces the whole list, so count 0 is the way to clear all holders.
        m.routing.holders.assign(first, first + count * QVSIM_RESERVATION_HOLDER_BYTES);
        return 0;
    });
}

int32_t qvsim_setRoutingPath(const char* resource, const uint32_t* ids, size_t count) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (count != 0 && ids == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        m.routing.path.assign(ids, ids + count);
        return 0;
    });
}

int32_t qvsim_notificationRegistration(const char* resource, uint64_t* identifier, uint32_t* port,
                                       uint32_t* index) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        // While nothing is armed the three outputs are left unwritten, so they must not be read
        // after this error. Once armed, each pointer may be null if its value is not wanted.
        if (!m.routing.armed) {
            return QVSIM_ERROR_NAME_NOT_FOUND;
        }
        if (identifier != nullptr) {
            *identifier = m.routing.identifier;
        }
        if (port != nullptr) {
            *port = m.routing.port;
        }
        if (index != nullptr) {
            *index = m.routing.index;
        }
        return 0;
    });
}

size_t qvsim_lastRequestInput(const char* resource, uint32_t request, void* buffer,
                              size_t capacity) {
    return withModule(resource, size_t{0}, [&](Module& m) -> size_t {
        // Uses find, since the index operator would add an empty entry for a request that was
        // merely asked about.
        auto it = m.lastInputs.find(request);
        if (it == m.lastInputs.end()) {
            return 0;
        }
        if (buffer != nullptr) {
            // The copy is cut to the capacity, yet the full size is returned. This is binary data,
            // so unlike qvsim_logLine no terminator is written.
            std::memcpy(buffer, it->second.data(), std::min(capacity, it->second.size()));
        }
        return it->second.size();
    });
}

size_t qvsim_readRecord(const char* resource, uint32_t writeRequest, uint32_t index, int committed,
                        void* buffer, size_t capacity) {
    return withModule(resource, size_t{0}, [&](Module& m) -> size_t {
        // The pending and the committed copy are looked up separately, so a test can compare what
        // was written with what has been committed. Null from either lookup gives 0.
        const std::vector<uint8_t>* record = committed != 0
                                                 ? m.records.committed(writeRequest, index)
                                                 : m.records.pending(writeRequest, index);
        if (record == nullptr) {
            return 0;
        }
        if (buffer != nullptr) {
            std::memcpy(buffer, record->data(), std::min(capacity, record->size()));
        }
        return record->size();
    });
}

int32_t qvsim_setChannelOverload(const char* resource, uint8_t mask, int persistent) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        m.device.overloadMask = mask;
        m.device.overloadPersists = persistent != 0;
        return 0;
    });
}

// Count 0 empties the answer and so undoes an earlier script.
int32_t qvsim_setRecordProgressAnswer(const char* resource, uint32_t fifo, const uint64_t* words,
                                      size_t count) {
    if (count != 0 && words == nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        m.acquisition.progressFifo = fifo;
        m.acquisition.progressAnswer.assign(words, words + count);
        return 0;
    });
}

int32_t qvsim_setAcquisitionTiming(const char* resource, int32_t mode, uint64_t samplesPerPoll,
                                   uint64_t triggerDelay) {
    // A range check: it relies on the instant mode having the lowest value and the software
    // trigger mode the highest. A new mode has to lie between them or move a bound.
    if (mode < QVSIM_TIMING_INSTANT || mode > QVSIM_TIMING_SOFTWARE_TRIGGER) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        m.acquisition.timing = mode;
        m.acquisition.samplesPerPoll = samplesPerPoll;
        m.acquisition.triggerDelay = triggerDelay;
        return 0;
    });
}

int32_t qvsim_sendSoftwareTrigger(const char* resource) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [](Module& m) {
        // A counter instead of a flag, so several triggers sent in a row add up and are not merged
        // into one.
        ++m.acquisition.softwareTriggers;
        return 0;
    });
}

int32_t qvsim_setDataOverflow(const char* resource, int overflow) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        m.acquisition.overflow = overflow != 0;
        return 0;
    });
}

int32_t qvsim_injectOverwrite(const char* resource, uint32_t requests) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) {
        // Sets the number and does not add to it: 2 followed by 3 leaves 3, and 0 cancels what
        // remains.
        m.acquisition.overwriteInjections = requests;
        return 0;
    });
}

int32_t qvsim_setRecordTimestamps(const char* resource, uint64_t record, const uint64_t* words,
                                  size_t count) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (count != 0 && words == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        // Count 0 erases the entry, which gives the record its own timestamps back; an empty list
        // left in the map would still be found as an entry for it.
        if (count == 0) {
            m.acquisition.timestampWords.erase(record);
        } else {
            m.acquisition.timestampWords[record].assign(words, words + count);
        }
        return 0;
    });
}

int32_t qvsim_setFetchChunkLimit(const char* resource, uint32_t fifo, size_t elements) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        // The limit belongs to one fetch FIFO, found by its built name. A number with no such FIFO
        // is reported as an invalid parameter, not as a missing name.
        Fifo* f = m.fifoByName(fifoName("acq.fetch fifo ", fifo));
        if (f == nullptr) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        f->setAcquireLimit(elements);
        return 0;
    });
}

// The words go straight into the status FIFO without passing through the acquisition block, so its
// state does not change with them. The result is what the FIFO's push reports.
size_t qvsim_pushStatusMessages(const char* resource, uint32_t fifo, const uint64_t* words,
                                size_t count) {
    return push(resource, fifoName("acq.status fifo ", fifo), words, count);
}

size_t qvsim_pushFetchData(const char* resource, uint32_t fifo, const uint8_t* bytes,
                           size_t count) {
    return push(resource, fifoName("acq.fetch fifo ", fifo), bytes, count);
}

int32_t qvsim_readWindow(const char* resource, const char* window, uint64_t offset,
                         void* buffer, uint64_t count) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        // A null window name is turned into the end iterator, so it gives the same error as an
        // unknown one and never reaches the lookup.
        auto it = window != nullptr ? m.windows.find(window) : m.windows.end();
        if (it == m.windows.end()) {
            return QVSIM_ERROR_NAME_NOT_FOUND;
        }
        // The range is checked even for count 0; only the buffer may then be null.
        if (!it->second.contains(offset, count) || (count != 0 && buffer == nullptr)) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        it->second.read(offset, buffer, count);
        return 0;
    });
}

int32_t qvsim_setWindowWriteProtected(const char* resource, const char* window, int protect) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        auto it = window != nullptr ? m.windows.find(window) : m.windows.end();
        if (it == m.windows.end()) {
            return QVSIM_ERROR_NAME_NOT_FOUND;
        }
        it->second.setWriteProtected(protect != 0);
        return 0;
    });
}

int32_t qvsim_setWindowWriteLimit(const char* resource, const char* window, int64_t bytes) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        auto it = window != nullptr ? m.windows.find(window) : m.windows.end();
        if (it == m.windows.end()) {
            return QVSIM_ERROR_NAME_NOT_FOUND;
        }
        // Any negative value means no limit and is stored as the largest 64-bit number. Zero is
        // not special: it is passed on as a limit of 0 bytes.
        it->second.setWriteLimit(bytes < 0 ? UINT64_MAX : static_cast<uint64_t>(bytes));
        return 0;
    });
}

int32_t qvsim_writeWindow(const char* resource, const char* window, uint64_t offset,
                          const void* bytes, uint64_t count) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        auto it = window != nullptr ? m.windows.find(window) : m.windows.end();
        if (it == m.windows.end()) {
            return QVSIM_ERROR_NAME_NOT_FOUND;
        }
        if (!it->second.contains(offset, count) || (count != 0 && bytes == nullptr)) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        // Range and pointer were checked above, so a failure at this point is the window's own and
        // is reported as an image file error.
        return it->second.write(offset, bytes, count) ? 0 : QVSIM_ERROR_IMAGE_FILE;
    });
}

int32_t qvsim_eraseFlashSection(const char* resource, uint32_t section) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (section >= kCalFlashSections) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        // Throws if there is no such window, so each module has to be built with one called
        // calFlash.
        Window& flash = m.windows.at("calFlash");
        // Fills the whole section with 0xFF, the state of erased flash. Section 0 begins at
        // kCalFlashFirstSection and section 2 lies two section sizes further on.
        return flash.fill(kCalFlashFirstSection + section * kCalFlashSectionSize,
                          kCalFlashSectionSize, 0xFF)
                   ? 0
                   : QVSIM_ERROR_IMAGE_FILE;
    });
}

int32_t qvsim_corruptFlashSection(const char* resource, uint32_t section) {
    return withModule(resource, QVSIM_ERROR_RESOURCE_NOT_FOUND, [&](Module& m) -> int32_t {
        if (section >= kCalFlashSections) {
            return QVSIM_ERROR_INVALID_PARAMETER;
        }
        Window& flash = m.windows.at("calFlash");
        // The byte changed is the one at offset 8 from the start of the section; the rest of the
        // section stays as it is.
        const uint64_t at = kCalFlashFirstSection + section * kCalFlashSectionSize + 8;
        uint8_t byte = 0;
        flash.read(at, &byte, 1);
        // Inverting all bits changes the byte whatever it held: 0x0F becomes 0xF0. A second call
        // on the same section therefore puts the first value back. The cast drops the upper bits
        // that integer promotion adds.
        byte = static_cast<uint8_t>(~byte);
        return flash.write(at, &byte, 1) ? 0 : QVSIM_ERROR_IMAGE_FILE;
    });
}

} // extern "C"
