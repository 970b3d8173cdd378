// Intrusive red-black tree against std::multiset, with the red-black
// invariants checked after every operation.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "qvslid/platform/IntrusiveRBTree.h"

namespace {

using Node = tIntrusiveRBTreeNode;

// The tree links the node inside the entry and allocates nothing here, so an entry must keep its
// address while it is linked and be erased before it is destroyed.
struct RbTreeEntry {
    int key = 0;
    int serial = 0;  // insertion order
    Node node;
};

// Goes back from the embedded node to its entry by subtracting the member's offset: with the node
// 8 bytes into the entry, the entry starts 8 bytes before it. Never pass the tree's header, which
// lies in no entry.
RbTreeEntry* entryOf(const Node* node) {
    return reinterpret_cast<RbTreeEntry*>(reinterpret_cast<char*>(const_cast<Node*>(node)) -
                                    offsetof(RbTreeEntry, node));
}

// A strict "less": equal keys give 0 in both directions. The user data must point to an int, which
// counts the calls.
int lessByKey(const Node* a, const Node* b, void* userData) {
    ++*static_cast<int*>(userData);
    return entryOf(a)->key < entryOf(b)->key;
}

// Parent address and colour share one word. Node addresses are aligned, which leaves the lowest
// bit free for the colour, so it has to be masked off before the word is used as a pointer.
const Node* parentOf(const Node* n) {
    return reinterpret_cast<const Node*>(n->parentAndColour & ~tIntrusiveRBTree::kBlack);
}
// Missing children count as black, as the red-black rules require.
bool black(const Node* n) { return n == nullptr || (n->parentAndColour & 1) != 0; }

/// Checks links, order, colours and black heights below N; returns the black
/// height and counts the nodes.
int checkSubtree(const Node* n, const Node* parent, int& count) {
    // An empty subtree has black height 1, so a lone black node returns 2.
    if (n == nullptr)
        return 1;
    ++count;
    EXPECT_EQ(parentOf(n), parent);
    if (!black(n)) {
        EXPECT_TRUE(black(n->left)) << "red node with a red child";
        EXPECT_TRUE(black(n->right)) << "red node with a red child";
    }
    if (n->left != nullptr) {
        // Equality is allowed on both sides, since rebalancing can move equal keys to either:
        // three equal keys end up as a root with one on its left and one on its right. Their
        // insertion order is checked by the walks.
        EXPECT_LE(entryOf(n->left)->key, entryOf(n)->key);
    }
    if (n->right != nullptr) {
        EXPECT_GE(entryOf(n->right)->key, entryOf(n)->key);
    }
    const int left = checkSubtree(n->left, n, count);
    const int right = checkSubtree(n->right, n, count);
    EXPECT_EQ(left, right) << "black heights differ";
    // Either side would do, as the two heights were just compared.
    return left + (black(n) ? 1 : 0);
}

// The number of nodes reached is compared with the expected one, so a subtree lost in a rotation
// shows even if the rest is well formed.
void checkTree(const tIntrusiveRBTree& tree, std::size_t expectedCount) {
    int count = 0;
    if (const Node* root = tree.root()) {
        // Checks two rules in one word: the root's parent is the header, and the root is black.
        EXPECT_EQ(root->parentAndColour,
                  reinterpret_cast<std::uintptr_t>(tree.header()) | tIntrusiveRBTree::kBlack);
        checkSubtree(root, tree.header(), count);
    }
    EXPECT_EQ(static_cast<std::size_t>(count), expectedCount);
}

using Reference = std::multiset<std::pair<int, int>, bool (*)(const std::pair<int, int>&,
                                                               const std::pair<int, int>&)>;
// Leaves the serial out on purpose. The multiset puts an equal element after those already there,
// so its order for equal keys is insertion order, which the tree must match.
bool keyLess(const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; }

/// The tree's (key, serial) sequence walked in DIRECTION.
std::vector<std::pair<int, int>> walk(const tIntrusiveRBTree& tree, int direction) {
    std::vector<std::pair<int, int>> out;
    // A null node asks for the first element in the given direction, and null comes back after the
    // last one, so the same loop serves both directions and the empty tree.
    for (Node* n = tIntrusiveRBTree::step(tree, nullptr, direction); n != nullptr;
         n = tIntrusiveRBTree::step(tree, n, direction))
        out.emplace_back(entryOf(n)->key, entryOf(n)->serial);
    return out;
}

} // namespace

TEST(IntrusiveRBTree, RandomInsertEraseAndStepMatchMultiset) {
    // A fixed seed makes each run go through the same operations, so a reported operation number
    // can be reproduced.
    std::mt19937 random(20240613);
    for (int keyRange : {8, 1000}) {  // many equal keys, then mostly distinct ones
        tIntrusiveRBTree tree;
        Reference reference(keyLess);
        // Owning pointers keep each entry at its address while the vector grows and reorders;
        // entries stored by value would move away from under the tree's links.
        std::vector<std::unique_ptr<RbTreeEntry>> live;
        int serial = 0;
        int comparisons = 0;
        for (int operation = 0; operation < 3000; ++operation) {
            // Inserts for remainders 0 to 2 and erases for 3 and 4, about three to two, so the
            // tree grows by roughly 600 entries over 3000 operations while both paths stay busy.
            const bool insert = live.empty() || random() % 5 < 3;
            if (insert) {
                auto entry = std::make_unique<RbTreeEntry>();
                entry->key = static_cast<int>(random() % keyRange);
                entry->serial = serial++;
                tIntrusiveRBTree::insert(tree, &entry->node, lessByKey, &comparisons);
                reference.emplace(entry->key, entry->serial);
                live.push_back(std::move(entry));
            } else {
                const std::size_t index = random() % live.size();
                RbTreeEntry& entry = *live[index];
                tIntrusiveRBTree::erase(&entry.node);
                // An erased node must come back with all its links cleared, not still pointing
                // into the tree.
                EXPECT_EQ(entry.node.parentAndColour, 0u);
                EXPECT_EQ(entry.node.left, nullptr);
                EXPECT_EQ(entry.node.right, nullptr);
                // The reference compares keys alone, so erasing by value would drop all entries
                // with this key; the serial picks out the one that left the tree.
                auto range = reference.equal_range({entry.key, 0});
                for (auto it = range.first; it != range.second; ++it)
                    if (it->second == entry.serial) {
                        reference.erase(it);
                        break;
                    }
                // Fills the gap with the last entry, which avoids shifting the rest. This destroys
                // the erased entry, or the pop does if it was the last, so its node must already
                // be out of the tree.
                live[index] = std::move(live.back());
                live.pop_back();
            }
            checkTree(tree, live.size());
            const std::vector<std::pair<int, int>> expected(reference.begin(), reference.end());
            ASSERT_EQ(walk(tree, tIntrusiveRBTree::kNext), expected) << "after operation " << operation;
            const std::vector<std::pair<int, int>> backward(expected.rbegin(), expected.rend());
            ASSERT_EQ(walk(tree, tIntrusiveRBTree::kPrevious), backward);
            // The checks in checkTree() do not stop the test, so it ends here at the first broken
            // state instead of repeating the failure for thousands of operations.
            if (::testing::Test::HasFailure())
                return;
        }
        EXPECT_GT(comparisons, 0);  // the user data reaches the comparison
        while (!live.empty()) {
            // Unlinks before the pop frees the entry; the other order would leave the tree
            // pointing into freed memory. Emptying it step by step also checks the small trees
            // down to none.
            tIntrusiveRBTree::erase(&live.back()->node);
            live.pop_back();
            checkTree(tree, live.size());
        }
        EXPECT_TRUE(tree.empty());
    }
}

// Inserts 5, 5, 3, 5 with serials 0 to 3. Forward the walk gives 3 and then the fives as 0, 1, 3,
// so entry 2 comes first and entry 3 last. Stepping beyond either end gives null, as does any step
// in an empty tree.
TEST(IntrusiveRBTree, EqualKeysStepInInsertionOrder) {
    tIntrusiveRBTree tree;
    EXPECT_EQ(tIntrusiveRBTree::step(tree, nullptr, tIntrusiveRBTree::kNext), nullptr);
    EXPECT_EQ(tIntrusiveRBTree::step(tree, nullptr, tIntrusiveRBTree::kPrevious), nullptr);
    RbTreeEntry entries[4];
    const int keys[] = {5, 5, 3, 5};
    int comparisons = 0;
    for (int i = 0; i < 4; ++i) {
        entries[i].key = keys[i];
        entries[i].serial = i;
        tIntrusiveRBTree::insert(tree, &entries[i].node, lessByKey, &comparisons);
    }
    const std::vector<std::pair<int, int>> forward = {{3, 2}, {5, 0}, {5, 1}, {5, 3}};
    EXPECT_EQ(walk(tree, tIntrusiveRBTree::kNext), forward);
    EXPECT_EQ(tIntrusiveRBTree::step(tree, &entries[3].node, tIntrusiveRBTree::kNext), nullptr);
    EXPECT_EQ(tIntrusiveRBTree::step(tree, &entries[2].node, tIntrusiveRBTree::kPrevious), nullptr);
    EXPECT_EQ(tIntrusiveRBTree::step(tree, nullptr, tIntrusiveRBTree::kPrevious), &entries[3].node);
}
