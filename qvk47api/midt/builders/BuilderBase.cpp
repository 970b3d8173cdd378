/*
 * Hooks each rule under its root when it is constructed, and draws it as an unlabelled box when
 * the graph is serialized.
 */
#include "midt/builders/BuilderBase.h"

#include <utility>

namespace midt {

BuilderBase::BuilderBase(internal::DependencyInterface* root_, std::string name)
    : DependencyEnabled(std::move(name)), self(this), root(root_) {
    addAssociationFromTree(root, self);
}

void BuilderBase::serialize(SerializeVisitorInterface& visitor) {
    visitor.writeNode(getName(), 3, std::string());
}

} // namespace midt
