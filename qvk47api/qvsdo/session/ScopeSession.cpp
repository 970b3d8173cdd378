#include "qvsdo/session/ScopeSession.h"

#include "ajelch/AJELClientImpl.h"
#include "qvsdo/attributes/FetchCacheInvalidAttribute.h"
#include "support/errorCodes.h"

namespace qvsdo {

namespace {

/// The calling thread's innermost installed warning record. Static TLS: read
/// twice in every call, where a dynamic block is asked for through
/// __tls_get_addr.
thread_local ThreadWarningRecord* tWarningRecords
    __attribute__((tls_model("initial-exec"))) = nullptr;

std::unique_ptr<atat::Attribute<bool>> makeFetchCacheInvalid(atat::AttributeRegistry& registry) {
    std::unique_ptr<atat::Attribute<bool>> attribute;
    initFetchCacheInvalidAttribute(attribute, registry);
    return attribute;
}

synx::ClientLockController makeLockController() {
    synx::ClientLockController controller;
    synx::initClientLockController(controller);
    return controller;
}

} // namespace

ScopeSession::ScopeSession(std::shared_ptr<HardwareInterface> hardware_,
                           std::shared_ptr<rocout::RoCoSessionInterface> routeSession_,
                           const DeviceDefaults& defaults, const char* resourceName,
                           const char* deviceName_, uint32_t synxKey_)
    : name(resourceName ? resourceName : ""), deviceName(deviceName_ ? deviceName_ : ""),
      synxKey(synxKey_),
      registry(qverr::kErrorAttributeNotFound, qverr::kErrorTypeMismatch, qverr::kErrorInternal),
      hardware(std::move(hardware_)), routeSession(std::move(routeSession_)),
      hardwareIsDone(hardware.get()), channelFetchInfo(hardware->getNumberOfChannels()),
      stateDelegate(hardware.get(), &channelFetchInfo, &recordTimestamps, &fetchSettingWrites),
      stateTransition(qverr::kErrorBusy, &hardwareIsDone, &stateDelegate),
      accessStrategies(&stateTransition, &stateDelegate),
      mappedSourceStrategies(&stateTransition, &registry),
      attributes(&registry, &accessStrategies, &mappedSourceStrategies,
                 static_cast<int>(hardware->getNumberOfChannels()), defaults, hardware.get()),
      fetchCacheInvalid(makeFetchCacheInvalid(registry)),
      timeCoordinator(registry), synxAdjustment(hardware.get(), &registry),
      synxAttributeController(registry, aliasTable),
      synxController(stateTransition, hardwareIsDone, *fetchCacheInvalid, timeCoordinator),
      synxDriverClient(this), synxTimestampAdjuster(this), lockController(makeLockController()) {
    computedAttributes.create(registry, hardware.get());
    // Bound through the virtual operations, so a family's overrides answer.
    recordsDoneAttribute = std::make_unique<atat::FunctorAttribute<long>>(
        kRecordsDoneId, registry, [this] { return static_cast<long>(getRecordsDone()); });
    pointsDoneAttribute = std::make_unique<atat::FunctorAttribute<double>>(
        kPointsDoneId, registry, [this] { return getPointsDone(); });
    // The fetch backlog is the points done, read by the same operation.
    fetchBacklogAttribute = std::make_unique<atat::FunctorAttribute<double>>(
        kFetchBacklogId, registry, [this] { return getPointsDone(); });
    acquisitionStatusAttribute = std::make_unique<atat::FunctorAttribute<AcquisitionStatus>>(
        kAcquisitionStatusId, registry, [this] { return getAcquisitionStatus(); });
    autoTriggeredAttribute = std::make_unique<atat::FunctorAttribute<bool>>(
        kAutoTriggeredId, registry, [this] { return getAutoTriggered(); });
    const ajelch::SessionLockFunctions lockPair{lockController.lock, lockController.unlock};
    synxClient = std::make_unique<ajelch::AJELClientImpl>(
        &synxAdjustment, &synxAttributeController, &synxController, &synxDriverClient, nullptr,
        nullptr, &synxTimestampAdjuster, &lockPair, synxKey);
    registerWithSynchronisation();
}

// The session leaves the synchronisation library first, so that the library no
// longer calls into it. The members then go in reverse order of declaration:
// the synchronisation client and members and the time coordinator, the
// attributes, the
// state machine and its parts, the route session, the hardware, the registry,
// the names and the error store.
ScopeSession::~ScopeSession() {
    if (lockController.enabled && synxClient) {
        try {
            synxClient->unregisterSession();
        } catch (const std::exception&) {
        }
    }
}

void ScopeSession::registerWithSynchronisation() {
    if (!lockController.enabled)
        return;
    try {
        synxClient->registerSession(synxKey);
    } catch (const qverr::Exception&) {
        // Without the library (or refused by it) the session works unsynchronised.
    }
}

const char* ScopeSession::getName() {
    return name.c_str();
}

void ScopeSession::prepareForClose() {}

void ScopeSession::setSynxClient(std::unique_ptr<ajelch::AJELClient> client) {
    synxClient = std::move(client);
}

void ThreadWarningRecord::unlink() noexcept {
    if (session == nullptr)
        return;
    // Frames nest, so this is almost always the innermost record.
    for (ThreadWarningRecord** link = &tWarningRecords; *link != nullptr; link = &(*link)->outer) {
        if (*link == this) {
            *link = outer;
            break;
        }
    }
    session = nullptr;
    outer = nullptr;
}

void ScopeSession::resetThreadWarnings(ThreadWarningRecord& record) {
    if (record.session != this) {
        record.unlink();
        record.session = this;
        record.outer = tWarningRecords;
        tWarningRecords = &record;
    }
    // A fresh frame's record holds nothing to free.
    if (record.status.json != nullptr)
        qverr_Status_release(&record.status);
    record.status.code = 0;
}

int32_t ScopeSession::takeThreadWarnings(ThreadWarningRecord& record,
                                         qverr_Status* callerStatus) {
    if (record.session != this)
        return 0;
    record.unlink();
    const int32_t code = record.status.code;
    if (code != 0 && callerStatus) {
        qverr_Status_mergeMove(callerStatus, &record.status, nullptr);
    }
    if (record.status.json != nullptr)
        qverr_Status_release(&record.status);
    record.status.code = 0;
    return code;
}

qverr_Status* ScopeSession::installedWarningRecord() const {
    for (ThreadWarningRecord* r = tWarningRecords; r != nullptr; r = r->outer)
        if (r->session == this)
            return &r->status;
    return nullptr;
}

void ScopeSession::mergeThreadWarning(const qverr_Status& local) {
    qverr_Status* record = installedWarningRecord();
    if (local.code != 0 && record) {
        qverr_Status_merge(record, &local, nullptr);
    }
}

void ScopeSession::moveThreadWarning(qverr_Status& local) {
    qverr_Status* record = installedWarningRecord();
    if (local.code != 0 && record) {
        qverr_Status_mergeMove(record, &local, nullptr);
    }
}

} // namespace qvsdo
