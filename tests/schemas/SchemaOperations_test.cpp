// The operations that the schema classes give themselves: kind predicates,
// the generic box, point line ends, bookmark tags, the navigation helpers of
// edge points and attribute lines, the page geometry of a Workspace, and the
// symbol table that a new scope gets.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellMarker.h"
#include "exchange/IORoot.h"
#include "express_parser/express_parser.h"
#include "expressg/expressg.h"

namespace {

// Each test gets a design of its own, so a modified flag or an object left by one test can't reach
// the next. The tests never delete what they place in it one by one. Objects on a test's stack are
// gone before TearDown deletes the design.
class SchemaOperations : public ::testing::Test {
 protected:
  void SetUp() override { design_ = new VellDesign(); }
  void TearDown() override { delete design_; }
  // Resets the modified flag and answers the design, so that it can stand inside a placement new.
  // In `new (clean()) X()` the flag is reset before X's constructor runs, so a flag found set
  // afterwards comes from the making of X or from a later step.
  VellDesign *clean() {
    design_->setModified(false);
    return design_;
  }
  VellDesign *design_ = nullptr;
};

// ---- Kind predicates ----

using Predicate = bool (Graphic::*)();
// The names are matched as text against KindCase::kinds, so both tables must spell them alike.
// With "isbox" in a row for a Box, count("isBox") would be 0 and the true answer of isBox() would
// fail. A predicate missing from this table is not checked at all.
const std::vector<std::pair<const char *, Predicate>> kPredicates = {
    {"isPoint", &Graphic::isPoint},
    {"isLine", &Graphic::isLine},
    {"isBox", &Graphic::isBox},
    {"isInheritance", &Graphic::isInheritance},
    {"isPageRefThis", &Graphic::isPageRefThis},
    {"isPageRefOther", &Graphic::isPageRefOther},
    {"isSpareKind", &Graphic::isSpareKind},
    {"isEndPoint", &Graphic::isEndPoint},
    {"isEdgePoint", &Graphic::isEdgePoint},
    {"isForkedTack", &Graphic::isForkedTack},
    {"isSingleTack", &Graphic::isSingleTack},
    {"isTack", &Graphic::isTack},
    {"isExpressAttribute", &Graphic::isExpressAttribute},
    {"isOptionalAttribute", &Graphic::isOptionalAttribute},
    {"isPageRefBox", &Graphic::isPageRefBox},
    {"isBookmark", &Graphic::isBookmark},
};

struct KindCase {
  const char *name;
  // A plain function pointer, so that one table can hold makers for classes with different
  // constructors.
  Graphic *(*make)();
  std::set<std::string> kinds;  // the predicates that answer true
};

// Stands in for a constructor, whose address cannot be taken. The object is made outside any
// design, so the caller has to delete it.
template <class C>
Graphic *makeGraphic() {
  return new C();
}
// Variadic because the preprocessor splits a braced list such as {"isPoint", "isTack"} at its
// comma; __VA_ARGS__ puts the pieces together again.
#define KIND(C, ...) KindCase({#C, makeGraphic<C>, __VA_ARGS__})

// A row lists the full set of predicates that hold, so a wrong true fails as well as a wrong
// false. No row names isSpareKind, which must therefore be false for every class here, and a bare
// Relation answers to none of the predicates.
TEST(SchemaKinds, EachPredicateHoldsForItsClassAndBelowOnly) {
  const std::vector<KindCase> cases = {
      KIND(Graphic, {}),
      KIND(Box, {"isBox"}),
      KIND(DefinedType, {"isBox"}),
      KIND(EntityBox, {"isBox"}),
      KIND(EnumerationType, {"isBox"}),
      KIND(PrimitiveBox, {"isBox"}),
      KIND(SchemaBox, {"isBox"}),
      KIND(SelectType, {"isBox"}),
      KIND(InterschemaRefBox, {"isBox"}),
      KIND(ReferenceInterschemaRefBox, {"isBox"}),
      KIND(UseInterschemaRefBox, {"isBox"}),
      KIND(PageRefBox, {"isBox", "isPageRefBox"}),
      KIND(PageRefOther, {"isBox", "isPageRefBox", "isPageRefOther"}),
      KIND(PageRefThis, {"isBox", "isPageRefBox", "isPageRefThis"}),
      KIND(Point, {"isPoint"}),
      KIND(EdgePoint, {"isPoint", "isEdgePoint"}),
      KIND(EndPoint, {"isPoint", "isEdgePoint", "isEndPoint"}),
      KIND(Tack, {"isPoint", "isTack"}),
      KIND(SingleTack, {"isPoint", "isTack", "isSingleTack"}),
      KIND(ForkedTack, {"isPoint", "isTack", "isForkedTack"}),
      KIND(Relation, {}),
      KIND(ExpressAttribute, {"isExpressAttribute"}),
      KIND(OptionalAttribute, {"isExpressAttribute", "isOptionalAttribute"}),
      KIND(Inheritance, {"isInheritance"}),
      KIND(UniqueInheritance, {"isInheritance"}),
      KIND(line, {"isLine"}),
      KIND(Bookmark, {"isBookmark"}),
  };
  for (const KindCase &c : cases) {
    SCOPED_TRACE(c.name);
    Graphic *g = c.make();
    for (const auto &[name, predicate] : kPredicates) {
      EXPECT_EQ((g->*predicate)(), c.kinds.count(name) == 1) << name;
    }
    // Deletion goes through the base pointer, which needs a virtual destructor in Graphic.
    delete g;
  }
}

// ---- Boxes ----

TEST(SchemaBoxes, ABoxOfNoKindHasTheGenericLabelAndAPlainFrame) {
  for (Box *box : std::vector<Box *>{new Box(), new PageRefBox(), new EntityBox()}) {
    EXPECT_EQ(box->label(), "Generic Box\n");
    EXPECT_EQ(box->lineStyle(), 0);
    EXPECT_FALSE(box->leftBar());
    EXPECT_FALSE(box->rightBar());
    // Even a box outside any design must answer an empty list here, not null, since count() is
    // called on the result directly.
    EXPECT_EQ(box->edgePoints()->count(), 0u);
    delete box;
  }
}

// ---- Points ----

TEST_F(SchemaOperations, AnEdgePointKeepsItsSideAndReadsItsBox) {
  // Without a side the point reads -1, which is none of the sides used here, and without a box the
  // box readers answer 0.0 instead of following the null pointer.
  EdgePoint loose;
  EXPECT_EQ(loose.which_side(), -1);
  EXPECT_EQ(loose.boxX(), 0.0);
  EXPECT_EQ(loose.boxHeight(), 0.0);

  // Four different numbers, so that an accessor reading the wrong field of the box shows up.
  Box *box = new (design_) Box(0, 10.0, 20.0, 30.0, 40.0);
  EdgePoint *point = new (design_) EdgePoint(0, nullptr, nullptr, RIGHT, 0.5, box);
  EXPECT_EQ(point->which_side(), RIGHT);
  EXPECT_EQ(point->distance(), 0.5);
  EXPECT_EQ(point->boxX(), 10.0);
  EXPECT_EQ(point->boxY(), 20.0);
  EXPECT_EQ(point->boxWidth(), 30.0);
  EXPECT_EQ(point->boxHeight(), 40.0);
  EndPoint end(0, nullptr, nullptr, TOP, 0.0, nullptr);
  EXPECT_EQ(end.which_side(), TOP);
}

TEST(SchemaPoints, LineEndsFollowThePointsOwnPosition) {
  Tack tack(0, nullptr, 5.0, 7.0);
  Point &asPoint = tack;
  EXPECT_EQ(asPoint.xloc(), 5.0);
  EXPECT_EQ(asPoint.lineEndX(), 5.0);
  EXPECT_EQ(asPoint.lineEndY(), 7.0);
  // The line end has to follow the move, so it can't be a copy of the 5.0 taken at construction.
  tack.xloc(-2.0);
  EXPECT_EQ(asPoint.lineEndX(), -2.0);
  EXPECT_EQ(tack.lines()->count(), 0u);
}

TEST_F(SchemaOperations, AReferenceThatCannotBeResolvedReadsNullAndStaysUnresolved) {
  SingleTack *tack =
      new (design_) SingleTack(0, nullptr, 0.0, 0.0, vellUnresolvedMarker<Point>(), nullptr);
  EXPECT_EQ(tack->neighbor1(), nullptr);
  // The accessor hides the marker behind null, so the raw slot is found through the registered
  // offset. That offset counts from the VellObject base, hence the static_cast before the pointer
  // becomes a char pointer.
  VellVarInfo *var = resolveTypePtr(&SingleTack::classHandle)->findVar("neighbor1");
  ASSERT_NE(var, nullptr);
  EXPECT_TRUE(vellIsUnresolved(*reinterpret_cast<void **>(
      reinterpret_cast<char *>(static_cast<VellObject *>(tack)) + var->offset)));
}

// ---- Relations ----

TEST_F(SchemaOperations, AnAttributeLineFindsTheBoxesAtItsEnds) {
  ExpressAttribute *attribute = new (clean()) ExpressAttribute();
  EXPECT_EQ(attribute->sourceBox(), nullptr);  // reading made the empty list
  // The list is made on demand in the attribute's own design, which is why connections can be
  // added below without a null check.
  ASSERT_NE(attribute->source(), nullptr);
  EXPECT_EQ(attribute->source()->design(), design_);
  EXPECT_TRUE(design_->isModified());

  Box *from = new (design_) EntityBox();
  Box *to = new (design_) DefinedType();
  EdgePoint *start = new (design_) EdgePoint(0, nullptr, nullptr, LEFT, 0.0, from);
  EdgePoint *end = new (design_) EndPoint(0, nullptr, nullptr, TOP, 1.0, to);
  // A box is reached from the attribute through its list, the connection and the edge point. The
  // destination uses the subclasses AttributeConnection and EndPoint, which must work in the same
  // way.
  attribute->source()->add(new (design_) Connection(start));
  attribute->destination()->add(new (design_) AttributeConnection(end, nullptr));
  EXPECT_EQ(attribute->sourceBox(), from);
  EXPECT_EQ(attribute->destinationBox(), to);

  // A connection without edge point, or an edge point without box: no box.
  ExpressAttribute *broken = new (design_) ExpressAttribute();
  broken->source()->add(new (design_) Connection(nullptr));
  broken->destination()->add(
      new (design_) Connection(new (design_) EdgePoint(0, nullptr, nullptr, 0, 0.0, nullptr)));
  EXPECT_EQ(broken->sourceBox(), nullptr);
  EXPECT_EQ(broken->destinationBox(), nullptr);
}

// ---- Bookmarks ----

TEST(SchemaBookmarks, TheTagKeepsTheLowEightBitsSigned) {
  // The value read is the low byte taken as signed: 200 - 256 = -56, 128 becomes -128, and 256 has
  // a zero low byte. Numbers from -128 to 127 come back unchanged.
  const struct {
    int written;
    int read;
  } cases[] = {{200, -56}, {1, 1}, {127, 127}, {128, -128}, {255, -1}, {256, 0}, {-3, -3}};
  Bookmark bookmark;
  EXPECT_EQ(bookmark.tag(), 0);
  for (const auto &c : cases) {
    bookmark.setTag(c.written);
    EXPECT_EQ(bookmark.tag(), c.read) << c.written;
  }
}

TEST_F(SchemaOperations, ABookmarkCollectsItselfWhateverTheKind) {
  Bookmark *bookmark = new (design_) Bookmark(0, 1.0, 2.0, "note");
  bookmark->setTag(5);
  clean();
  ListOfGraphic list;
  // The kind makes no difference, and duplicates are kept: three calls leave three entries for the
  // same bookmark.
  for (int kind : {0, 2, 5}) bookmark->collect(&list, kind);
  ASSERT_EQ(list.count(), 3u);
  EXPECT_EQ(list.get(0), bookmark);
  EXPECT_EQ(list.get(2), bookmark);
  EXPECT_FALSE(design_->isModified());  // neither the list nor the tag is stored
  // A null list must be accepted; the call passes by returning.
  bookmark->collect(nullptr, 0);
}

// ---- Workspace ----

TEST_F(SchemaOperations, PageSizeInUnitsScalesWithTheFontSize) {
  // An inch holds 72 / (fontsize / 10) units. At size 12 that is 60, so 8.5 by 11 inches give 510
  // by 660; at size 20 it is 36, so 11 by 8.5 give 396 by 306. A larger font thus means fewer
  // units on the page.
  const struct {
    double fontsize, pagesizex, pagesizey, width, height;
  } cases[] = {{10.0, 8.5, 11.0, 612.0, 792.0},
               {12.0, 8.5, 11.0, 510.0, 660.0},
               {20.0, 11.0, 8.5, 396.0, 306.0}};
  for (const auto &c : cases) {
    Workspace *w = new (design_)
        Workspace(nullptr, nullptr, "Helvetica", c.fontsize, c.pagesizex, c.pagesizey, 0);
    // The points per inch stay at 72 whatever the font size; the scaling enters with the page
    // width and height.
    EXPECT_EQ(w->pointsPerInch(), 72.0);
    EXPECT_DOUBLE_EQ(w->pageWidth(), c.width) << c.fontsize;
    EXPECT_DOUBLE_EQ(w->pageHeight(), c.height) << c.fontsize;
  }
}

TEST_F(SchemaOperations, AWorkspaceStartsWithoutDocumentState) {
  Workspace *made = new (design_) Workspace();
  Workspace *full = new (design_) Workspace(nullptr, nullptr, "Times", 10.0, 8.5, 11.0, 1);
  // Both constructors have to set up this state. The drag list starts as an empty list, but
  // bookmarks() starts as null, so its callers must test for that.
  for (Workspace *w : {made, full}) {
    EXPECT_EQ(w->dragList()->count(), 0u);
    EXPECT_FALSE(w->dragList()->isPersistent());
    EXPECT_TRUE(w->views().empty());
    EXPECT_EQ(w->bookmarks(), nullptr);
    EXPECT_FALSE(w->isModified());
  }
  // Making the two workspaces may have marked the design, so its flag is reset before the last
  // check on it.
  clean();
  full->setModified();
  EXPECT_TRUE(full->isModified());
  full->clearModified();
  EXPECT_FALSE(full->isModified());
  EXPECT_FALSE(design_->isModified());  // the document's flag is not the design's
  EXPECT_STREQ(full->fontname(), "Times");
  EXPECT_EQ(full->landscapemode(), 1);
}

TEST_F(SchemaOperations, AStoredTextIsTheDesignsCopy) {
  char text[] = "Courier";
  Workspace *w = new (design_) Workspace();
  // The caller's buffer is changed after the call, so a stored pointer would read "Xourier".
  w->fontname(text);
  text[0] = 'X';
  EXPECT_STREQ(w->fontname(), "Courier");
  // Null clears the text and reads back as null, not as an empty string.
  w->fontname(nullptr);
  EXPECT_EQ(w->fontname(), nullptr);
}

// ---- Scopes and their symbol tables ----

TEST_F(SchemaOperations, AScopeMadeOutsideAReadGetsItsOwnCaseInsensitiveTable) {
  Class_Entity *entity = new (clean()) Class_Entity();
  EXPECT_TRUE(design_->isModified());
  DictionaryOfVellObject *table = entity->symbol_table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->design(), design_);
  EXPECT_EQ(table->size(), 0u);
  EXPECT_FALSE(table->caseSensitive());
  Class_Schema *schema = new (design_) Class_Schema();
  table->put("Point", schema);
  // The entry was put under "Point" and is found as "POINT", at index 0 because it is the first
  // one.
  EXPECT_EQ(table->findKey("POINT"), 0);
  // Every scope gets a table of its own.
  EXPECT_NE(schema->symbol_table(), table);
  EXPECT_NE(schema->symbol_table(), nullptr);
}

TEST_F(SchemaOperations, AScopeMadeByAReaderOrOutsideADesignHasNoTable) {
  // While reading is on, a new scope makes no table, which leaves the slot to the one from the
  // file. The switch belongs to no design, so it is turned off before the first expectation and
  // can't stay on for later objects.
  vellSetReading(true);
  Class_Entity *read = new (design_) Class_Entity();
  Class_Function *function = new (design_) Class_Function();
  vellSetReading(false);
  EXPECT_EQ(read->symbol_table(), nullptr);
  EXPECT_EQ(function->symbol_table(), nullptr);
  // Reading is off again here; this time the table is missing because the scope has no design to
  // make it in. The full constructor below follows the same rule.
  Class_Entity loose;
  EXPECT_EQ(loose.symbol_table(), nullptr);
  Class_Scope looseScope(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(looseScope.symbol_table(), nullptr);
}

// A base constructor runs before that of its subclass, so the table stored last is the one that
// stays.
TEST_F(SchemaOperations, AScopesFullConstructorKeepsOrReplacesTheGivenTable) {
  DictionaryOfVellObject *given = new (design_) DictionaryOfVellObject();
  // Class_Scope's own constructor makes its table last, over the given one.
  Class_Scope *scope =
      new (design_) Class_Scope(0, "s", 1, nullptr, nullptr, given, nullptr, nullptr, 0, 0);
  EXPECT_NE(scope->symbol_table(), given);
  EXPECT_NE(scope->symbol_table(), nullptr);
  // A subclass stores the given table over the one its base made.
  Class_Rule *rule = new (design_) Class_Rule(0, "r", 1, nullptr, nullptr, given, nullptr, nullptr,
                                              0, 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(rule->symbol_table(), given);
  EXPECT_STREQ(rule->symbol_name(), "r");
}

TEST_F(SchemaOperations, AFreshEntityRedeclaresNothing) {
  Class_Entity *entity = new (design_) Class_Entity();
  ListOfClass_Variable *redeclared = entity->redeclared_atts();
  ASSERT_NE(redeclared, nullptr);
  EXPECT_EQ(redeclared->design(), design_);
  Class_Variable *variable = new (design_) Class_Variable();
  EXPECT_FALSE(redeclared->contains(variable));
  redeclared->add(variable);
  // Asking the entity again shows that the variable went into its own list and not into a copy
  // made for the caller.
  EXPECT_TRUE(entity->redeclared_atts()->contains(variable));
}

TEST_F(SchemaOperations, CookiesAreScratchThatMarksNothing) {
  Class_Entity *entity = new (design_) Class_Entity();
  Class_Type *type = new (design_) Class_Integer_Type();
  // The flag is reset after the objects are made, so if it is set at the end, a cookie call did
  // it.
  clean();
  EXPECT_EQ(entity->cookie(), 0);
  EXPECT_EQ(type->cookie(), 0);
  entity->setCookie(7);
  type->setCookie(-2);
  EXPECT_EQ(entity->cookie(), 7);
  EXPECT_EQ(type->cookie(), -2);
  EXPECT_FALSE(design_->isModified());
}

TEST_F(SchemaOperations, TheReservedAttributeKeepsItsRegisteredName) {
  Class_Extern *other = new (design_) Class_Extern();
  Class_Symbol *symbol = new (design_) Class_Symbol(0, "a", 3, other);
  EXPECT_EQ(symbol->externSymbol(), other);
  EXPECT_EQ(symbol->line(), 3);
  VellType *type = resolveTypePtr(&Class_Symbol::classHandle);
  // The word extern is reserved in C++, so the accessor is called externSymbol, while a lookup in
  // the registry must still use "extern".
  ASSERT_NE(type->findVar("extern"), nullptr);
}

}  // namespace
