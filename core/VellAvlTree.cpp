/*
 * Inserts into a height-balanced tree in one downward pass with at most one single or double
 * rotation, without recursion or parent links. insert() remembers the deepest unbalanced entry on
 * its way down, links the new leaf, corrects the balances below that entry and rotates there if
 * needed. Entries with equal keys share one tree position, and compare() decides who may join the
 * chain. Named entries are keyed by a hash, so a name lookup finds the chain first and then
 * compares texts along it.
 */
#include "core/VellAvlTree.h"

#include <cstring>

#include "core/VellInterface.h"
#include "core/VellNames.h"

namespace {

// A chain may in principle hold entries that are not named; they count as
// having the empty name rather than ending the program.
const char *nameOf(VellAvlTreeEntry *entry) {
  auto *named = dynamic_cast<NamedVellAvlTreeEntry *>(entry);
  const char *name = named ? named->name() : nullptr;
  return name ? name : "";
}

// Compares instead of subtracting, which would wrap: for 0 and 0xFFFFFFFF the unsigned difference
// is 1, yet the answer must be -1.
int compareKeys(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

void putBlanks(int count, FILE *out) {
  for (int i = 0; i < count; ++i) std::fputc(' ', out);
}

}  // namespace

VellAvlTreeEntry::VellAvlTreeEntry()
    : balance_(0), key_(0), left_(nullptr), duplicate_(nullptr), right_(nullptr) {}

VellAvlTreeEntry::~VellAvlTreeEntry() = default;

VellAvlTreeEntry *VellAvlTreeEntry::find(uint32_t key) {
  VellAvlTreeEntry *entry = this;
  while (entry && entry->key_ != key) entry = key < entry->key_ ? entry->left_ : entry->right_;
  return entry;
}

VellAvlTreeEntry *VellAvlTreeEntry::find(VellAvlTreeEntry *) {
  VELL.error(1020, "VellAvlTreeEntry", "find (VellAvlTreeEntry *)");
  return nullptr;
}

VellAvlTreeEntry *VellAvlTreeEntry::find(const char *) {
  VELL.error(1020, "VellAvlTreeEntry", "find (char *)");
  return nullptr;
}

VellAvlTreeEntry *VellAvlTreeEntry::find_insensitive(const char *) {
  VELL.error(1020, "VellAvlTreeEntry", "find_insensitive()");
  return nullptr;
}

int VellAvlTreeEntry::compare(uint32_t key) { return compareKeys(key_, key); }

// For plain entries equal keys compare 0, so insert() refuses a second entry with the same key.
int VellAvlTreeEntry::compare(VellAvlTreeEntry *other) {
  return other ? compareKeys(key_, other->key_) : 1;
}

int VellAvlTreeEntry::compare(const char *) {
  VELL.error(1020, "VellAvlTreeEntry", "compare()");
  return 0;
}

void VellAvlTreeEntry::printTree(int indent, int direction, FILE *out) {
  if (left_) left_->printTree(indent + 2, -1, out);
  putBlanks(indent, out);
  if (direction < 0) {
    std::fputs("/--> ", out);
  } else if (direction > 0) {
    std::fputs("\\--> ", out);
  }
  print(out);
  std::fputc('\n', out);
  if (right_) right_->printTree(indent + 2, 1, out);
}

void VellAvlTreeEntry::print(FILE *out) {
  std::fprintf(out, "%d(%d)", static_cast<int>(key_), balance_);
}

void VellAvlTreeEntry::walk(int indent, int, FILE *out) {
  if (left_) left_->walk(0, 0, out);
  putBlanks(indent, out);
  visit(out);
  if (right_) right_->walk(0, 0, out);
}

void VellAvlTreeEntry::visit(FILE *out) { print(out); }

void VellAvlTreeEntry::makeLeaf() {
  balance_ = 0;
  left_ = right_ = duplicate_ = nullptr;
}

VellAvlTreeEntry *VellAvlTreeEntry::insert(VellAvlTreeEntry *root, VellAvlTreeEntry *entry) {
  if (!entry) return root;
  if (!root) {
    entry->makeLeaf();
    return entry;
  }
  const uint32_t key = entry->key_;

  // The critical entry is the deepest one on the path that is out of
  // balance: only the subtree below it can need a rotation.
  VellAvlTreeEntry *critical = root;
  VellAvlTreeEntry *criticalParent = nullptr;
  VellAvlTreeEntry *parent = nullptr;
  VellAvlTreeEntry *at = root;
  for (;;) {
    if (key == at->key_) {
      // The identity test protects an entry that is already linked: makeLeaf() would clear its
      // links and cut off what hangs below.
      for (VellAvlTreeEntry *chained = at; chained; chained = chained->duplicate_) {
        if (chained == entry || chained->compare(entry) == 0) return root;
      }
      entry->makeLeaf();
      // Goes in right behind the head, whose links and balance stay valid: A, B becomes A, C, B.
      entry->duplicate_ = at->duplicate_;
      at->duplicate_ = entry;
      return root;
    }
    if (at->balance_ != 0) {
      critical = at;
      criticalParent = parent;
    }
    VellAvlTreeEntry *&next = key < at->key_ ? at->left_ : at->right_;
    if (!next) {
      entry->makeLeaf();
      next = entry;
      break;
    }
    parent = at;
    at = next;
  }

  const int d = key < critical->key_ ? -1 : 1;
  VellAvlTreeEntry *child = d < 0 ? critical->left_ : critical->right_;
  // Everything between the critical entry and the new leaf had balance 0, so each now leans to the
  // side the path takes.
  for (VellAvlTreeEntry *p = child; p != entry;) {
    if (key < p->key_) {
      p->balance_ = -1;
      p = p->left_;
    } else {
      p->balance_ = 1;
      p = p->right_;
    }
  }

  // Balance 0 means critical is still the root and the whole path was even, so the tree just grows
  // one level.
  if (critical->balance_ == 0) {
    critical->balance_ = d;
    return root;
  }
  if (critical->balance_ == -d) {
    critical->balance_ = 0;
    return root;
  }

  VellAvlTreeEntry *top;
  // Two equal leans take a single rotation: after 10, 20, 30, critical is 10 and child 20 becomes
  // top.
  if (child->balance_ == d) {
    if (d > 0) {
      critical->right_ = child->left_;
      child->left_ = critical;
    } else {
      critical->left_ = child->right_;
      child->right_ = critical;
    }
    critical->balance_ = 0;
    child->balance_ = 0;
    top = child;
  } else {
    // Opposite leans take a double rotation: after 10, 30, 20 the pivot 20 rises above 10 and 30,
    // which take over its subtrees.
    VellAvlTreeEntry *pivot = d > 0 ? child->left_ : child->right_;
    if (d > 0) {
      child->left_ = pivot->right_;
      pivot->right_ = child;
      critical->right_ = pivot->left_;
      pivot->left_ = critical;
    } else {
      child->right_ = pivot->left_;
      pivot->left_ = child;
      critical->left_ = pivot->right_;
      pivot->right_ = critical;
    }
    // Whichever entry receives the pivot's shorter subtree ends up leaning outwards; a pivot of
    // balance 0 is the new leaf itself.
    if (pivot->balance_ == d) {
      critical->balance_ = -d;
      child->balance_ = 0;
    } else if (pivot->balance_ == -d) {
      critical->balance_ = 0;
      child->balance_ = d;
    } else {
      critical->balance_ = 0;
      child->balance_ = 0;
    }
    pivot->balance_ = 0;
    top = pivot;
  }

  // The rotation restored the height from before the insertion, so only the one link above
  // changes; without a parent, top is the new root.
  if (!criticalParent) return top;
  if (criticalParent->left_ == critical) {
    criticalParent->left_ = top;
  } else {
    criticalParent->right_ = top;
  }
  return root;
}

NamedVellAvlTreeEntry::NamedVellAvlTreeEntry() : hasName_(false) {}

NamedVellAvlTreeEntry::~NamedVellAvlTreeEntry() = default;

VellAvlTreeEntry *NamedVellAvlTreeEntry::find(const char *name) {
  const char *text = name ? name : "";
  for (VellAvlTreeEntry *entry = find(hashNoCase(text)); entry; entry = entry->duplicate()) {
    if (std::strcmp(nameOf(entry), text) == 0) return entry;
  }
  return nullptr;
}

// Different names can share a hash, hence the text test. After inserting Foo, FOO, foo the chain
// is Foo, foo, FOO, so Foo is answered.
VellAvlTreeEntry *NamedVellAvlTreeEntry::find_insensitive(const char *name) {
  const char *text = name ? name : "";
  for (VellAvlTreeEntry *entry = find(hashNoCase(text)); entry; entry = entry->duplicate()) {
    if (compareNoCase(nameOf(entry), text) == 0) return entry;
  }
  return nullptr;
}

// Lets foo and Foo share a chain while a second foo is refused.
int NamedVellAvlTreeEntry::compare(VellAvlTreeEntry *other) {
  return std::strcmp(nameOf(this), nameOf(other));
}

int NamedVellAvlTreeEntry::compare(const char *text) {
  return std::strcmp(nameOf(this), text ? text : "");
}

void NamedVellAvlTreeEntry::print(FILE *out) {
  if (hasName_) {
    std::fprintf(out, "%d = %s", static_cast<int>(key()), name_.c_str());
  } else {
    std::fputs("?? = Uninitialized class\n", out);
  }
}

void NamedVellAvlTreeEntry::setName(const char *text) {
  // Keeps null apart from an empty text for name() and print(), though lookups treat both alike.
  hasName_ = text != nullptr;
  name_ = text ? text : "";
  setKey(static_cast<uint32_t>(hashNoCase(text)));
}
