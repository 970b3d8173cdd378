/*
 * Gives an attribute its two places in the rule graph. A node's name is built from id, channel and
 * suffix, and the dump walk hands that name to the visitor. The base class joins the pair, so
 * resolving a flagged coerced node resolves the desired one first.
 */
#include "midt/AttributeNodes.h"

namespace midt {
namespace internal {

std::string makeDependencyName(std::uint32_t attributeId, const std::string& channelName,
                               const char* suffix) {
    std::string name = std::to_string(attributeId);
    if (!channelName.empty())
        name += "@" + channelName;
    return name + suffix;
}

DesiredDependency::DesiredDependency(std::uint32_t attributeId_, const std::string& channelName_,
                                     iattr::DirtyableInterface* owner_)
    : DependencyEnabled(makeDependencyName(attributeId_, channelName_, "::Desired")), owner(owner_),
      attributeId(attributeId_), channelName(channelName_) {}

void DesiredDependency::serialize(SerializeVisitorInterface& visitor) {
    visitor.visitNode(getName(), 0, attributeId, channelName);
}

CoercedDependency::CoercedDependency(std::uint32_t attributeId_, const std::string& channelName_)
    : DependencyEnabled(makeDependencyName(attributeId_, channelName_, "::Coerced")),
      attributeId(attributeId_), channelName(channelName_) {}

void CoercedDependency::serialize(SerializeVisitorInterface& visitor) {
    visitor.visitNode(getName(), 1, attributeId, channelName);
}

} // namespace internal

AttributeNodeBase::AttributeNodeBase(std::uint32_t attributeId, const char* channelName,
                                     iattr::DirtyableInterface* owner)
    : desiredNode(attributeId, channelName ? channelName : "", owner),
      coercedNode(attributeId, channelName ? channelName : "") {
    // `edges` is declared after both nodes, so it is destroyed before them and the association can
    // still detach itself from two live nodes.
    edges.addAssociation(&coercedNode, &desiredNode);
}

} // namespace midt
