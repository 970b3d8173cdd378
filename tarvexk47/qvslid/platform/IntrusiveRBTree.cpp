/*
 * Keeps caller-owned nodes in a balanced binary search tree by relinking them. Insertion descends
 * with the caller's comparison, attaches a red leaf and repairs upwards; removal unlinks a node or
 * swaps in its successor, then repairs if a black node was lost. The header stands above the root
 * as an ordinary parent, which lets rotations and replacements treat the root like any other node
 * and lets erase work without a tree argument. Stepping follows child and parent links alone, with
 * no comparison.
 */
#include "qvslid/platform/IntrusiveRBTree.h"

namespace {

using Node = tIntrusiveRBTreeNode;
constexpr std::uintptr_t kBlack = tIntrusiveRBTree::kBlack;

// Bit 0 holds the colour, so it is masked off before the word is used as a pointer; node alignment
// keeps that bit free.
Node* parentOf(const Node* n) noexcept { return reinterpret_cast<Node*>(n->parentAndColour & ~kBlack); }
// Only the header has no parent.
bool isHeader(const Node* n) noexcept { return parentOf(n) == nullptr; }
// Missing children count as black.
bool isBlack(const Node* n) noexcept { return n == nullptr || (n->parentAndColour & kBlack) != 0; }
bool isRed(const Node* n) noexcept { return !isBlack(n); }
// Keeps N's colour, so relinking alone never recolours a node.
void setParent(Node* n, Node* parent) noexcept {
  n->parentAndColour = reinterpret_cast<std::uintptr_t>(parent) | (n->parentAndColour & kBlack);
}
void setBlack(Node* n) noexcept { n->parentAndColour |= kBlack; }
void setRed(Node* n) noexcept { n->parentAndColour &= ~kBlack; }
void copyColour(Node* n, const Node* from) noexcept {
  n->parentAndColour = (n->parentAndColour & ~kBlack) | (from->parentAndColour & kBlack);
}

// The header's left child is the root, so replacing a child works the same
// for the root and for any other node.
void replaceChild(Node* parent, const Node* oldChild, Node* newChild) noexcept {
  if (parent->left == oldChild)
    parent->left = newChild;
  else
    parent->right = newChild;
}

// Needs a right child, which moves up into X's place while X becomes its left child. The child's
// old left subtree lies between the two in order, so it becomes X's right subtree.
void rotateLeft(Node* x) noexcept {
  Node* y = x->right;
  x->right = y->left;
  if (y->left != nullptr) setParent(y->left, x);
  Node* parent = parentOf(x);
  setParent(y, parent);
  replaceChild(parent, x, y);
  y->left = x;
  setParent(x, y);
}

void rotateRight(Node* x) noexcept {
  Node* y = x->left;
  x->left = y->right;
  if (y->right != nullptr) setParent(y->right, x);
  Node* parent = parentOf(x);
  setParent(y, parent);
  replaceChild(parent, x, y);
  y->right = x;
  setParent(x, y);
}

// For kNext this is the first node of the subtree in key order, for kPrevious the last.
Node* extreme(Node* n, int direction) noexcept {
  if (n == nullptr) return nullptr;
  if (direction == tIntrusiveRBTree::kNext) {
    while (n->left != nullptr) n = n->left;
  } else {
    while (n->right != nullptr) n = n->right;
  }
  return n;
}

// Puts V (possibly null) where U was.
void transplant(Node* u, Node* v) noexcept {
  Node* parent = parentOf(u);
  replaceChild(parent, u, v);
  if (v != nullptr) setParent(v, parent);
}

}  // namespace

void tIntrusiveRBTree::insert(tIntrusiveRBTree& tree, Node* node, Less less, void* userData) noexcept {
  node->left = nullptr;
  node->right = nullptr;
  Node* current = tree.m_header.left;
  if (current == nullptr) {
    node->parentAndColour = reinterpret_cast<std::uintptr_t>(&tree.m_header) | kBlack;
    tree.m_header.left = node;
    return;
  }
  Node* parent = nullptr;
  bool goLeft = false;
  while (current != nullptr) {
    parent = current;
    // An equal key goes right, behind the nodes already there, which keeps insertion order.
    goLeft = less(node, current, userData) != 0;
    current = goLeft ? current->left : current->right;
  }
  // A pointer with bit 0 clear means red. A red leaf leaves the black count of every path
  // unchanged, so only a red parent can need repair.
  node->parentAndColour = reinterpret_cast<std::uintptr_t>(parent);  // red
  if (goLeft)
    parent->left = node;
  else
    parent->right = node;
  insertFixup(node);
}

// Invariant: Z is red and the only possible fault is a red parent. A red uncle allows recolouring,
// which moves the question up to the grandparent; a black one ends it with one or two rotations.
// Inserting 10, 20, 30 makes 10 red and 20 black, and rotating left at 10 leaves 20 as root over
// red 10 and 30.
void tIntrusiveRBTree::insertFixup(Node* z) noexcept {
  for (;;) {
    Node* p = parentOf(z);
    if (isHeader(p)) {
      setBlack(z);  // z is the root
      return;
    }
    if (isBlack(p)) return;
    Node* g = parentOf(p);  // p is red, so it is not the root
    if (p == g->left) {
      Node* uncle = g->right;
      if (isRed(uncle)) {
        setBlack(p);
        setBlack(uncle);
        setRed(g);
        z = g;
        continue;
      }
      // An inner grandchild is first turned into an outer one, since the final rotation at G would
      // otherwise leave the two red nodes adjacent.
      if (z == p->right) {
        rotateLeft(p);
        z = p;
        p = parentOf(z);
      }
      setBlack(p);
      setRed(g);
      rotateRight(g);
      return;
    }
    Node* uncle = g->left;
    if (isRed(uncle)) {
      setBlack(p);
      setBlack(uncle);
      setRed(g);
      z = g;
      continue;
    }
    if (z == p->left) {
      rotateRight(p);
      z = p;
      p = parentOf(z);
    }
    setBlack(p);
    setRed(g);
    rotateLeft(g);
    return;
  }
}

void tIntrusiveRBTree::erase(Node* z) noexcept {
  // Removing a red node changes no black count, so only a black one calls for the repair.
  bool removedBlack = isBlack(z);
  Node* x;        // the node that moves into the removed position (may be null)
  Node* xParent;  // its parent after the removal
  if (z->left == nullptr) {
    x = z->right;
    xParent = parentOf(z);
    transplant(z, z->right);
  } else if (z->right == nullptr) {
    x = z->left;
    xParent = parentOf(z);
    transplant(z, z->left);
  } else {
    // The in-order successor takes over z's position and colour.
    Node* y = extreme(z->right, kNext);
    // Y takes over Z's colour, so the colour that disappears from the tree is the one Y had in its
    // old place.
    removedBlack = isBlack(y);
    x = y->right;
    if (parentOf(y) == z) {
      // Y moves up with its right subtree attached, so X's parent is Y itself and not Z, which is
      // leaving. X may be null, hence the separate variable.
      xParent = y;
    } else {
      xParent = parentOf(y);
      transplant(y, y->right);
      y->right = z->right;
      setParent(y->right, y);
    }
    transplant(z, y);
    y->left = z->left;
    setParent(y->left, y);
    copyColour(y, z);
  }
  if (removedBlack) eraseFixup(x, xParent);
  // Cleared only after the repair, so the node is again in the state of one outside any tree.
  z->parentAndColour = 0;
  z->left = nullptr;
  z->right = nullptr;
}

void tIntrusiveRBTree::eraseFixup(Node* x, Node* xParent) noexcept {
  // x carries one black too few; stop at the root (whose parent is the header).
  while (!isHeader(xParent) && isBlack(x)) {
    if (x == xParent->left) {
      Node* w = xParent->right;
      // The sibling W exists, because its side has at least one black more than X's. If it is red,
      // the rotation brings up one of its black children as the new sibling, and the cases below
      // can assume a black one.
      if (isRed(w)) {
        setBlack(w);
        setRed(xParent);
        rotateLeft(xParent);
        w = xParent->right;
      }
      if (isBlack(w->left) && isBlack(w->right)) {
        // Reddening W takes one black from its side too, so both sides match and the shortage
        // moves to the parent. If that parent is red, the loop ends and the last line blackens it.
        setRed(w);
        x = xParent;
        xParent = parentOf(x);
        continue;
      }
      // Here only the near child of W is red. Rotating at W moves the red to the far side, where
      // the final rotation needs it.
      if (isBlack(w->right)) {
        setBlack(w->left);
        setRed(w);
        rotateRight(w);
        w = xParent->right;
      }
      // W takes the parent's place and colour, and the blackened parent supplies the black that
      // X's side lacked.
      copyColour(w, xParent);
      setBlack(xParent);
      setBlack(w->right);
      rotateLeft(xParent);
    } else {
      Node* w = xParent->left;
      if (isRed(w)) {
        setBlack(w);
        setRed(xParent);
        rotateRight(xParent);
        w = xParent->left;
      }
      if (isBlack(w->left) && isBlack(w->right)) {
        setRed(w);
        x = xParent;
        xParent = parentOf(x);
        continue;
      }
      if (isBlack(w->left)) {
        setBlack(w->right);
        setRed(w);
        rotateLeft(w);
        w = xParent->left;
      }
      copyColour(w, xParent);
      setBlack(xParent);
      setBlack(w->left);
      rotateRight(xParent);
    }
    return;  // the rotation restored the black height
  }
  if (x != nullptr) setBlack(x);
}

tIntrusiveRBTree::Node* tIntrusiveRBTree::step(const tIntrusiveRBTree& tree, Node* node, int direction) noexcept {
  const bool next = direction == kNext;
  if (node == nullptr) return extreme(tree.m_header.left, direction);
  Node* child = next ? node->right : node->left;
  if (child != nullptr) return extreme(child, direction);
  Node* parent = parentOf(node);
  // Climbs while coming from the side already visited. With root 20 over 10 and 30, the next after
  // 10 is 20, while 30 climbs to the header and gives null. The header must be tested first: the
  // root is its left child, so kPrevious would otherwise climb past it.
  while (!isHeader(parent) && node == (next ? parent->right : parent->left)) {
    node = parent;
    parent = parentOf(parent);
  }
  return isHeader(parent) ? nullptr : parent;
}
