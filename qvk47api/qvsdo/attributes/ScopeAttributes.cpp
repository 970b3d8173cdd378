/*
 * Removes registry entries by key when the construction of an attribute is abandoned, and defines
 * the constructors of the string attribute served by the trigger source pair.
 * PendingRegistration's destructor calls unregisterKey while still armed; by then the attribute
 * object may have been handed on and destroyed, so a temporary with the same id and channel is
 * given to the registry in its place.
 */
#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {
namespace detail {

namespace {
/// Stands in for an attribute whose key is all the registry needs to remove it.
class AttributeKey final : public iattr::AttributeBaseInterface {
public:
    AttributeKey(int32_t id, const std::string& channel) : id(id), channel(channel) {}
    int32_t getId() const override { return id; }
    const char* getChannelName() const override { return channel.c_str(); }
    bool isAuthorDesiredWriter() const override { return false; }
    bool isAuthorApi() const override { return false; }
    void setDirty(bool) override {}
    bool isDirty() const override { return false; }
    void reset() override {}

private:
    int32_t id;
    // A reference, so the string must outlive the key; in unregisterKey the key lasts for a single
    // remove call.
    const std::string& channel;
};
} // namespace

void unregisterKey(atat::AttributeRegistry* registry, int32_t id, const std::string& channel) noexcept {
    try {
        AttributeKey key(id, channel);
        registry->remove(&key);
    } catch (...) {
        // Only reached on a construction failure, which is what propagates.
    }
}

} // namespace detail

// Passes no range, unlike StandardAttribute's context constructor, which installs the shared one.
MappedAttribute::MappedAttribute(const MappedAttributeContext& context, int32_t id,
                                 const std::string& defaultValue)
    : detail::GraphAttribute<std::string>(context.registry, id, context.channelName, defaultValue,
                                          nullptr, context.triggerSourcePair->stringGetter(),
                                          context.triggerSourcePair->mappedSetter()) {}

MappedAttribute::MappedAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                                 const std::string& defaultValue,
                                 atat::Getter<std::string>* getter,
                                 atat::Setter<std::string>* setter)
    : detail::GraphAttribute<std::string>(registry, id, channel, defaultValue, nullptr, getter,
                                          setter) {}

} // namespace qvsdo
