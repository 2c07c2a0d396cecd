// Defined types, refinements and the select-type tree, on schema designs
// built by hand and activated as a reader would.  Each test starts the
// library (for the built-in domains), so each runs in a fresh process.
#include "exchange/typetree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "core/VellStack.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "exchange/VellDefType.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::useOwnDesignDirectory;

// A schema design in a started library, with builders for its types.
struct Schema {
  // The order matters: quiet first, so that starting up prints nothing, then initialize(), because
  // the built-in schema is there only afterwards. Types added by the builders take effect when the
  // test calls activate() on the design, so a test adds its types first and asks for a typetree
  // after that.
  Schema() {
    VELL.quiet(true);
    VELL.initialize();
    builtin = VELL.builtinSchema();
    design = VELL.newDesign("tt_schema", builtin);
  }
  // Looks the name up in the built-in schema, not in the design under test.
  VellDomain *library(const char *name) { return builtin->findDomain(name); }
  // The domain is placed in the design's default section, and the tests do not delete it.
  // Supertypes are added in the order given.
  VellDomain *entity(const char *name, std::vector<VellDomain *> supers) {
    auto *domain = new (design->dflt_section()) VellDomain(name);
    for (VellDomain *super : supers) domain->addSupertype(super);
    return domain;
  }
  // Without a list of supertypes the entity goes directly below VellStructure. One made with
  // {common} gets there through Common.
  VellDomain *entity(const char *name) { return entity(name, {library("VellStructure")}); }
  // A select is a domain below VellUnion; its members are added later as attributes.
  VellDomain *select(const char *name) { return entity(name, {library("VellUnion")}); }
  // A null base starts a chain. With a base the underlying domain is still given in full:
  // POSITIVE_LENGTH is made with double and also with LENGTH as its base.
  VellDefType *definedType(const char *name, VellDomain *underlying, VellDefType *base) {
    return new (design) VellDefType(name, underlying, base);
  }

  VellDesign *builtin = nullptr;
  VellDesign *design = nullptr;
};

// Turns a path into text from the root down, so that a test can compare it with a list of names.
// An empty path gives an empty list.
std::vector<std::string> names(const std::vector<typetreeNode *> &path) {
  std::vector<std::string> out;
  for (typetreeNode *node : path) out.push_back(node->name());
  return out;
}

using Names = std::vector<std::string>;

// BelowFirst is not a member, so its path ends at the nearest member above it, First. Common lies
// above both members and therefore has no path. The stack version replaces what the stack held:
// one entry is pushed beforehand, yet the count is 2 and the root is at the bottom. childNamed()
// ignores case, as "SECOND" finds Second.
TEST(Typetree, EntityMembersAndTheirSubtypes) {
  IN_FRESH_PROCESS({
    Schema s;
    VellDomain *common = s.entity("Common");
    VellDomain *first = s.entity("First", {common});
    VellDomain *second = s.entity("Second", {common});
    VellDomain *below = s.entity("BelowFirst", {first});
    VellDomain *choice = s.select("Choice");
    choice->addAttribute("first", first);
    choice->addAttribute("second", second);
    s.design->activate();

    typetree *tree = choice->typetree();
    ASSERT_NE(tree, nullptr);
    // A value of a subtype of the first member finds the first member.
    EXPECT_EQ(names(tree->pathTo(below)), (Names{"Choice", "First"}));
    EXPECT_EQ(names(tree->pathTo(first)), (Names{"Choice", "First"}));
    EXPECT_EQ(names(tree->pathTo(second)), (Names{"Choice", "Second"}));
    // The common supertype is no member.
    EXPECT_TRUE(tree->pathTo(common).empty());
    VellStack stack;
    stack.push(nullptr);
    tree->pathTo(below, stack);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.at(0), tree->root());

    typetreeNode *node = typetree::childNamed(tree->root(), "SECOND");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->domain, second);
    EXPECT_TRUE(node->mark);
    VellAttribute *member = typetree::memberFor(node, choice);
    ASSERT_NE(member, nullptr);
    EXPECT_STREQ(member->name(), "second");
    EXPECT_EQ(typetree::childNamed(tree->root(), "Common"), nullptr);
  });
}

// A member such as _LENGTH, whose type is no entity, is tied to the defined type LENGTH by its
// name without the underscore. LENGTH's node has two parents, the root and POSITIVE_LENGTH. A long
// value ends at COUNT and "int", because the integer domains share a node as float and double do.
// The short-name file must be written before activate(), which reads it. The last extendPath()
// fails because COUNT does not lie below LENGTH.
TEST(Typetree, DefinedTypeChainsEndAtTheCanonicalDomain) {
  IN_FRESH_PROCESS({
    Schema s;
    VellDefType *length = s.definedType("LENGTH", s.library("double"), nullptr);
    VellDefType *positive = s.definedType("POSITIVE_LENGTH", s.library("double"), length);
    VellDefType *count = s.definedType("COUNT", s.library("short"), nullptr);
    VellDomain *measure = s.select("Measure");
    VellAttribute *lengthMember = measure->addAttribute("_LENGTH", s.library("double"));
    measure->addAttribute("_POSITIVE_LENGTH", s.library("double"));
    measure->addAttribute("_COUNT", s.library("short"));
    // The schema's short-name file names a defined type too.
    ASSERT_TRUE(velltest::writeFile(std::string(std::getenv("VELL_DB")) + "/tt_schema.nam",
                                    "LEN, LENGTH\nMSR, Measure\n"));
    s.design->activate();
    EXPECT_EQ(length->shortName(), "LEN");
    EXPECT_EQ(positive->shortName(), "");
    EXPECT_EQ(measure->shortName(), "MSR");

    // Members of no entity type got the defined type of their name.
    EXPECT_EQ(lengthMember->definedType(), length);
    EXPECT_TRUE(isDeclaredAs(positive, length));
    EXPECT_FALSE(isDeclaredAs(length, positive));
    ASSERT_EQ(length->declaredAsThis()->size(), 1u);
    EXPECT_EQ(length->declaredAsThis()->get(0), positive);

    typetree *tree = measure->typetree();
    ASSERT_NE(tree, nullptr);
    // A real value: root, LENGTH, double (float shares double's node).
    EXPECT_EQ(names(tree->pathTo(s.library("double"))), (Names{"Measure", "LENGTH", "double"}));
    EXPECT_EQ(names(tree->pathTo(s.library("float"))), (Names{"Measure", "LENGTH", "double"}));
    EXPECT_EQ(names(tree->pathTo(s.library("long"))), (Names{"Measure", "COUNT", "int"}));
    // POSITIVE_LENGTH shares LENGTH's node, which thus has two parents.
    typetreeNode *lengthNode = typetree::childNamed(tree->root(), "length");
    ASSERT_NE(lengthNode, nullptr);
    EXPECT_EQ(lengthNode->parents.size(), 2u);
    EXPECT_TRUE(typetree::needsNames(tree->pathTo(s.library("double"))));
    // The members are the types a value takes; the domain below is not.
    EXPECT_TRUE(lengthNode->mark);
    ASSERT_EQ(lengthNode->children.size(), 1u);
    EXPECT_FALSE(lengthNode->children[0]->mark);
    EXPECT_EQ(typetree::memberFor(lengthNode, measure), lengthMember);

    // Typed names of an exchange file extend a path from the select.
    std::vector<typetreeNode *> path;
    VellDomain *current = measure;
    EXPECT_TRUE(tree->extendPath(path, &current, length, nullptr));
    EXPECT_EQ(names(path), (Names{"Measure", "LENGTH"}));
    EXPECT_EQ(current, s.library("double"));
    EXPECT_FALSE(tree->extendPath(path, &current, count, nullptr));
  });
}

// The path Outer, INNER_CHOICE, Part needs two unions, since INNER_CHOICE stands for the select
// Inner. wrap() returns the outer union, already holding the inner one, and hands back the inner
// one as the place to put the value. namingPath() then goes the other way, from the selected
// members to the nodes. When the path belongs to another tree, wrap() returns null and also clears
// the innermost pointer.
TEST(Typetree, NestedSelectWrapsAValueInTwoSelects) {
  IN_FRESH_PROCESS({
    Schema s;
    VellDomain *part = s.entity("Part");
    VellDomain *inner = s.select("Inner");
    inner->addAttribute("part", part);
    s.definedType("INNER_CHOICE", inner, nullptr);
    VellDomain *outer = s.select("Outer");
    outer->addAttribute("_INNER_CHOICE", inner);
    s.design->activate();

    typetree *tree = outer->typetree();
    ASSERT_NE(tree, nullptr);
    std::vector<typetreeNode *> path = tree->pathTo(part);
    EXPECT_EQ(names(path), (Names{"Outer", "INNER_CHOICE", "Part"}));

    VellUnion *innermost = nullptr;
    VellUnion *value = tree->wrap(path, s.design, &innermost);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(innermost, nullptr);
    EXPECT_NE(value, innermost);
    EXPECT_EQ(value->domain(), outer);
    EXPECT_EQ(innermost->domain(), inner);
    EXPECT_EQ(value->design(), s.design);
    ASSERT_NE(value->selected(), nullptr);
    EXPECT_STREQ(value->selected()->name(), "_INNER_CHOICE");
    EXPECT_EQ(value->getObject(value->selected(), 0), innermost);
    ASSERT_NE(innermost->selected(), nullptr);
    EXPECT_STREQ(innermost->selected()->name(), "part");
    VellObject *held = s.design->createObject(part);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(innermost->putObject(held, innermost->selected(), 0));
    EXPECT_EQ(innermost->getObject(innermost->selected(), 0), held);

    // The writer's names follow the selections back to the same nodes.
    std::vector<typetreeNode *> named = tree->namingPath(value);
    EXPECT_EQ(names(named), (Names{"Outer", "INNER_CHOICE", "Part"}));
    EXPECT_FALSE(typetree::needsNames(named));
    // A path of another tree wraps nothing.
    EXPECT_EQ(tree->wrap(inner->typetree()->pathTo(part), s.design, &innermost), nullptr);
    EXPECT_EQ(innermost, nullptr);
  });
}

// Two loops are built: A and B are members of each other, and T1 and T2 are each declared as the
// other. Activation and lookup must still finish. The five nodes show that each type got one node,
// and that no node for int was made, because the T1 and T2 chain never arrives at a base. Asking
// whether T1 is declared as null also has to end, with false.
TEST(Typetree, SelectsAndDefinedTypesThatLeadBackEnd) {
  IN_FRESH_PROCESS({
    Schema s;
    VellDomain *leaf = s.entity("Leaf");
    VellDomain *a = s.select("A");
    VellDomain *b = s.select("B");
    a->addAttribute("b", b);
    b->addAttribute("a", a);
    b->addAttribute("leaf", leaf);
    VellDefType *t1 = s.definedType("T1", s.library("int"), nullptr);
    VellDefType *t2 = s.definedType("T2", s.library("int"), t1);
    t1->express_def(t2);
    a->addAttribute("_T1", s.library("int"));
    s.design->activate();

    ASSERT_NE(a->typetree(), nullptr);
    ASSERT_NE(b->typetree(), nullptr);
    EXPECT_EQ(names(a->typetree()->pathTo(leaf)), (Names{"A", "B", "Leaf"}));
    EXPECT_EQ(names(b->typetree()->pathTo(leaf)), (Names{"B", "Leaf"}));
    // B's member a leads back to the root instead of a second A.
    EXPECT_EQ(a->typetree()->nodes().size(), 5u);  // A, B, Leaf, T1, T2
    EXPECT_TRUE(isDeclaredAs(t1, t2));
    EXPECT_FALSE(isDeclaredAs(t1, nullptr));
  });
}

// The attribute size is an int in Top, Middle redeclares it as double, and Bottom redeclares it
// again without a type. Each domain answers typeAttribute() with its own view of the same
// attribute. Bottom inherits from Middle, but its own refinement wins over the inherited one. Top
// lies above both and has none.
TEST(Typetree, RefinementsReachTheMostSpecificRedeclaration) {
  IN_FRESH_PROCESS({
    Schema s;
    VellDomain *top = s.entity("Top");
    VellAttribute *size = top->addAttribute("size", s.library("int"));
    VellDomain *middle = s.entity("Middle", {top});
    VellDomain *bottom = s.entity("Bottom", {middle});
    auto *byMiddle = new (s.design) VellRefined(size, middle, s.library("double"));
    auto *byBottom = new (s.design) VellRefined(size, bottom, nullptr);
    s.design->activate();

    ASSERT_NE(middle->refinements(), nullptr);
    ASSERT_EQ(middle->refinements()->size(), 1u);
    EXPECT_EQ(middle->refinements()->get(0), byMiddle);
    VellAttribute *inTop = top->typeAttribute(size);
    VellAttribute *inMiddle = middle->typeAttribute(size);
    VellAttribute *inBottom = bottom->typeAttribute(size);
    ASSERT_TRUE(inTop && inMiddle && inBottom);
    EXPECT_EQ(inTop->refinement(), nullptr);
    EXPECT_EQ(inMiddle->refinement(), byMiddle);
    EXPECT_EQ(inBottom->refinement(), byBottom);
    // Redeclared without a new type: derived.
    EXPECT_TRUE(inBottom->isDerived());
    EXPECT_FALSE(inMiddle->isDerived());
  });
}

// The test uses no Schema and does not call initialize(), so the record classes have to be
// registered without the facade being started here.
TEST(Typetree, RecordClassesAreRegisteredInTheirSchema) {
  struct Expected {
    const char *type;
    // Compared as a whole list, so the order of registration counts as well as the names.
    std::vector<std::string> attributes;
  };
  for (const Expected &expected :
       {Expected{"VellDefType", {"name", "vell_def", "express_def"}},
        Expected{"VellRefined", {"refined_att", "refined_by", "refined_to"}}}) {
    VellType *type = findVellType(expected.type);
    // Stops the test at a missing type, because the lines below follow the pointer.
    ASSERT_NE(type, nullptr) << expected.type;
    EXPECT_STREQ(type->schemaName(), "lintel_extensions");
    std::vector<std::string> attributes;
    // Only attributes the class registers itself are listed; an inherited one would make the
    // comparison fail.
    for (VellVarInfo *var : type->immediateAttributes()) attributes.push_back(var->name);
    EXPECT_EQ(attributes, expected.attributes) << expected.type;
  }
  // The list classes are types of their own and need their own entries in the registry.
  EXPECT_NE(findVellType("ListOfVellDefType"), nullptr);
  EXPECT_NE(findVellType("ListOfVellRefined"), nullptr);
}

}  // namespace
