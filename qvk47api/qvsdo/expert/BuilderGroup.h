// A root of the rule graph and the rules it owns.
#pragma once

#include <memory>
#include <vector>

#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"

namespace qvsdo {

/// Resolving the node resolves every flagged rule created under it, in
/// creation order. With a prerequisite, every rule of the group (also those
/// added later) depends on it: it runs before any of them, and flagging it
/// flags them all.
class BuilderGroup {
public:
    explicit BuilderGroup(const char* name);
    BuilderGroup(const BuilderGroup&) = delete;
    BuilderGroup& operator=(const BuilderGroup&) = delete;
    /// Deletes the rules in list order, then the prerequisite, then the node.
    ~BuilderGroup();

    /// Deletes the rules in list order, then the prerequisite; the node stays. A rule
    /// added afterwards depends on nothing until a new prerequisite is set.
    void clear();

    /// Takes ownership of a rule created with this group's node as its root.
    /// Refuses a null rule with boost::bad_pointer; a rule that cannot be
    /// appended is deleted and the failure propagates.
    void addBuilder(midt::BuilderBase* builder);
    /// Takes ownership of the rule every other rule of the group depends on.
    /// A group has at most one; a second is refused with std::logic_error.
    void setPrerequisite(midt::BuilderBase* builder);

    midt::Dependency& getNode() { return *node; }
    midt::BuilderBase* getPrerequisite() const { return prerequisite.get(); }
    const std::vector<midt::BuilderBase*>& getBuilders() const { return builders; }

private:
    std::unique_ptr<midt::Dependency> node;
    std::unique_ptr<midt::BuilderBase> prerequisite;
    std::vector<midt::BuilderBase*> builders;
};

} // namespace qvsdo
