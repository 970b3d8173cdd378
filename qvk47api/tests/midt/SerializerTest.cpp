// The Graphviz text of a rule graph.
#include "helpers/TestPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "GraphTestSupport.h"
#include "midt/Accessors.h"
#include "midt/Serializer.h"
#include "midt/builders/BuilderBase.h"

namespace {

/// Reads the desired value of an attribute and writes its coerced value.
struct Coercer : midt::BuilderBase {
    // The base is constructed first, which the accessor depends on, since it takes the rule's own
    // node to make its edges for reading and writing.
    Coercer(midt::Dependency& root, midt::CoercedWriterAttributeRecruiterInterface<int>& attr)
        : BuilderBase(&root, "B"), acc(getDependencyEnabled(), attr) {}
    void resolve() override { acc.writeCoerced(acc.readDesired()); }
    midt::AttributeCoercedWriterAccessor<int> acc;
};

// The rule comes last and so is destroyed first, releasing its edges while the attribute and the
// root still exist; the attribute in turn unregisters before the registry goes.
struct Example : ::testing::Test {
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};
    graph_test::BoundAttribute<int> attr{registry, 1250001, "0", 0};
    Coercer b{root, attr};
};

// Each relation appears twice, once from either end: four relations give eight edge lines. Black
// leads from a node to a dependent, green and red to a dependency, with red used where the line
// starts at the coerced node. The desired and coerced nodes share one label and differ in the
// dashed style.
const char* const kExample =
    "digraph dependency_tree {\n"
    "   \"Verify Root Node\"->\"B\" [color=\"green\"];\n"
    "   \"B\" [shape=box,];\n"
    "   \"B\"->\"Verify Root Node\" [color=\"black\"];\n"
    "   \"B\"->\"1250001@0::Coerced\" [color=\"black\"];\n"
    "   \"B\"->\"1250001@0::Desired\" [color=\"green\"];\n"
    "   \"1250001@0::Desired\" [label=\"1250001@0\",shape=ellipse,"
    "style=dashed,];\n"
    "   \"1250001@0::Desired\"->\"1250001@0::Coerced\" [color=\"black\"];\n"
    "   \"1250001@0::Desired\"->\"B\" [color=\"black\"];\n"
    "   \"1250001@0::Coerced\" [label=\"1250001@0\",shape=ellipse,];\n"
    "   \"1250001@0::Coerced\"->\"1250001@0::Desired\" [color=\"red\"];\n"
    "   \"1250001@0::Coerced\"->\"B\" [color=\"red\"];\n"
    "}\n";

TEST_F(Example, DumpIsByteExact) {
    midt::Serializer serializer;
    root.accept(serializer);
    EXPECT_EQ(serializer.getGraph(), kExample);
}

TEST_F(Example, EachAcceptWalksAfresh) {
    midt::Serializer serializer;
    root.accept(serializer);
    root.accept(serializer);
    std::string body =
        std::string(kExample).substr(std::string("digraph dependency_tree {\n").size());
    // With the closing brace gone, the body can be repeated. The expected text has one header, two
    // full walks and one brace, so a second walk must not skip nodes seen in the first.
    body.resize(body.size() - 2); // without "}\n"
    EXPECT_EQ(serializer.getGraph(), "digraph dependency_tree {\n" + body + body + "}\n");
}

TEST_F(Example, HiddenEdgeKindsAreLeftOutButNodesStay) {
    midt::Serializer::Options options;
    // Kind 3 is the one drawn in red, so both lines leaving the coerced node disappear while its
    // own node line stays.
    options.hiddenEdgeKinds = {3};
    midt::Serializer serializer(options);
    root.accept(serializer);
    std::string expected = kExample;
    // Each text must occur in the sample: if find() fails, erase() gets npos and throws
    // std::out_of_range.
    for (const char* edge : {"   \"1250001@0::Coerced\"->\"1250001@0::Desired\" [color=\"red\"];\n",
                             "   \"1250001@0::Coerced\"->\"B\" [color=\"red\"];\n"})
        expected.erase(expected.find(edge), std::string(edge).size());
    EXPECT_EQ(serializer.getGraph(), expected);
}

TEST_F(Example, GraphvizAcceptsTheDump) {
    midt::Serializer serializer;
    root.accept(serializer);
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string path = std::string(QV_TEST_BINARY_DIR) + "/rule_graph_example." +
                             std::to_string(::getpid()) + ".dot";
    // The temporary stream is closed at the end of this statement, so the text is fully written
    // before dot reads it.
    std::ofstream(path) << serializer.getGraph();
    // graphviz is one of the packages scripts/run-tests installs.
    ASSERT_EQ(std::system("command -v dot >/dev/null 2>&1"), 0) << "Graphviz dot is missing";
    const std::string command = "dot -Tcanon '" + path + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::remove(path.c_str());
}

TEST(Serializer, EmptyWalkGivesHeaderAndBrace) {
    EXPECT_EQ(midt::Serializer().getGraph(), "digraph dependency_tree {\n}\n");
}

TEST(Serializer, NodeLinesByKind) {
    midt::Serializer s;
    // An empty channel leaves the label as the bare id, without the @ sign.
    s.visitNode("1150446::Desired", 0, 1150446, "");
    s.visitNode("x", 2, 7, "ch");
    // A kind with no known form still gets its node line, with an empty attribute list.
    s.visitNode("y", 5, 1, "");
    // For kind -1 the id is left out of the label, which becomes "@a", and no shape is given.
    s.visitNode("z", -1, 1, "a");
    s.visitEdge("p", "q", 2);
    // An edge kind without a colour is still written, with an empty colour.
    s.visitEdge("p", "q", 9);
    EXPECT_EQ(s.getGraph(),
              "digraph dependency_tree {\n"
              "   \"1150446::Desired\" [label=\"1150446\",shape=ellipse,style=dashed,];\n"
              "   \"x\" [label=\"7@ch\",shape=hexagon,];\n"
              "   \"y\" [];\n"
              "   \"z\" [label=\"@a\",];\n"
              "   \"p\"->\"q\" [color=\"blue\"];\n"
              "   \"p\"->\"q\" [color=\"\"];\n"
              "}\n");
}

TEST(Serializer, AnEmptyLabelFunctionStopsTheWalk) {
    midt::Serializer::Options options;
    options.attributeLabel.clear();
    midt::Serializer s(options);
    // Writing a node directly does not use the label function, so this line succeeds.
    s.writeNode("kept", 3, "");
    // The exception comes before any part of the node is added, so the graph holds the earlier
    // line and no fragment of this one.
    EXPECT_THROW(s.visitNode("n", 1, 1, ""), boost::bad_function_call);
    EXPECT_EQ(s.getGraph(), "digraph dependency_tree {\n   \"kept\" [shape=box,];\n}\n");
}

} // namespace
