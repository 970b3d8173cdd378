// Builder adapters: a rule function bound to one accessor per parameter.
//
// A rule is a free function `void f(A1&, ..., AN&)` whose parameters are accessors. The
// adapter owns one accessor of each parameter's type, built over the node given for that
// parameter (which registers the accessor's edges), and on resolve calls the function once
// with them. The adapter decides nothing itself and catches nothing: a rule that throws
// leaves the adapter flagged, with whatever it wrote before throwing kept.
//
//     midt::BuilderBase* b = qvsdo::createBuilderAdapter(verifyRoot, &qvsdo::someRule,
//                                                        rangeNode, offsetAttribute, outputNode);
//     group.addBuilder(b);
#pragma once

#include <cstddef>
#include <utility>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace qvsdo {

namespace internal {

/// The recruiter interface an accessor is constructed from.
template <class Accessor> struct RecruiterOf;
template <class T> struct RecruiterOf<midt::CoercedReaderAccessor<T>> {
    using type = midt::CoercedReaderRecruiterInterface<T>;
};
template <class T> struct RecruiterOf<midt::CoercedWriterAccessor<T>> {
    using type = midt::CoercedWriterRecruiterInterface<T>;
};
template <class T> struct RecruiterOf<midt::AttributeDesiredReaderAccessor<T>> {
    using type = midt::DesiredReaderAttributeRecruiterInterface<T>;
};
template <class T> struct RecruiterOf<midt::AttributeCoercedReaderAccessor<T>> {
    using type = midt::CoercedReaderAttributeRecruiterInterface<T>;
};
template <class T> struct RecruiterOf<midt::AttributeCoercedWriterAccessor<T>> {
    using type = midt::CoercedWriterAttributeRecruiterInterface<T>;
};
template <class Accessor> using RecruiterFor = typename RecruiterOf<Accessor>::type;

/// The accessor of parameter I.
template <std::size_t I, class Accessor> struct AdapterSlot {
    AdapterSlot(midt::DependencyEnabledInterface* rule, RecruiterFor<Accessor>& node)
        : accessor(rule, node) {}
    Accessor accessor;
};

/// The accessors in parameter order: bases are built first to last and destroyed last to
/// first, and a throw part-way destroys the ones already built.
template <class Indices, class... Accessors> struct AdapterSlots;
template <std::size_t... I, class... Accessors>
struct AdapterSlots<std::index_sequence<I...>, Accessors...> : AdapterSlot<I, Accessors>... {
    AdapterSlots(midt::DependencyEnabledInterface* rule, RecruiterFor<Accessors>&... nodes)
        : AdapterSlot<I, Accessors>(rule, nodes)... {}

    template <class Function> void call(Function function) {
        function(static_cast<AdapterSlot<I, Accessors>&>(*this).accessor...);
    }
};

inline constexpr const char* kAdapterNames[] = {
    nullptr,           "BuilderAdapter1", "BuilderAdapter2", "BuilderAdapter3", "BuilderAdapter4",
    "BuilderAdapter5", "BuilderAdapter6", "BuilderAdapter7", nullptr,           "BuilderAdapter9",
};

} // namespace internal

/// Adapter for a rule with one parameter per accessor type, in order. Every adapter with N
/// parameters is named "BuilderAdapterN" in the graph.
template <class... Accessors> class BuilderAdapter : public midt::BuilderBase {
    static constexpr std::size_t N = sizeof...(Accessors);
    static_assert(N >= 1 && N <= 9 && N != 8, "adapters take 1 to 7 or 9 accessors");

public:
    using Function = void (*)(Accessors&...);

    /// Builds the base (root edge), then accessor 1 to N over the nodes, then stores the
    /// function.
    BuilderAdapter(midt::Dependency& root, internal::RecruiterFor<Accessors>&... nodes,
                   Function function)
        : BuilderBase(&root, internal::kAdapterNames[N]),
          accessors(getDependencyEnabled(), nodes...), function(function) {}

    /// A new adapter under root; the caller owns it until a builder group takes it. When
    /// building fails nothing stays registered and the error propagates.
    static midt::BuilderBase* create(midt::Dependency& root, Function function,
                                     internal::RecruiterFor<Accessors>&... nodes) {
        return new BuilderAdapter(root, nodes..., function);
    }

    void resolve() override { accessors.call(function); }

private:
    internal::AdapterSlots<std::index_sequence_for<Accessors...>, Accessors...> accessors;
    Function function;
};

template <class A1> using BuilderAdapter1 = BuilderAdapter<A1>;
template <class A1, class A2> using BuilderAdapter2 = BuilderAdapter<A1, A2>;
template <class A1, class A2, class A3> using BuilderAdapter3 = BuilderAdapter<A1, A2, A3>;
template <class A1, class A2, class A3, class A4>
using BuilderAdapter4 = BuilderAdapter<A1, A2, A3, A4>;
template <class A1, class A2, class A3, class A4, class A5>
using BuilderAdapter5 = BuilderAdapter<A1, A2, A3, A4, A5>;
template <class A1, class A2, class A3, class A4, class A5, class A6>
using BuilderAdapter6 = BuilderAdapter<A1, A2, A3, A4, A5, A6>;
template <class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using BuilderAdapter7 = BuilderAdapter<A1, A2, A3, A4, A5, A6, A7>;
template <class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class A9>
using BuilderAdapter9 = BuilderAdapter<A1, A2, A3, A4, A5, A6, A7, A8, A9>;

/// The adapter of the rule's own signature, created under root over the nodes given in
/// parameter order.
template <class... Accessors>
midt::BuilderBase* createBuilderAdapter(midt::Dependency& root, void (*function)(Accessors&...),
                                        internal::RecruiterFor<Accessors>&... nodes) {
    return BuilderAdapter<Accessors...>::create(root, function, nodes...);
}

} // namespace qvsdo
