// Rule graph of a session: nodes, the objects that own them and the owned edges.
//
// An edge "N depends on M" is recorded twice: M in N's dependencies and N in M's dependents.
// Marking runs downstream and stops at the first node already flagged; resolving runs upstream
// and skips every node that is not flagged, so the work follows the change, not the graph.
// Nothing here locks: the session mutex serialises every use of a graph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace midt {

class SerializeVisitorInterface;

namespace internal {

/// Abstract node of the rule graph.
class DependencyInterface {
public:
    virtual ~DependencyInterface() = default;
    virtual void markResolveRequired() = 0;
    /// Marks this node and everything downstream, also below a node flagged
    /// already: for a mark a vanished thread may have left cut short.
    virtual void markResolveRequiredThrough() = 0;
    virtual void resolve() = 0;
    virtual void accept(SerializeVisitorInterface& visitor) = 0;
    virtual const std::string& getName() const = 0;
    virtual bool hasCycle() = 0;
    virtual void addDependent(DependencyInterface* node) = 0;
    virtual void removeDependent(DependencyInterface* node) = 0;
    virtual void addDependency(DependencyInterface* node) = 0;
    virtual void removeDependency(DependencyInterface* node) = 0;
    virtual void setName(const std::string& name) = 0;

    /// Owned edge object; deleting it detaches the edge from both nodes.
    class BaseDependencyAssociation {
    public:
        BaseDependencyAssociation() = default;
        BaseDependencyAssociation(const BaseDependencyAssociation&) = delete;
        BaseDependencyAssociation& operator=(const BaseDependencyAssociation&) = delete;
        virtual ~BaseDependencyAssociation() = default;
    };

    /// Half edge: lets marking of the dependency reach the dependent.
    class MarkResolveRequiredAssociation : public BaseDependencyAssociation {
    public:
        MarkResolveRequiredAssociation(DependencyInterface* dependency,
                                       DependencyInterface* dependent);
        ~MarkResolveRequiredAssociation() override;

    protected:
        DependencyInterface* dependent;
        DependencyInterface* dependency;
    };

    /// Full edge: the dependent is computed from the dependency.
    class DependencyAssociation : public MarkResolveRequiredAssociation {
    public:
        DependencyAssociation(DependencyInterface* dependent, DependencyInterface* dependency);
        ~DependencyAssociation() override;
    };
};

} // namespace internal

/// The one node implementation. A plain instance serves as a root that collects rules.
class Dependency : public internal::DependencyInterface {
public:
    explicit Dependency(std::string name);
    Dependency(const Dependency&) = delete;
    Dependency& operator=(const Dependency&) = delete;
    ~Dependency() override = default;

    void markResolveRequired() override;
    void markResolveRequiredThrough() override;
    void resolve() override;
    void accept(SerializeVisitorInterface& visitor) override;
    const std::string& getName() const override { return name; }
    bool hasCycle() override;
    void addDependent(DependencyInterface* node) override;
    void removeDependent(DependencyInterface* node) override;
    void addDependency(DependencyInterface* node) override;
    void removeDependency(DependencyInterface* node) override;
    void setName(const std::string& newName) override { name = newName; }

    bool isResolveRequired() const { return resolveRequired; }
    const std::vector<DependencyInterface*>& getDependencies() const { return dependencies; }
    const std::vector<DependencyInterface*>& getDependents() const { return dependents; }

protected:
    virtual void onResolve() {}
    virtual void clearResolveRequired() { resolveRequired = false; }
    virtual void serializeNode(SerializeVisitorInterface&) {}
    virtual void serializeUpstream(SerializeVisitorInterface& visitor);
    virtual void serializeConnected(SerializeVisitorInterface& visitor);
    virtual void resetVisitMarks();

private:
    std::string name;
    bool resolveRequired = true;
    bool nodesVisited = false;
    bool edgesVisited = false;
    std::int32_t cycleState = 0; // 0 not visited, 1 on the search path, 2 done; never reset
    std::vector<DependencyInterface*> dependencies;
    std::vector<DependencyInterface*> dependents;
};

/// Receiver of the serialize walk (the Graphviz writer is the one implementation).
class SerializeVisitorInterface {
public:
    virtual void visitEdge(const std::string& from, const std::string& to, std::int32_t kind) = 0;
    virtual void visitNode(const std::string& name, std::int32_t kind, std::uint32_t attributeId,
                           const std::string& channelName) = 0;
    virtual void writeNode(const std::string& name, std::int32_t kind,
                           const std::string& label) = 0;

protected:
    ~SerializeVisitorInterface() = default;
};

/// What a node asks of the object that owns it.
class ResolverInterface {
public:
    /// The owner's own computation (for a rule: the rule).
    virtual void resolve() = 0;
    /// Runs after the computation, right before the node's flag is cleared.
    virtual void onResolved() = 0;
    virtual void serialize(SerializeVisitorInterface&) {}
    virtual ~ResolverInterface() = default;
};

/// An object that owns one graph node.
///
/// The node's own resolution is `resolveNode`: `resolve` is the owner's computation of
/// ResolverInterface, and one C++ class cannot carry two operations of that one signature.
class DependencyEnabledInterface {
public:
    virtual const std::string& getName() const = 0;
    virtual void resolveNode() = 0;
    virtual ~DependencyEnabledInterface() = default;
    virtual internal::DependencyInterface* getDependency() = 0;
    virtual ResolverInterface* getResolver() = 0;
};

class DependencyEnabled : public DependencyEnabledInterface, public ResolverInterface {
public:
    explicit DependencyEnabled(std::string name);
    DependencyEnabled(const DependencyEnabled&) = delete;
    DependencyEnabled& operator=(const DependencyEnabled&) = delete;
    ~DependencyEnabled() override = default;

    const std::string& getName() const override { return object.getName(); }
    void resolveNode() override { object.resolve(); }
    internal::DependencyInterface* getDependency() override { return &object; }
    ResolverInterface* getResolver() override { return this; }
    void serialize(SerializeVisitorInterface&) override {}

    bool isResolveRequired() const { return object.isResolveRequired(); }

    /// The embedded node: its hooks call back into the owner.
    class DependencyObject : public Dependency {
    public:
        DependencyObject(std::string name, ResolverInterface* owner);

    protected:
        void onResolve() override { owner->resolve(); }
        void clearResolveRequired() override;
        void serializeNode(SerializeVisitorInterface& visitor) override {
            owner->serialize(visitor);
        }

    private:
        ResolverInterface* owner;
    };

private:
    DependencyObject object;
};

/// Owner of associations; deletes them in creation order, detaching every edge.
class DependencyOwner {
public:
    DependencyOwner() = default;
    DependencyOwner(const DependencyOwner&) = delete;
    DependencyOwner& operator=(const DependencyOwner&) = delete;
    ~DependencyOwner();

    /// Makes the dependent's node depend on the dependency's node.
    void addAssociation(DependencyEnabledInterface* dependent,
                        DependencyEnabledInterface* dependency);
    /// Makes the root depend on the object's node.
    void addAssociationFromTree(internal::DependencyInterface* tree,
                                DependencyEnabledInterface* object);

private:
    void add(internal::DependencyInterface* dependent, internal::DependencyInterface* dependency);

    std::vector<std::unique_ptr<internal::DependencyInterface::BaseDependencyAssociation>>
        associations;
};

namespace internal {

/// Base of value nodes: resolving one only makes sure its writers ran.
class NodeBase : public DependencyEnabled {
public:
    explicit NodeBase(std::string name) : DependencyEnabled(std::move(name)) {}
    void resolve() override {}
    void onResolved() override {}
    void serialize(SerializeVisitorInterface&) override {}
};

/// Edge of a reader: the rule depends on the node it reads.
class ReadAccessorDependency : public DependencyOwner {
public:
    ReadAccessorDependency(DependencyEnabledInterface* rule, DependencyEnabledInterface* node) {
        addAssociation(rule, node);
    }
};

/// Edge of a writer: the node depends on the rule that writes it.
class WriteAccessorDependency : public DependencyOwner {
public:
    WriteAccessorDependency(DependencyEnabledInterface* rule, DependencyEnabledInterface* node) {
        addAssociation(node, rule);
    }
};

} // namespace internal
} // namespace midt
