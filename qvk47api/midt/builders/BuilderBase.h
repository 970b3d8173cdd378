// Base of every rule of the settings graph.
//
// A rule is a graph node hanging under a root: resolving the root runs every flagged rule
// created under it, in creation order, each after the values it reads.
#pragma once

#include <string>

#include "midt/Dependency.h"

namespace midt {

class BuilderInterface {
public:
    virtual ~BuilderInterface() = default;
    /// The rule: reads its inputs, checks, writes its outputs.
    virtual void resolve() = 0;
};

class BuilderBase : public BuilderInterface, public DependencyEnabled, public DependencyOwner {
public:
    /// Builds the node, then makes the root depend on it.
    BuilderBase(internal::DependencyInterface* root, std::string name);
    ~BuilderBase() override = default;

    /// What the rule's accessors are bound with.
    virtual DependencyEnabledInterface* getDependencyEnabled() { return self; }
    void serialize(SerializeVisitorInterface& visitor) override;
    void onResolved() override {}

    internal::DependencyInterface* getRoot() const { return root; }

private:
    DependencyEnabled* self;
    internal::DependencyInterface* root;
};

} // namespace midt
