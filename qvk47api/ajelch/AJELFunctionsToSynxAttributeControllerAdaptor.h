// An attribute controller received from the synchronisation library as a
// (table, context) pair, seen as an attribute-controller object again.
#pragma once

#include "ajelch/SynxInterfaces.h"
#include "ajelch/qvAJELFunction.h"

namespace ajelch {

/// Each operation does nothing when the status holds an error; otherwise it
/// calls the table's entry of the same position (a getter stores the entry's
/// result into the output). A table without that entry gets -52005.
class AJELFunctionsToSynxAttributeControllerAdaptor final : public SynxAttributeController {
public:
    /// Neither is owned.
    AJELFunctionsToSynxAttributeControllerAdaptor(void* context,
                                                  const AttributeControllerFunctions* table);
    ~AJELFunctionsToSynxAttributeControllerAdaptor() override;

    void hasAttribute(const char* channel, int32_t id, bool* result,
                      qverr_Status* status) override;
    void setBool(const char* channel, int32_t id, uint8_t value, qverr_Status* status) override;
    void setDouble(const char* channel, int32_t id, double value, qverr_Status* status) override;
    void setInt32(const char* channel, int32_t id, int32_t value, qverr_Status* status) override;
    void setUInt32(const char* channel, int32_t id, uint32_t value,
                   qverr_Status* status) override;
    void setUInt64(const char* channel, int32_t id, uint64_t value,
                   qverr_Status* status) override;
    void setString(const char* channel, int32_t id, const char* value,
                   qverr_Status* status) override;
    void setList(const char* channel, int32_t id, const char* const* items, size_t count,
                 qverr_Status* status) override;
    void getBool(const char* channel, int32_t id, bool* out, qverr_Status* status) override;
    void getDouble(const char* channel, int32_t id, double* out, qverr_Status* status) override;
    void getInt32(const char* channel, int32_t id, int32_t* out, qverr_Status* status) override;
    void getUInt32(const char* channel, int32_t id, uint32_t* out, qverr_Status* status) override;
    void getUInt64(const char* channel, int32_t id, uint64_t* out, qverr_Status* status) override;
    void getStringWithCallback(const char* channel, int32_t id, void* callbackContext,
                               SynxStringCallback callback, qverr_Status* status) override;
    void getListWithCallback(const char* channel, int32_t id, void* callbackContext,
                             SynxListCallback callback, qverr_Status* status) override;

private:
    template <class Entry, class... Args>
    auto call(Entry entry, qverr_Status* status, Args... args);

    void* context;
    const AttributeControllerFunctions* table;
};

} // namespace ajelch
