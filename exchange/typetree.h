// typetree is the tree of the types a value of one SELECT domain may take:
// the select's members, the selects nested in it, and the chains of defined
// types through which members were declared, down to the domain that finally
// holds a value.  The exchange readers use it to wrap a value in the right
// chain of select objects, and the exchange-file writer to name the types of
// a select value.
//
// Every select domain of an activated schema owns one (VellDomain::typetree).
// Nodes are shared: a member declared through a defined type that another
// member also reaches gets one node with several parents.  Member lists that
// lead back to a select already in the tree, and cycles of defined types,
// reuse its node instead of expanding again, so building and every walk end.
#pragma once

#include <memory>
#include <vector>

class VellAttribute;
class VellDefType;
class VellDesign;
class VellDomain;
class VellStack;
class VellUnion;

struct typetreeNode {
  // The types a value may take at its place in the tree are marked; nested
  // selects passed through are not.
  bool mark = false;
  VellDefType *definedType = nullptr;
  VellDomain *domain = nullptr;
  std::vector<typetreeNode *> parents;
  std::vector<typetreeNode *> children;

  // The domain, or else the underlying domain of the defined type.
  VellDomain *type() const;
  // The defined type's name, or else the domain's; "" when neither has one.
  const char *name() const;
};

class typetree {
 public:
  // Builds the tree of a select domain (a null domain gives a lone root).
  explicit typetree(VellDomain *selectDomain);
  typetree(const typetree &) = delete;
  typetree &operator=(const typetree &) = delete;

  typetreeNode *root() const { return root_; }
  // Every node in creation order; the tree owns them.
  const std::vector<std::unique_ptr<typetreeNode>> &nodes() const { return nodes_; }

  // The nodes from the root to the node that holds values of `domain`; empty
  // when the tree has none.  Integer-like, real, boolean, logical,
  // enumeration and aggregate domains are found through their canonical
  // domain; an entity through the first leaf of it or of a direct supertype.
  std::vector<typetreeNode *> pathTo(VellDomain *domain) const;
  // The same, pushing the nodes root first on `path` (emptied first).
  void pathTo(VellDomain *domain, VellStack &path) const;

  // The child of `node` whose defined-type name, or else domain name, equals
  // `name` ignoring case; null when none.
  static typetreeNode *childNamed(typetreeNode *node, const char *name);
  // The declared member of `selectDomain` that leads to `node`: the one
  // declared through the node's defined type, or for a node without one the
  // one whose domain is the node's; null when none.
  static VellAttribute *memberFor(typetreeNode *node, VellDomain *selectDomain);

  // Extends `path` (root first; empty: start at the root) by the typed name
  // of an exchange-file select value, read in `*current` (the select domain
  // at first), which becomes the target node's type.  False, with nothing
  // changed, when the name leads to no node.
  bool extendPath(std::vector<typetreeNode *> &path, VellDomain **current, VellDefType *namedType,
                  VellDomain *namedDomain) const;

  // Makes the select objects that hold a value along `path` in `design`
  // (null: outside any design): one for the root, one more for each nested
  // select, each stored in the one before with the member leading to it
  // selected; in the innermost the member leading to the path's first
  // non-select node is selected.  Answers the outermost select and stores the
  // innermost in `*innermost`, which then receives the value through its
  // selected member.  Null when the path does not start at this root.
  VellUnion *wrap(const std::vector<typetreeNode *> &path, VellDesign *design,
                  VellUnion **innermost) const;

  // The nodes a select value's type is named by for the exchange-file writer
  // of format version 1: from the root, at each select the child of
  // the selected member (the nested select value is followed), elsewhere the
  // first child.
  std::vector<typetreeNode *> namingPath(VellUnion *value) const;
  // Whether a node of `path` has more than one parent (the writer then
  // names the path's types).
  static bool needsNames(const std::vector<typetreeNode *> &path);

 private:
  typetreeNode *makeNode(VellDefType *definedType, VellDomain *domain);
  void expand(typetreeNode *node);
  typetreeNode *memberNode(VellAttribute *member);
  typetreeNode *findByDefinedType(VellDefType *definedType) const;
  typetreeNode *findByDomain(VellDomain *domain) const;
  void markFrom(typetreeNode *node, std::vector<typetreeNode *> &descended);
  typetreeNode *target(VellDomain *domain) const;
  std::vector<typetreeNode *> upFrom(typetreeNode *node, bool markedOnly) const;

  typetreeNode *root_ = nullptr;
  std::vector<std::unique_ptr<typetreeNode>> nodes_;
};

// Links `child` below `parent` (the child appended to the parent's children,
// the parent to the child's parents).
void linkTypetreeNodes(typetreeNode *parent, typetreeNode *child);

// The domain that stands for values of `domain` in type trees: the int type's
// for integer-like domains, double's for real ones, VellEnum's for booleans,
// logicals and enumerations, VellAggregate's for aggregates; any other (and
// any whose stand-in is not bound) itself.
VellDomain *typetreeCanonicalDomain(VellDomain *domain);
