/*
 * Keeps the rule graph and brings it up to date on demand. A change flags nodes through the
 * dependents lists; a later resolve climbs the dependencies lists, computes upstream nodes first
 * and clears flags on the way back. Association objects fill both lists and empty them again, so
 * nodes must outlive the associations that join them. The cycle check and the dump walk use the
 * same lists with marks of their own.
 */
#include "midt/Dependency.h"

#include <algorithm>
#include <utility>

namespace midt {

namespace {

void eraseFirst(std::vector<internal::DependencyInterface*>& list,
                internal::DependencyInterface* node) {
    // Takes out one entry, not all equal ones: two edges between the same nodes leave two entries,
    // and each association removes its own share.
    auto it = std::find(list.begin(), list.end(), node);
    if (it != list.end())
        list.erase(it);
}

// Every node of a graph is a Dependency; anything else is skipped by the dump walk.
Dependency* asDependency(internal::DependencyInterface* node) {
    return dynamic_cast<Dependency*>(node);
}

} // namespace

namespace internal {

DependencyInterface::MarkResolveRequiredAssociation::MarkResolveRequiredAssociation(
    DependencyInterface* dependency_, DependencyInterface* dependent_)
    : dependent(dependent_), dependency(dependency_) {
    dependency->addDependent(dependent);
}

DependencyInterface::MarkResolveRequiredAssociation::~MarkResolveRequiredAssociation() {
    dependency->removeDependent(dependent);
}

DependencyInterface::DependencyAssociation::DependencyAssociation(DependencyInterface* dependent_,
                                                                  DependencyInterface* dependency_)
    : MarkResolveRequiredAssociation(dependency_, dependent_) {
    // A throw here runs the base destructor, which takes the first half back.
    dependent->addDependency(dependency);
}

DependencyInterface::DependencyAssociation::~DependencyAssociation() {
    // This half goes first; the base destructor then removes the dependent from the dependency's
    // list.
    dependent->removeDependency(dependency);
}

} // namespace internal

Dependency::Dependency(std::string name_) : name(std::move(name_)) {}

void Dependency::markResolveRequired() {
    // A flagged node's dependents are flagged already.
    if (resolveRequired)
        return;
    // Set before the recursion, so a mark that comes back round a cycle stops here.
    resolveRequired = true;
    for (DependencyInterface* d : dependents)
        d->markResolveRequired();
}

// Has no early return: a node reached by two paths is walked twice, and a cycle would never end,
// so the graph must be acyclic.
void Dependency::markResolveRequiredThrough() {
    resolveRequired = true;
    for (DependencyInterface* d : dependents)
        d->markResolveRequiredThrough();
}

void Dependency::resolve() {
    if (!resolveRequired)
        return;
    // Dependencies come first so that the computation reads finished values. This node's flag
    // stays set meanwhile, so a cycle would recurse without end.
    for (DependencyInterface* d : dependencies)
        d->resolve();
    onResolve();
    // Only a computation that succeeded clears the flag; a throw leaves it for the next pass.
    clearResolveRequired();
}

bool Dependency::hasCycle() {
    if (cycleState == 2)
        return false;
    if (cycleState == 1)
        return true;
    // With A depending on B and B on A, A becomes 1, B becomes 1, then A is met again at 1 and the
    // answer is true. Nodes at 2 are not searched again, so edges added behind them later go
    // unnoticed.
    cycleState = 1;
    for (DependencyInterface* d : dependencies)
        if (d->hasCycle())
            return true;
    cycleState = 2;
    return false;
}

void Dependency::addDependent(DependencyInterface* node) {
    dependents.push_back(node);
}
void Dependency::removeDependent(DependencyInterface* node) {
    eraseFirst(dependents, node);
}
void Dependency::addDependency(DependencyInterface* node) {
    dependencies.push_back(node);
}
void Dependency::removeDependency(DependencyInterface* node) {
    eraseFirst(dependencies, node);
}

void Dependency::accept(SerializeVisitorInterface& visitor) {
    // Marks survive a walk; without this a second dump would stop at the first node.
    resetVisitMarks();
    serializeUpstream(visitor);
    serializeConnected(visitor);
}

void Dependency::resetVisitMarks() {
    if (!nodesVisited && !edgesVisited)
        return;
    nodesVisited = false;
    edgesVisited = false;
    for (DependencyInterface* d : dependents)
        if (Dependency* n = asDependency(d))
            n->resetVisitMarks();
    for (DependencyInterface* d : dependencies)
        if (Dependency* n = asDependency(d))
            n->resetVisitMarks();
}

void Dependency::serializeUpstream(SerializeVisitorInterface& visitor) {
    if (nodesVisited)
        return;
    serializeNode(visitor);
    nodesVisited = true;
    for (DependencyInterface* d : dependents)
        visitor.visitEdge(name, d->getName(), 1);
    for (DependencyInterface* d : dependencies) {
        visitor.visitEdge(name, d->getName(), 0);
        if (Dependency* n = asDependency(d))
            n->serializeUpstream(visitor);
    }
}

void Dependency::serializeConnected(SerializeVisitorInterface& visitor) {
    if (edgesVisited)
        return;
    // `nodesVisited` is left alone here: it tells the upstream nodes, already written with their
    // edges, from the others, whose edges get kind 3.
    edgesVisited = true;
    if (!nodesVisited)
        serializeNode(visitor);
    for (DependencyInterface* d : dependents) {
        if (!nodesVisited)
            visitor.visitEdge(name, d->getName(), 3);
        if (Dependency* n = asDependency(d))
            n->serializeConnected(visitor);
    }
    for (DependencyInterface* d : dependencies) {
        if (!nodesVisited)
            visitor.visitEdge(name, d->getName(), 3);
        if (Dependency* n = asDependency(d))
            n->serializeConnected(visitor);
    }
}

DependencyEnabled::DependencyEnabled(std::string name)
    : object(std::move(name), static_cast<ResolverInterface*>(this)) {}

DependencyEnabled::DependencyObject::DependencyObject(std::string name, ResolverInterface* owner_)
    : Dependency(std::move(name)), owner(owner_) {}

void DependencyEnabled::DependencyObject::clearResolveRequired() {
    // Runs while the flag is still set, so a throw from the owner leaves the node to be resolved
    // again.
    owner->onResolved();
    Dependency::clearResolveRequired();
}

DependencyOwner::~DependencyOwner() {
    // A vector does not promise the order in which it destroys its elements; this loop fixes it.
    for (auto& a : associations)
        a.reset();
}

void DependencyOwner::add(internal::DependencyInterface* dependent,
                          internal::DependencyInterface* dependency) {
    auto association = std::make_unique<internal::DependencyInterface::DependencyAssociation>(
        dependent, dependency);
    // If the append fails, the association dies here and takes its edges with it.
    associations.push_back(std::move(association));
}

void DependencyOwner::addAssociation(DependencyEnabledInterface* dependent,
                                     DependencyEnabledInterface* dependency) {
    add(dependent->getDependency(), dependency->getDependency());
}

void DependencyOwner::addAssociationFromTree(internal::DependencyInterface* tree,
                                             DependencyEnabledInterface* object) {
    add(tree, object->getDependency());
}

} // namespace midt
