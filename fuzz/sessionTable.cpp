// The machine-wide session table as another process may have left it: the
// input becomes the area's bytes (size word first), then the records are
// walked, encoded as JSON and erased. The walk must stay inside the area and
// always move forward; a damaged record stops it with 0xBFFA0013. Then the
// session-information manager takes the table over: its start erases the
// records of ended processes (here: an even process id has ended), its
// conflict scans erase more on the way, and a registration appends a record
// that may grow the area. A second part of the input is read as a process's
// stat file. Inputs above 4096 bytes grow the area from the start: the
// corpus holds one, which also raises libFuzzer's length limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvslid/ProcessChecker.h"
#include "qvslid/ProcessLocalAutoCloseManager.h"
#include "qvslid/ProcessLocalMemory.h"
#include "qvslid/SessionInformationJSONEncoder.h"
#include "qvslid/SessionInformationManager.h"
#include "qvslid/SessionInformationTable.h"
#include "support/status.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::int32_t kDamagedTable = static_cast<std::int32_t>(0xBFFA0013);

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Every record of the table in order; stops at the first damaged one, which
// must be reported as such.
std::vector<qvslid::SessionInfoView> walk(qvslid::SessionInformationTable& table) {
    std::vector<qvslid::SessionInfoView> records;
    qverr::ScopedStatus status;
    std::uint8_t* position = table.first(status.get());
    if (position == nullptr) {
        check(status.code() == kDamagedTable);
        return records;
    }
    std::uint8_t* const begin = table.memory().getAddress();
    std::uint8_t* const areaEnd = begin + table.memory().getSize();
    std::uint8_t* const end = table.end();
    check(end >= position && end <= areaEnd);
    while (position != end) {
        check(position > begin && position < end);
        const qvslid::SessionInfoView record = table.recordAt(position, status.get());
        if (!record) {
            check(status.code() == kDamagedTable);
            break;
        }
        check(status.code() >= 0);
        std::uint8_t* const next = record.next();
        check(next > position && next <= end);
        // Names lie inside the record's data section.
        const char* names[] = {record.resourceName(), record.parentResourceName()};
        for (const char* name : names) {
            const auto* at = reinterpret_cast<const std::uint8_t*>(name);
            if (*name != '\0')
                check(at >= begin && at + std::strlen(name) < end);
        }
        records.push_back(record);
        position = next;
    }
    return records;
}

void encode(const std::vector<qvslid::SessionInfoView>& records) {
    const qvslid::SessionInformationJSONEncoder encoder;
    qverr::ScopedStatus status;
    std::uint64_t length = 0;
    encoder.encode(records.data(), records.data() + records.size(), nullptr, 0, &length,
                   status.get());
    if (status.code() < 0 || length > (1u << 24))
        return;
    std::vector<char> buffer(length + 1);
    encoder.encode(records.data(), records.data() + records.size(), buffer.data(), buffer.size(),
                   &length, status.get());
    if (status.code() >= 0)
        check(length + 1 == buffer.size() && buffer[length] == '\0');
}

// Processes live when their id is odd; the calling process is (2, 2).
class FuzzProcessChecker final : public qvslid::ProcessCheckerInterface {
public:
    bool isAlive(std::int64_t processId, std::uint64_t, qverr_Status* status) const noexcept override {
        return status->code < 0 || (processId > 0 && processId % 2 != 0);
    }
    using ProcessCheckerInterface::isAlive;
    std::int64_t getProcessId() const noexcept override { return kSelf.processId; }
    qvslid::ProcessIdentity readStatFile(qverr_Status*) const noexcept override { return kSelf; }

    static constexpr qvslid::ProcessIdentity kSelf{2, 2};
};

std::int32_t closeNothing(std::uint32_t) { return 0; }

// The manager over the table: what its start leaves are records of live
// processes other than this one; scans and a registration of a session
// whose resource name is NAME_LENGTH long keep the table walkable.
void manage(qvslid::SessionInformationTable& table, std::size_t nameLength) {
    const FuzzProcessChecker checker;
    qvslid::ProcessLocalAutoCloseManager autoClose;
    qverr::ScopedStatus status;
    autoClose.setCloseFunction(&closeNothing, status.get());
    qvslid::SessionInformationManager manager(autoClose, checker, table, status.get());
    if (status.code() < 0) {
        check(status.code() == kDamagedTable);
        return;
    }
    std::vector<qvslid::DeviceKey> devices;
    for (const qvslid::SessionInfoView& record : walk(table)) {
        const qvslid::SessionInfoFields f = record.fields();
        check(checker.isAlive(f.client(), status.get()) && checker.isAlive(f.registrar(), status.get()));
        check(!(f.registrar() == FuzzProcessChecker::kSelf));
        if (devices.size() < 4)
            devices.push_back(f.deviceId);
    }
    const qvslid::tScopedLock lock(manager, status.get());
    for (const qvslid::DeviceKey& device : devices) {
        qverr::ScopedStatus scan;
        manager.isDeviceInUse(lock, device, scan.get());
        manager.closeConflictingSessionsInThisProcess(lock, device, 0, 0, qvslid::kAllChannels, 0,
                                                      scan.get());
        check(scan.code() >= 0 || scan.code() == kDamagedTable || scan.code() == -52007);
    }
    const std::string name(nameLength, 'R');
    qvslid::SessionRegistration registration;
    registration.session = 7;
    registration.autoCloseBehavior = qvslid::kAutoCloseFromSameProcess;
    registration.channelMask = 1;
    registration.channelCount = 1;
    registration.resourceName = name.c_str();
    qverr::ScopedStatus registered;
    manager.registerSessionInThisProcess(lock, qvslid::DeviceKey{}, registration, registered.get());
    encode(walk(table));
    manager.unregisterSessionInThisProcess(lock, 7, registered.get());
    encode(walk(table));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    // The first byte splits the input: table bytes, then stat-file text.
    std::size_t statLength = 0;
    if (size > 0) {
        statLength = data[0] % 128 <= size - 1 ? data[0] % 128 : size - 1;
        ++data;
        --size;
    }
    const std::size_t tableLength = size - statLength;
    qvslid::parseStartTime(
        std::string_view(reinterpret_cast<const char*>(data) + tableLength, statLength));

    qverr::ScopedStatus status;
    auto memory = std::make_unique<qvslid::ProcessLocalGrowableMemory>(status.get());
    qvslid::SessionInformationTable table(std::move(memory));
    table.lock(status.get());
    table.memory().ensureSize(tableLength, status.get());
    check(status.code() >= 0);
    std::memcpy(table.memory().getAddress(), data, tableLength);

    std::vector<qvslid::SessionInfoView> records = walk(table);
    encode(records);
    // Erase every second record that was read, then walk what remains.
    for (std::size_t i = records.size(); i-- > 0;) {
        if (i % 2 != 0)
            continue;
        qverr::ScopedStatus erase;
        std::uint8_t* const at = table.erase(records[i].data(), erase.get());
        if (erase.code() < 0)
            break;
        check(at != nullptr);
    }
    encode(walk(table));
    // A resource name of a length the input's size gives, so that the
    // registration's record crosses the end of the area now and then.
    manage(table, (size * 7) % 4096);
    table.unlock();
    return 0;
}
