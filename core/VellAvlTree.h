// An intrusive, height-balanced search tree keyed by a 32-bit unsigned key.
//
// Every entry is itself a tree node; the tree has no object of its own.  The
// caller holds the root and replaces it with the answer of every insert().
// Entries whose keys are equal form a chain hanging off the one entry that is
// in the tree.  There is no removal, and the tree never owns its entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Base of every tree entry (the readers' reference tables derive from it).
// Operations that only a named entry provides report error 1020 here.
class VellAvlTreeEntry {
 public:
  // Key 0, balance 0, no links.
  VellAvlTreeEntry();
  // Does not touch the subtrees or the chain: entries belong to their makers.
  virtual ~VellAvlTreeEntry();

  VellAvlTreeEntry(const VellAvlTreeEntry &) = delete;
  VellAvlTreeEntry &operator=(const VellAvlTreeEntry &) = delete;

  // The entry with that key in the tree rooted here, or null.
  virtual VellAvlTreeEntry *find(uint32_t key);
  // Not provided by any entry: error 1020, answers null.
  virtual VellAvlTreeEntry *find(VellAvlTreeEntry *entry);
  // Named entries only: here error 1020, answers null.
  virtual VellAvlTreeEntry *find(const char *name);
  // Named entries only: here error 1020, answers null.
  virtual VellAvlTreeEntry *find_insensitive(const char *name);

  // Negative, 0 or positive as this key is below, equal to or above `key`,
  // both taken as unsigned.
  virtual int compare(uint32_t key);
  // Decides whether `other` may join this entry's duplicate chain (0: it may
  // not).  Here: the keys compared as unsigned.
  virtual int compare(VellAvlTreeEntry *other);
  // Named entries only: here error 1020, answers 0.
  virtual int compare(const char *text);

  // Prints the tree rooted here sideways, smallest keys first, one entry a
  // line: call it with indent 0 and direction 0.
  virtual void printTree(int indent, int direction, FILE *out = stdout);
  // Prints this entry alone, "key(balance)", without a newline.
  virtual void print(FILE *out = stdout);
  // Visits every tree entry in key order (one per duplicate chain); `flag`
  // is not used.
  virtual void walk(int indent, int flag, FILE *out = stdout);
  // What walk() does with each entry: print() here.
  virtual void visit(FILE *out = stdout);

  // Adds `entry` to the tree rooted at `root` and answers the new root.  A
  // null entry leaves the tree alone; a null root makes `entry` the root.  An
  // entry whose key is present joins that key's chain unless an entry of the
  // chain compares equal to it, in which case nothing changes.
  static VellAvlTreeEntry *insert(VellAvlTreeEntry *root, VellAvlTreeEntry *entry);

  uint32_t key() const { return key_; }
  // Changing the key of an entry that is already in a tree breaks the tree.
  void setKey(uint32_t key) { key_ = key; }
  // -1 left subtree higher, 0 equal, +1 right subtree higher.
  int balance() const { return balance_; }
  VellAvlTreeEntry *left() const { return left_; }
  VellAvlTreeEntry *right() const { return right_; }
  // Next entry of the chain that shares this entry's key, or null.
  VellAvlTreeEntry *duplicate() const { return duplicate_; }

 private:
  // Clears the balance and every link of an entry about to be linked in.
  void makeLeaf();

  int balance_;
  uint32_t key_;
  VellAvlTreeEntry *left_;
  VellAvlTreeEntry *duplicate_;
  VellAvlTreeEntry *right_;
};

// An entry keyed by the case-insensitive hash of its name, so that names that
// differ only in letter case share one tree position and one chain.  The type
// registry's VellType derives from it.
class NamedVellAvlTreeEntry : public VellAvlTreeEntry {
 public:
  // No name; the key stays 0 until setName().
  NamedVellAvlTreeEntry();
  ~NamedVellAvlTreeEntry() override;

  using VellAvlTreeEntry::compare;
  using VellAvlTreeEntry::find;

  // The entry whose name equals `name` exactly, or null.  A null name looks
  // for the empty name.
  VellAvlTreeEntry *find(const char *name) override;
  // The first entry of the chain whose name equals `name` ignoring case, or
  // null.
  VellAvlTreeEntry *find_insensitive(const char *name) override;

  // Byte comparison of the two names (a missing name counts as empty; so does
  // the name of an entry that is not named).
  int compare(VellAvlTreeEntry *other) override;
  // Byte comparison of this name with `text` (null counts as empty).
  int compare(const char *text) override;

  // "key = name" without a newline, or "?? = Uninitialized class" and a
  // newline for an entry without a name.
  void print(FILE *out = stdout) override;

  // Copies the text and keys the entry by hashNoCase(text); null removes the
  // name.  Must not be called while the entry is in a tree.
  void setName(const char *text);
  // The name, or null when there is none.  Valid until the next setName().
  const char *name() const { return hasName_ ? name_.c_str() : nullptr; }

 private:
  std::string name_;
  bool hasName_;
};
