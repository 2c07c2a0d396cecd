/*
 * Builds a graph of the types reachable from one select domain and answers path questions over it
 * for reading, wrapping and naming select values. The constructor makes the root, expands it
 * recursively and sets the marks last; the path methods then only read the graph. Upward walks
 * follow parents, downward ones follow children, and since defined types and selects may lead back
 * to themselves, each walk keeps the nodes it has visited. nodes_ owns the nodes, and every other
 * pointer to them borrows from it. Static initialization also installs selectPathOf as the select
 * path finder.
 */
#include "exchange/typetree.h"

#include <algorithm>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellNames.h"
#include "core/VellStack.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "exchange/IORoot.h"
#include "core/VellValueTypes.h"
#include "exchange/VellDefType.h"

namespace {

bool isSelectDomain(VellDomain *domain) { return domain && domain->isSelect(); }

bool contains(const std::vector<typetreeNode *> &nodes, const typetreeNode *node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// A null result, when the handle resolves to no type, makes typetreeCanonicalDomain keep the
// domain it was given.
VellDomain *boundDomain(VellTypePtr *handle) {
  VellType *type = resolveTypePtr(handle);
  return type ? type->domain() : nullptr;
}

// Whether `sub` names `super` among its declared supertypes.
bool isDirectSubtype(VellDomain *sub, VellDomain *super) {
  if (!sub || !super) return false;
  for (int i = 0; i < sub->supertypeCount(); ++i) {
    if (sub->supertype(i) == super) return true;
  }
  return false;
}

}  // namespace

// Folding domains this way lets chains share a leaf: a defined type over a short and another over
// a long both end at the node of vellIntType's domain, which then has two parents. Building and
// lookup must use the same folding, or target would search for a domain that memberNode never
// stored.
VellDomain *typetreeCanonicalDomain(VellDomain *domain) {
  if (!domain) return nullptr;
  VellTypePtr *standIn = nullptr;
  switch (domain->nodeType()) {
    case kVellInt:
    case kVellShort:
    case kVellLong:
    case kVellUShort:
    case kVellUInt:
    case kVellULong:
    case kVellChar:
      standIn = &vellIntType;
      break;
    case kVellFloat:
    case kVellDouble:
      standIn = &vellDoubleType;
      break;
    case kVellBoolean:
    case kVellLogical:
    case kVellEnumeration:
      standIn = &vellEnumType;
      break;
    case kVellAggregateKind:
      standIn = &vellAggregateType;
      break;
    default:
      return domain;
  }
  VellDomain *canonical = boundDomain(standIn);
  return canonical ? canonical : domain;
}

// Links are not deduplicated. A select listing the same plain domain twice gives that node two
// parent entries, which needsNames counts as more than one.
void linkTypetreeNodes(typetreeNode *parent, typetreeNode *child) {
  if (!parent || !child) return;
  parent->children.push_back(child);
  child->parents.push_back(parent);
}

// ---- Nodes ----

VellDomain *typetreeNode::type() const {
  if (domain) return domain;
  return definedType ? definedType->vell_def() : nullptr;
}

const char *typetreeNode::name() const {
  const char *text = definedType ? definedType->name() : nullptr;
  if (!text && domain) text = domain->name();
  return text ? text : "";
}

// ---- Building ----

typetree::typetree(VellDomain *selectDomain) {
  // The root is stored with its domain before anything is expanded, so a member without a defined
  // type that leads back to this select finds the root instead of building it again.
  root_ = makeNode(nullptr, selectDomain);
  if (selectDomain) expand(root_);
  std::vector<typetreeNode *> descended;
  // Marking waits until all links exist, because it follows the finished children lists.
  markFrom(root_, descended);
}

typetreeNode *typetree::makeNode(VellDefType *definedType, VellDomain *domain) {
  // Each node is allocated separately, so its address survives the growth of nodes_ during
  // recursive expansion and the raw parent and child pointers stay valid.
  nodes_.push_back(std::make_unique<typetreeNode>());
  typetreeNode *node = nodes_.back().get();
  node->definedType = definedType;
  node->domain = domain;
  return node;
}

// The node must already carry a non-null select domain. Recursion runs through memberNode, which
// expands a nested select before its node is linked here.
void typetree::expand(typetreeNode *node) {
  VellDomain *select = node->domain;
  for (int i = 0; i < select->declaredAttributeCount(); ++i) {
    VellAttribute *member = select->declaredAttribute(i);
    if (!member) continue;
    linkTypetreeNodes(node, memberNode(member));
  }
}

// A null argument would match the root, which has no defined type, so callers pass non-null ones
// only.
typetreeNode *typetree::findByDefinedType(VellDefType *definedType) const {
  for (const auto &node : nodes_) {
    if (node->definedType == definedType) return node.get();
  }
  return nullptr;
}

// Compares the stored domain, not type(). A node made for a defined type over a non-select domain
// has a null domain and is skipped, so the search reaches the leaf below it.
typetreeNode *typetree::findByDomain(VellDomain *domain) const {
  for (const auto &node : nodes_) {
    if (node->domain == domain) return node.get();
  }
  return nullptr;
}

// Returns the node that the select links to, with everything below it built. A plain domain gives
// a single node, a select gives an expanded one, and a defined type gives a chain: A defined as B,
// defined as an integer, becomes A, B, integer leaf, and A is returned.
typetreeNode *typetree::memberNode(VellAttribute *member) {
  VellDefType *definedType = member->definedType();
  VellDomain *domain = member->domain();
  // A member met before (also a select that leads back to one already in
  // the tree) shares its node, which is not expanded again.
  if (typetreeNode *existing =
          definedType ? findByDefinedType(definedType) : findByDomain(domain)) {
    return existing;
  }
  typetreeNode *node = makeNode(definedType, definedType ? nullptr : domain);
  if (isSelectDomain(domain)) {
    // The domain is set before expanding so that a plain member leading back to this select finds
    // this node and the recursion ends.
    node->domain = domain;
    expand(node);
    return node;
  }
  if (!definedType) return node;
  typetreeNode *current = node;
  VellDefType *last = definedType;
  std::vector<VellDefType *> followed{definedType};
  for (VellDefType *next = definedType->express_def(); next; next = next->express_def()) {
    if (typetreeNode *existing = findByDefinedType(next)) {
      // The existing node brings the rest of its chain with it, so one link is enough. For A
      // defined as B and B defined as A, this makes B a parent of A, a real cycle in the graph.
      linkTypetreeNodes(current, existing);
      return node;
    }
    // A chain of defined types that comes back on itself ends here.
    if (std::find(followed.begin(), followed.end(), next) != followed.end()) return node;
    followed.push_back(next);
    typetreeNode *made = makeNode(next, nullptr);
    linkTypetreeNodes(current, made);
    current = made;
    last = next;
  }
  // Only the deepest defined type of the chain supplies the leaf. If it has no domain, the chain
  // stays without one.
  VellDomain *underlying = typetreeCanonicalDomain(last->vell_def());
  if (!underlying) return node;
  typetreeNode *leaf = findByDomain(underlying);
  if (!leaf) {
    leaf = makeNode(nullptr, underlying);
    if (isSelectDomain(underlying)) expand(leaf);
  }
  linkTypetreeNodes(current, leaf);
  return node;
}

// Marks the node, then its children, descending only through selects. With A, B, integer leaf
// below a select, A is marked, while B and the leaf stay unmarked unless another route reaches
// them. extendPath considers marked nodes only, so this decides which names it can match.
void typetree::markFrom(typetreeNode *node, std::vector<typetreeNode *> &descended) {
  node->mark = true;
  descended.push_back(node);
  for (typetreeNode *child : node->children) {
    bool passThrough =
        isSelectDomain(child->type()) && !(child->definedType && child->definedType->express_def());
    if (!passThrough) {
      child->mark = true;
    } else if (!contains(descended, child)) {
      markFrom(child, descended);
    }
  }
}

// ---- Paths ----

typetreeNode *typetree::target(VellDomain *domain) const {
  if (!domain) return nullptr;
  VellDomain *canonical = typetreeCanonicalDomain(domain);
  if (canonical != domain) return findByDomain(canonical);
  if (domain->isEntity()) {
    for (const auto &node : nodes_) {
      if (!node->children.empty()) continue;
      VellDomain *type = node->type();
      // Both tests run on each leaf in creation order, so an earlier leaf of a direct supertype
      // wins over a later exact one. More distant supertypes do not match.
      if (type == domain || (type && type->isEntity() && isDirectSubtype(domain, type))) {
        return node.get();
      }
    }
    return nullptr;
  }
  return findByDomain(domain);
}

// Climbs from the node and reverses the result. On a cycle it stops at the first repeated node, so
// the path may not begin at the root; wrap answers null for such a path.
std::vector<typetreeNode *> typetree::upFrom(typetreeNode *node, bool markedOnly) const {
  std::vector<typetreeNode *> up;
  while (node && !contains(up, node)) {
    up.push_back(node);
    // The root can have parents when a member leads back to it, so it has to end the climb
    // explicitly.
    if (node == root_ || node->parents.empty()) break;
    typetreeNode *next = node->parents.front();
    // Prefers the first marked parent and falls back to the first parent when none is marked.
    if (markedOnly) {
      for (typetreeNode *parent : node->parents) {
        if (parent->mark) {
          next = parent;
          break;
        }
      }
    }
    node = next;
  }
  std::reverse(up.begin(), up.end());
  return up;
}

std::vector<typetreeNode *> typetree::pathTo(VellDomain *domain) const {
  typetreeNode *found = target(domain);
  return found ? upFrom(found, false) : std::vector<typetreeNode *>();
}

void typetree::pathTo(VellDomain *domain, VellStack &path) const {
  while (path.count() > 0) path.pop();
  for (typetreeNode *node : pathTo(domain)) path.push(node);
}

typetreeNode *typetree::childNamed(typetreeNode *node, const char *name) {
  if (!node || !name) return nullptr;
  for (typetreeNode *child : node->children) {
    if (compareNoCase(child->name(), name) == 0) return child;
  }
  return nullptr;
}

VellAttribute *typetree::memberFor(typetreeNode *node, VellDomain *selectDomain) {
  if (!node || !selectDomain) return nullptr;
  for (int i = 0; i < selectDomain->declaredAttributeCount(); ++i) {
    VellAttribute *member = selectDomain->declaredAttribute(i);
    if (!member) continue;
    if (node->definedType ? member->definedType() == node->definedType
                          : member->domain() == node->domain) {
      return member;
    }
  }
  return nullptr;
}

bool typetree::extendPath(std::vector<typetreeNode *> &path, VellDomain **current,
                          VellDefType *namedType, VellDomain *namedDomain) const {
  if (!current || !*current) return false;
  VellDomain *domain = *current;
  if (!isSelectDomain(domain)) {
    // Outside a select only a domain can be named: the current one or one
    // of its subtypes.
    if (namedType || !namedDomain || !namedDomain->isa(domain)) return false;
    *current = namedDomain;
    return true;
  }
  // A nested select is searched in its own tree when it has one, so the nodes appended to one path
  // may belong to different trees.
  const typetree *tree = domain == root_->domain || !domain->typetree() ? this : domain->typetree();
  typetreeNode *found = nullptr;
  if (namedType) {
    for (const auto &node : tree->nodes_) {
      if (node->mark && node->definedType == namedType) {
        found = node.get();
        break;
      }
    }
    // Runs only when no node carries exactly this defined type, so an exact match wins even over a
    // looser one created earlier.
    for (size_t i = 0; !found && i < tree->nodes_.size(); ++i) {
      typetreeNode *node = tree->nodes_[i].get();
      if (node->mark && node->definedType && isDeclaredAs(namedType, node->definedType)) {
        found = node;
      }
    }
  } else if (namedDomain) {
    for (const auto &node : tree->nodes_) {
      if (node->mark && node->type() == namedDomain) {
        found = node.get();
        break;
      }
    }
    for (size_t i = 0; !found && i < tree->nodes_.size(); ++i) {
      typetreeNode *node = tree->nodes_[i].get();
      VellDomain *type = node->type();
      if (node->mark && type && type->nodeType() == namedDomain->nodeType() &&
          isDirectSubtype(namedDomain, type)) {
        found = node;
      }
    }
  }
  if (!found) return false;
  std::vector<typetreeNode *> segment = tree->upFrom(found, true);
  // A nested select's own root stands for the node already at the end of
  // the path.
  size_t from = path.empty() ? 0 : 1;
  // With root, N on the path and M named inside N, the nested tree yields its own root and M; only
  // M is appended, giving root, N, M.
  for (size_t i = from; i < segment.size(); ++i) path.push_back(segment[i]);
  *current = found->type();
  return true;
}

// ---- Select values ----

namespace {

VellUnion *newSelect(VellDomain *domain, VellDesign *design) {
  VellObject *made = domain ? domain->createObject(design, 0) : nullptr;
  return dynamic_cast<VellUnion *>(made);
}

}  // namespace

VellUnion *typetree::wrap(const std::vector<typetreeNode *> &path, VellDesign *design,
                          VellUnion **innermost) const {
  if (innermost) *innermost = nullptr;
  if (path.empty() || path.front() != root_) return nullptr;
  VellUnion *outer = newSelect(root_->domain, design);
  if (!outer) return nullptr;
  VellUnion *inner = outer;
  VellDomain *innerDomain = root_->domain;
  for (size_t i = 1; i < path.size(); ++i) {
    typetreeNode *node = path[i];
    // The member is matched by defined type or domain, not by node identity, so nodes taken from a
    // nested select's own tree work here too.
    VellAttribute *member = memberFor(node, innerDomain);
    if (!member) break;
    // Selecting comes before storing, because putObject below is given inner->selected() as the
    // member to fill.
    inner->selectType(member);
    // Nodes below the first non-select one need no object. For root, S, A, integer leaf, two
    // selects are made and A is selected in the inner one.
    if (!isSelectDomain(node->type())) break;
    VellUnion *nested = newSelect(node->type(), design);
    if (!nested) break;
    inner->putObject(nested, inner->selected(), 0);
    inner = nested;
    innerDomain = node->type();
  }
  if (innermost) *innermost = inner;
  return outer;
}

std::vector<typetreeNode *> typetree::namingPath(VellUnion *value) const {
  std::vector<typetreeNode *> path{root_};
  typetreeNode *node = root_;
  while (node && !node->children.empty()) {
    typetreeNode *next = nullptr;
    if (isSelectDomain(node->type())) {
      VellAttribute *selected = value ? value->selected() : nullptr;
      if (!selected) break;
      VellDefType *definedType = selected->definedType();
      for (typetreeNode *child : node->children) {
        if (definedType ? child->definedType == definedType : child->domain == selected->domain()) {
          next = child;
          break;
        }
      }
      if (next && isSelectDomain(next->type())) {
        // Moves on to the nested value. If it is not a select object, value becomes null and the
        // path ends at that nested select.
        value = dynamic_cast<VellUnion *>(value->getObject(selected, 0));
      }
    } else {
      next = node->children.front();
    }
    if (!next || contains(path, next)) break;
    path.push_back(next);
    node = next;
  }
  return path;
}

bool typetree::needsNames(const std::vector<typetreeNode *> &path) {
  for (typetreeNode *node : path) {
    // Such a node can be reached along more than one route, so it does not tell by itself which
    // one was taken.
    if (node->parents.size() > 1) return true;
  }
  return false;
}

namespace {

// The chain of select domains that wraps an object of `target` in a value
// of `select`, outermost first: the selects along the type tree's path.
std::vector<VellDomain *> selectPathOf(VellDomain *select, VellDomain *target) {
  std::vector<VellDomain *> chain;
  ::typetree *tree = select ? select->typetree() : nullptr;
  if (!tree || !target) return chain;
  // Nodes that are not selects drop out: root, S, A, integer leaf gives the domains of root and S.
  for (typetreeNode *node : tree->pathTo(target)) {
    VellDomain *type = node->type();
    if (type && type->isSelect()) chain.push_back(type);
  }
  return chain;
}

// Every reader's forward references to objects that a select value waits
// for are wrapped along the type tree.
[[maybe_unused]] const bool selectPathsInstalled = (setSelectPathFinder(selectPathOf), true);

}  // namespace
