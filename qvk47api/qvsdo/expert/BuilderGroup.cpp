/*
 * Owns a set of rules through raw pointers and links each to an optional prerequisite, whichever
 * comes first: adding a rule links it to a prerequisite already set, and setting one links the
 * rules already listed.
 */
#include "qvsdo/expert/BuilderGroup.h"

#include <boost/ptr_container/exception.hpp>

#include <stdexcept>

namespace qvsdo {

BuilderGroup::BuilderGroup(const char* name) : node(std::make_unique<midt::Dependency>(name)) {}

BuilderGroup::~BuilderGroup() {
    clear();
    node.reset();
}

void BuilderGroup::clear() {
    for (midt::BuilderBase* builder : builders)
        delete builder;
    // Emptied because the destructor calls this method again, and a stale pointer would be deleted
    // twice.
    builders.clear();
    prerequisite.reset();
}

void BuilderGroup::addBuilder(midt::BuilderBase* builder) {
    if (builder == nullptr)
        throw boost::bad_pointer("Null pointer in 'push_back()'");
    // Holds the rule while push_back may throw; released only once the list owns it.
    std::unique_ptr<midt::BuilderBase> owned(builder);
    builders.push_back(builder);
    owned.release();
    if (prerequisite)
        builder->addAssociation(builder->getDependencyEnabled(),
                                prerequisite->getDependencyEnabled());
}

void BuilderGroup::setPrerequisite(midt::BuilderBase* builder) {
    // Owned before the checks, so a refused second prerequisite is deleted.
    std::unique_ptr<midt::BuilderBase> owned(builder);
    if (prerequisite)
        // The group's rules hold edges to the one they depend on.
        throw std::logic_error("builder group already has a prerequisite");
    if (!owned)
        throw boost::bad_pointer("Null pointer in 'setPrerequisite()'");
    prerequisite = std::move(owned);
    for (midt::BuilderBase* b : builders)
        b->addAssociation(b->getDependencyEnabled(), prerequisite->getDependencyEnabled());
}

} // namespace qvsdo
