// Intrusive red-black tree: the caller embeds a node in each entry and keeps
// the entries' memory; the tree never allocates or frees.
#pragma once

#include <cstdint>

/// Three words embedded in an entry: parent pointer with the colour in bit 0
/// (1 black, 0 red), left child, right child. A node outside any tree has all
/// three at 0.
struct tIntrusiveRBTreeNode {
  std::uintptr_t parentAndColour = 0;
  tIntrusiveRBTreeNode* left = nullptr;
  tIntrusiveRBTreeNode* right = nullptr;
};

/// The tree is a header node whose left child is the root; the root's parent
/// is the header with bit 0 set. Equal keys keep insertion order. Not
/// synchronised; not copyable, because the root points back at the header.
class tIntrusiveRBTree {
 public:
  using Node = tIntrusiveRBTreeNode;
  /// Non-zero when NODE orders before OTHER.
  using Less = int (*)(const Node* node, const Node* other, void* userData);
  static constexpr int kNext = 1;
  static constexpr int kPrevious = 0;

  tIntrusiveRBTree() noexcept { m_header.parentAndColour = kBlack; }
  tIntrusiveRBTree(const tIntrusiveRBTree&) = delete;
  tIntrusiveRBTree& operator=(const tIntrusiveRBTree&) = delete;

  bool empty() const noexcept { return m_header.left == nullptr; }
  /// Empties the tree without reaching its nodes (they stay where they are):
  /// for a tree another thread may have left half rebalanced.
  void abandonNodes() noexcept { m_header.left = nullptr; }
  const Node* root() const noexcept { return m_header.left; }
  const Node* header() const noexcept { return &m_header; }

  /// Inserts NODE after every node that does not order after it.
  static void insert(tIntrusiveRBTree& tree, Node* node, Less less, void* userData) noexcept;
  /// Removes NODE from the tree that holds it and clears its three words.
  static void erase(Node* node) noexcept;
  /// The neighbour of NODE in key order (kNext or kPrevious), or null past the
  /// end; with a null NODE the first (kNext) or last (kPrevious) node.
  static Node* step(const tIntrusiveRBTree& tree, Node* node, int direction) noexcept;

  static constexpr std::uintptr_t kBlack = 1;

 private:
  static void insertFixup(Node* node) noexcept;
  static void eraseFixup(Node* node, Node* parent) noexcept;

  Node m_header;
};
