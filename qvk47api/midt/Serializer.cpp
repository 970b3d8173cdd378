/*
 * Collects Graphviz DOT statements for the nodes and edges it is handed and wraps them in a
 * digraph on request. The edge and node methods append to one shared text, so statements stand in
 * the order of the calls. Small lookup functions turn a numeric kind into a shape, style or
 * colour, with an empty string for kinds they do not know. A visited attribute node gets its label
 * built first and then goes through writeNode, which other nodes can call directly with a label of
 * their own.
 */
#include "midt/Serializer.h"

namespace midt {

namespace {

std::string decimal(std::int32_t value) {
    return std::to_string(value);
}

// An empty string, not null, stands for no shape, because writeNode dereferences the result to
// test its first character. Kind 3 is what BuilderBase::serialize passes, so rules appear as
// boxes.
const char* shapeOf(std::int32_t kind) {
    switch (kind) {
    case 0:
    case 1:
        return "ellipse";
    case 2:
        return "hexagon";
    case 3:
        return "box";
    default:
        return "";
    }
}

const char* styleOf(std::int32_t kind) {
    return kind == 0 ? "dashed" : "";
}

const char* colourOf(std::int32_t kind) {
    switch (kind) {
    case 0:
        return "green";
    case 1:
        return "black";
    case 2:
        return "blue";
    case 3:
        return "red";
    default:
        return "";
    }
}

} // namespace

Serializer::Options::Options() : attributeLabel(&decimal), secondLabel(&decimal) {}

Serializer::Serializer(const Options& options)
    : indent("   "), attributeLabel(options.attributeLabel), secondLabel(options.secondLabel),
      hiddenEdgeKinds(options.hiddenEdgeKinds) {}

void Serializer::visitEdge(const std::string& from, const std::string& to, std::int32_t kind) {
    if (hiddenEdgeKinds.count(kind) != 0)
        return;
    // An edge from a to b of kind 1 gives "a"->"b" [color="black"]; an unlisted kind still writes
    // the attribute, with an empty colour.
    output += indent + '"' + from + "\"->\"" + to + "\" [color=\"" + colourOf(kind) + "\"];\n";
}

void Serializer::visitNode(const std::string& name, std::int32_t kind, std::uint32_t attributeId,
                           const std::string& channelName) {
    // With the default label functions, kind 0, id 7 and channel "0" give the label 7@0. A kind
    // above 2 calls no label function, so its label is just @0, or empty without a channel.
    std::string label;
    // Compared unsigned, so a negative kind is not an attribute kind.
    if (static_cast<std::uint32_t>(kind) <= 1)
        label = attributeLabel(static_cast<std::int32_t>(attributeId));
    else if (kind == 2)
        label = secondLabel(static_cast<std::int32_t>(attributeId));
    if (!channelName.empty())
        label += "@" + channelName;
    writeNode(name, kind, label);
}

void Serializer::writeNode(const std::string& name, std::int32_t kind, const std::string& label) {
    std::string attributes;
    if (!label.empty())
        attributes += "label=\"" + label + "\",";
    if (*shapeOf(kind) != '\0')
        attributes += std::string("shape=") + shapeOf(kind) + ",";
    if (*styleOf(kind) != '\0')
        attributes += std::string("style=") + styleOf(kind) + ",";
    // Every attribute ends in a comma, the last one too, which DOT accepts; kind 0 with label 7
    // gives label="7",shape=ellipse,style=dashed, between the brackets.
    output += indent + '"' + name + "\" [" + attributes + "];\n";
}

// Builds a new string and leaves the collected text alone, so it can be called midway and again
// after further visits.
std::string Serializer::getGraph() const {
    return "digraph dependency_tree {\n" + output + "}\n";
}

} // namespace midt
