#include "SimModule.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qvsim.h"

namespace qvsim {
namespace {

template <class T> void putAt(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The records the driver keeps, with their power-on values.
std::vector<RecordStore::Definition> recordDefinitions() {
    std::vector<std::uint8_t> sampleClock(16, 0);
    putAt<std::uint16_t>(sampleClock, 8, 0x8000); // phase DAC mid-scale
    std::vector<std::uint8_t> frontEnd(14, 0);    // 50 ohm/1 Mohm front end of a channel
    putAt<std::uint16_t>(frontEnd, 0, 1);
    putAt<std::uint16_t>(frontEnd, 4, 920);
    frontEnd[6] = 6;
    frontEnd[7] = 2;
    putAt<std::uint16_t>(frontEnd, 10, 0x8000);
    putAt<std::uint16_t>(frontEnd, 12, 3);
    return {
        {0xC0200105, 16, 1, sampleClock},                              // sample clock
        {0xC0200106, 12, 1, std::vector<std::uint8_t>(12, 0)},         // ADC settings
        {0xC0200109, 2, 1, std::vector<std::uint8_t>(2, 0)},           // decimation factor
        {0xC020010A, 14, kChannels, frontEnd},                         // analog front end
        {0xC020010B, 6, 1, std::vector<std::uint8_t>(6, 0)},           // front-end control
        {0xC0200110, 4, 1, std::vector<std::uint8_t>(4, 0)},           // fetch channel selection
        {0xC0200111, 6, 1, std::vector<std::uint8_t>(6, 0)},           // channel enable
        {0xC020012F, 3, 2, std::vector<std::uint8_t>(3, 0)},           // Synx trigger lines
        {0xC0200134, 24, 1, std::vector<std::uint8_t>(24, 0)},         // averaging and sync pulse
        {0xC020013C, 4, 1, std::vector<std::uint8_t>(4, 0)},           // filter select
        {0xC020013F, 65, kChannels, std::vector<std::uint8_t>(65, 0)}, // enable + 16 words
        {0xC0200143, 48, 1, std::vector<std::uint8_t>(48, 0)},         // trigger settings
    };
}

} // namespace

// Traffic -------------------------------------------------------------------

std::size_t Traffic::record(const std::string& line, const std::string& counted) {
    if (!logging_) {
        return kNoLine;
    }
    const standin::Changes::Mark mark(changes_, 1);
    if (!counted.empty()) {
        ++counts_[counted];
    }
    if (hook_ != nullptr && line.rfind(hookLine_, 0) == 0) {
        void (*const hook)(void*) = hook_;
        hook_ = nullptr;
        hook(hookContext_);
    }
    return static_cast<std::size_t>(lines_.add(line));
}

void Traffic::setHook(std::string line, void (*hook)(void*), void* context) {
    hookLine_ = std::move(line);
    hook_ = hook;
    hookContext_ = context;
}

void Traffic::annotate(std::size_t index, const std::string& outcome) {
    if (index != kNoLine) {
        const std::string text = " -> " + outcome;
        const standin::Changes::Mark mark(changes_, 1);
        lines_.annotate(index, text);
    }
}

bool Traffic::takeInjection(std::string_view target, Injection& due) {
    auto it = injections_.find(target);
    if (it == injections_.end()) {
        return false;
    }
    Injection& injection = it->second;
    if (injection.skip > 0) {
        --injection.skip;
        return false;
    }
    if (injection.times == 0) {
        return false;
    }
    if (injection.times > 0) {
        --injection.times;
    }
    due = injection;
    return true;
}

void Traffic::inject(const std::string& target, const Injection& injection) {
    const standin::Changes::Mark mark(changes_, 1);
    injections_[target] = injection;
}

void Traffic::clearInjections() {
    const standin::Changes::Mark mark(changes_, 1);
    injections_.clear();
}

void Traffic::clear() {
    const standin::Changes::Mark mark(changes_, 1);
    lines_.clear();
    counts_.clear();
}

void Traffic::adoptInChild() noexcept {
    if (changes_.takeLeft() == 0) {
        return;
    }
    standin::setAsideAndRemake(lines_);
    standin::setAsideAndRemake(counts_);
    standin::setAsideAndRemake(injections_);
}

std::int64_t Traffic::count(const std::string& name) const {
    auto it = counts_.find(name);
    return it != counts_.end() ? it->second : 0;
}

// Records -------------------------------------------------------------------

RecordStore::RecordStore() {
    powerOn();
}

void RecordStore::powerOn() {
    records_.clear();
    for (const Definition& d : recordDefinitions()) {
        for (std::uint32_t i = 0; i < d.copies; ++i) {
            records_[{d.writeRequest, i}] = Copies{d.powerOn, d.powerOn};
        }
    }
}

std::vector<std::uint8_t>* RecordStore::pending(std::uint32_t writeRequest, std::uint32_t index) {
    auto it = records_.find({writeRequest, index});
    return it != records_.end() ? &it->second.pending : nullptr;
}

const std::vector<std::uint8_t>* RecordStore::committed(std::uint32_t writeRequest,
                                                        std::uint32_t index) const {
    auto it = records_.find({writeRequest, index});
    return it != records_.end() ? &it->second.committed : nullptr;
}

void RecordStore::commit() {
    for (auto& entry : records_) {
        entry.second.committed = entry.second.pending;
    }
}

// Module --------------------------------------------------------------------

namespace {

// The default flash image beside this library (made at build time by the flash
// image tool); empty when there is none.
std::vector<std::uint8_t> defaultFlashImage() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&defaultFlashImage), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    path = path.substr(0, path.find_last_of('/') + 1) + QVSIM_DEFAULT_FLASH_IMAGE;
    // Close-on-exec: a program another thread starts meanwhile gets none of it.
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr)
        return {};
    std::vector<std::uint8_t> bytes(kCalFlashSize);
    const bool whole = std::fread(bytes.data(), 1, kCalFlashSize, file) == kCalFlashSize &&
                       std::fgetc(file) == EOF;
    std::fclose(file);
    if (!whole)
        return {};
    return bytes;
}

} // namespace

Module::Module(std::string name, std::uint32_t product, const std::string& imageDirectory)
    : resource(std::move(name)), productId(product) {
    auto image = [&](const char* file) {
        return imageDirectory.empty() ? std::string() : imageDirectory + "/" + file;
    };
    windows.emplace("eepromWindow", Window(0x8000, image("eepromWindow.img")));
    windows.emplace("calFlash", Window(kCalFlashSize, image("calFlash.img"), defaultFlashImage()));

    // Identity and trigger capabilities the driver reports.
    responses[0xC020015A] = {1};                              // command5A
    responses[0xC020015C] = {0x42, 0x00};                     // command5C: product revision 'B'
    responses[0xC020015B] = {0x21, 0x20, 0x06, 0x15, 0x10};   // CPLD revision date
    responses[0x80200142] = std::vector<std::uint8_t>(26, 1); // command42: capabilities
    responses[0x80200141] = std::vector<std::uint8_t>(5, 0);  // device status: all well
    // Sensors: 4500 / 100 = 45 degrees C, 1250 / 100 = 12.5 W; averaging blocks of 64.
    responses[0x80200114] = {0x94, 0x11, 0, 0, 100, 0, 0, 0};
    responses[0x80200115] = {0xE2, 0x04, 0, 0, 100, 0, 0, 0};
    responses[0xC0200137] = {64, 0, 0, 0};
    acquisition.powerOn(*this);
    const char topography[] = "garnelTriggerRouting_3a";
    routing.topographyName.assign(topography, topography + sizeof topography);
}

Fifo* Module::fifoByName(const std::string& name) {
    auto known = fifoIndices.find(name);
    if (known != fifoIndices.end()) {
        return fifos.at(known->second).get();
    }
    std::size_t elementSize = 0;
    std::string number;
    for (const auto& [prefix, size] : {std::pair<const char*, std::size_t>{"acq.status fifo ", 8},
                                       std::pair<const char*, std::size_t>{"acq.fetch fifo ", 1}}) {
        if (name.rfind(prefix, 0) == 0) {
            elementSize = size;
            number = name.substr(std::strlen(prefix));
        }
    }
    if (elementSize == 0 || number.empty() || number.size() > 3 ||
        number.find_first_not_of("0123456789") != std::string::npos || std::stoi(number) > 255 ||
        (number.size() > 1 && number[0] == '0')) {
        return nullptr;
    }
    const auto index = static_cast<std::uint32_t>(fifos.size());
    fifos.emplace(index, std::make_unique<Fifo>(elementSize, changes));
    fifoIndices.emplace(name, index);
    return fifos.at(index).get();
}

Fifo* Module::fifoByIndex(std::uint32_t index) {
    auto it = fifos.find(index);
    return it != fifos.end() ? it->second.get() : nullptr;
}

std::string Module::fifoName(std::uint32_t index) const {
    for (const auto& [name, i] : fifoIndices) {
        if (i == index) {
            return name;
        }
    }
    return "fifo " + std::to_string(index);
}

// In a forked child whose first user took the lock over: a module the
// vanished holder was working on is set aside for ever, with its sessions and
// device files (its resource is free again); the traffic of one it was only
// logging for starts anew. Waits on the signal need nothing: it has no lock.
void Global::adopt(void* owner, bool heldAtFork) noexcept {
    if (!heldAtFork) {
        return;
    }
    Global& g = *static_cast<Global*>(owner);
    std::vector<std::string> lost;
    for (const auto& [resource, module] : g.modules.get()) {
        if (module->changes.takeLeft() != 0) {
            lost.push_back(resource);
        } else {
            module->traffic.adoptInChild();
        }
    }
    if (lost.empty()) {
        return;
    }
    std::vector<const Module*> gone;
    g.modules.change([&](auto& modules) {
        for (const std::string& resource : lost) {
            gone.push_back(modules.at(resource).get());
            standin::keepValueForEver(modules.at(resource));
            modules.erase(resource);
        }
    });
    const auto reachesGone = [&](const std::weak_ptr<Module>& reference) {
        const std::shared_ptr<Module> module = reference.lock();
        return module != nullptr && std::find(gone.begin(), gone.end(), module.get()) != gone.end();
    };
    g.sessions.change([&](auto& sessions) {
        std::erase_if(sessions, [&](const auto& entry) { return reachesGone(entry.second); });
    });
    g.files.change([&](auto& files) {
        std::erase_if(files, [&](const auto& entry) { return reachesGone(entry.second); });
    });
}

Global& global() {
    static Global g;
    return g;
}

namespace {
// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gGlobalBuiltAtLoad = (static_cast<void>(global()), true);
} // namespace

std::shared_ptr<Module> findModule(const std::string& resource) {
    const auto& modules = global().modules.get();
    auto it = modules.find(resource);
    return it != modules.end() ? it->second : nullptr;
}

} // namespace qvsim
