// Graphviz (DOT) text of a rule graph, for diagnostics.
#pragma once

#include <boost/function.hpp>

#include <cstdint>
#include <set>
#include <string>

#include "midt/Dependency.h"

namespace midt {

// One instance gathers one graph: nothing here clears the collected text, so a second graph
// visited with it would be added to the first.
class Serializer final : public SerializeVisitorInterface {
public:
    using LabelFunction = boost::function<std::string(std::int32_t)>;

    // The constructor copies each member, so changing an Options object afterwards does not affect
    // a serializer already built from it.
    struct Options {
        Options();
        // Applied to the ids of node kinds 0 and 1, while secondLabel serves kind 2.
        LabelFunction attributeLabel;
        LabelFunction secondLabel;
        std::set<std::int32_t> hiddenEdgeKinds;
    };

    explicit Serializer(const Options& options = Options());

    void visitEdge(const std::string& from, const std::string& to, std::int32_t kind) override;
    void visitNode(const std::string& name, std::int32_t kind, std::uint32_t attributeId,
                   const std::string& channelName) override;
    void writeNode(const std::string& name, std::int32_t kind, const std::string& label) override;

    std::string getGraph() const;

private:
    std::string indent;
    LabelFunction attributeLabel;
    LabelFunction secondLabel;
    std::set<std::int32_t> hiddenEdgeKinds;
    // Holds only the statements; getGraph adds the header and the closing brace.
    std::string output;
};

} // namespace midt
