// Lets the synchronisation library read and write a session's attributes by
// its own identifiers, mapped through the session's alias table; a few
// aliases also translate values between the library's and the session's form.
#pragma once

#include "ajelch/SynxInterfaces.h"
#include "atat/AttributeRegistry.h"
#include "qvsdo/synchronisation/AttributeAliasTable.h"

namespace qvsdo {

/// Identifiers whose values the converting paths translate.
inline constexpr int32_t kSynxTriggerTypeId = 5145;
inline constexpr int32_t kSynxTimebaseSourceId = 4872;
inline constexpr int32_t kSynxReferenceClockSourceId = 4886;
inline constexpr int32_t kSynxStartTriggerSourceId = 5127;
inline constexpr int32_t kSynxClockSyncPulseSourceId = 8545;

/// Registry and alias table are the session's (not owned). No lock of its own
/// and not the session mutex either: the library serialises through the IVI
/// session lock when it needs to.
class SynxAttributeControllerImpl final : public ajelch::SynxAttributeController {
public:
    SynxAttributeControllerImpl(atat::AttributeRegistry& registry,
                                const AttributeAliasTable& aliasTable);
    ~SynxAttributeControllerImpl() override;

    void hasAttribute(const char* channel, int32_t id, bool* result,
                      qverr_Status* status) override;
    void setBool(const char* channel, int32_t id, uint8_t value, qverr_Status* status) override;
    void setDouble(const char* channel, int32_t id, double value, qverr_Status* status) override;
    /// 5145: the library's Digital (2) becomes Trigger Type 1002; other values
    /// and other converting identifiers 0xBFFA0010.
    void setInt32(const char* channel, int32_t id, int32_t value, qverr_Status* status) override;
    void setUInt32(const char* channel, int32_t id, uint32_t value,
                   qverr_Status* status) override;
    void setUInt64(const char* channel, int32_t id, uint64_t value,
                   qverr_Status* status) override;
    /// 4886, 5127, 8545: "" becomes "VAL_NO_SOURCE"; other converting
    /// identifiers 0xBFFA0010.
    void setString(const char* channel, int32_t id, const char* value,
                   qverr_Status* status) override;
    /// Items joined with ","; a null item array 0xBFFF003C.
    void setList(const char* channel, int32_t id, const char* const* items, size_t count,
                 qverr_Status* status) override;
    void getBool(const char* channel, int32_t id, bool* out, qverr_Status* status) override;
    void getDouble(const char* channel, int32_t id, double* out, qverr_Status* status) override;
    /// 5145: Trigger Type in the library's form; an unknown kind 0xBFFA0010
    /// with the unconverted value in *out.
    void getInt32(const char* channel, int32_t id, int32_t* out, qverr_Status* status) override;
    void getUInt32(const char* channel, int32_t id, uint32_t* out, qverr_Status* status) override;
    void getUInt64(const char* channel, int32_t id, uint64_t* out, qverr_Status* status) override;
    /// The callback also gets called (with "") when reading failed.
    void getStringWithCallback(const char* channel, int32_t id, void* context,
                               ajelch::SynxStringCallback callback,
                               qverr_Status* status) override;
    /// Empty items dropped; the callback gets a status record of its own whose
    /// error then moves into the caller's.
    void getListWithCallback(const char* channel, int32_t id, void* context,
                             ajelch::SynxListCallback callback, qverr_Status* status) override;

    // Two more slots the library may reach; they behave as the uint64 ones.
    virtual void setUInt64Extra(const char* channel, int32_t id, uint64_t value,
                                qverr_Status* status);
    virtual void getUInt64Extra(const char* channel, int32_t id, uint64_t* out,
                                qverr_Status* status);

private:
    template <class T> T read(int32_t id, const char* channel) const;
    template <class T> void write(int32_t id, const char* channel, T value) const;

    atat::AttributeRegistry& registry;
    const AttributeAliasTable& aliasTable;
};

} // namespace qvsdo
