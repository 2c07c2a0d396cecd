// The Workspace document built through the library: page geometry, the page
// grid, bookmarks split off and put back, one line per pair of neighbouring
// points, hit tests over the spatial grid, page rows and columns, and saving.
#include "diagram/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDictionaries.h"
#include "core/VellInterface.h"
#include "diagram/GuiInterface.h"
#include "diagram/View.h"
#include "diagram/WindowInterface.h"
#include "express_parser/express_parser.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/TestEnv.h"

namespace {

// Answers the point size it is asked for, so that a test sees which size
// the document measures at; names itself after the font it was made for.
class SizeFont : public FontSrv {
 public:
  explicit SizeFont(const char *name) : name_(std::string(name) + "-Loaded") {}
  double textWidth(const char *, double size) override { return size; }
  double textHeight(const char *, double size) override { return 2 * size; }
  double fontHeight(double size) override { return 3 * size; }
  const char *familyName() override { return ""; }
  const char *weight() override { return ""; }
  const char *fullName() override { return ""; }
  const char *fontName() override { return name_.c_str(); }

 private:
  std::string name_;
};

// Records what the document tells the user; measures with SizeFont.
class SizeFontGui : public velltest::RecordingGui {
 public:
  std::unique_ptr<FontSrv> createFontServer(const char *name) override {
    return std::make_unique<SizeFont>(name);
  }
};

// Counts what the document makes its views do to a 400 x 300 window.
class CountingWindow : public velltest::SilentWindow {
 public:
  CountingWindow() : SilentWindow(400, 300) {}
  // Counts only: the view is never handed to the window.
  void attach(View *) override { ++attached; }
  void show() override { ++shown; }
  void eraseRect(double, double, double, double) override { ++erased; }
  int pickItem(double, double) override { return 0; }
  int currentMode() override { return 1; }
  void setHScrollbar(double total, double, double) override { lastWidth = total; }
  void setVScrollbar(double total, double, double) override { lastHeight = total; }

  int attached = 0, shown = 0, erased = 0;
  double lastWidth = -1, lastHeight = -1;
};

class WorkspaceDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    wasQuiet_ = VELL.isQuiet();
    VELL.quiet(true);
    VELL.initialize();
    // One design name per test, so that tests run in one process do not
    // replace each other's designs in the server.
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    design_ = VELL.newDesign(name_.c_str());
    ASSERT_NE(design_, nullptr);
  }
  // Later tests of the same process see the facade as this one found it.
  void TearDown() override { VELL.quiet(wasQuiet_); }

  // A portrait letter page at font size 10: 612 x 792 units.
  Workspace *document() {
    Workspace *w = new (design_) Workspace(nullptr, nullptr, "Helvetica", 10.0, 8.5, 11.0, 0);
    w->objects(new (design_) ListOfGraphic());
    design_->setRoot(w);
    return w;
  }
  // Box bounds reach 3 units beyond the box on every side.
  EntityBox *box(Workspace *w, double x, double y, double width, double height) {
    EntityBox *b = new (design_) EntityBox();
    b->xloc(x);
    b->yloc(y);
    b->width(width);
    b->height(height);
    w->objects()->add(b);
    return b;
  }
  Bookmark *bookmark(Workspace *w, const char *note) {
    Bookmark *b = new (design_) Bookmark();
    b->xloc(5);
    b->yloc(5);
    b->note(note);
    w->objects()->add(b);
    return b;
  }
  SingleTack *tack(Workspace *w, double x, double y) {
    SingleTack *t = new (design_) SingleTack();
    t->xloc(x);
    t->yloc(y);
    w->objects()->add(t);
    return t;
  }
  std::vector<Graphic *> objects(Workspace *w) {
    std::vector<Graphic *> out;
    for (uint32_t i = 0; i < w->objects()->count(); ++i) out.push_back(w->objects()->get(int(i)));
    return out;
  }

  SizeFontGui gui_;
  bool wasQuiet_ = false;
  std::string name_;
  VellDesign *design_ = nullptr;
};

TEST_F(WorkspaceDocument, PageSizeFollowsFontSizeAndOrientation) {
  const struct {
    double fontsize;
    int landscape;
    double perInch, width, height;
  } cases[] = {
      {7.0, 0, 72.0 / 0.7, 7.5 * 72.0 / 0.7, 10.0 * 72.0 / 0.7},
      {7.0, 1, 72.0 / 0.7, 10.0 * 72.0 / 0.7, 7.5 * 72.0 / 0.7},
      {10.0, 0, 72.0, 540.0, 720.0},
      // A font size that is not positive counts as the default one instead
      // of giving an infinite page.
      {0.0, 0, 72.0 / 0.7, 7.5 * 72.0 / 0.7, 10.0 * 72.0 / 0.7},
      {-3.0, 0, 72.0 / 0.7, 7.5 * 72.0 / 0.7, 10.0 * 72.0 / 0.7},
  };
  for (const auto &c : cases) {
    Workspace *w =
        new (design_) Workspace(nullptr, nullptr, "Helvetica", c.fontsize, 7.5, 10.0, c.landscape);
    w->computePageSize();
    EXPECT_DOUBLE_EQ(w->unitsPerInch(), c.perInch) << c.fontsize;
    EXPECT_DOUBLE_EQ(w->pageWidth(), c.width) << c.fontsize << " " << c.landscape;
    EXPECT_DOUBLE_EQ(w->pageHeight(), c.height) << c.fontsize << " " << c.landscape;
  }
  Workspace *seven = new (design_) Workspace(nullptr, nullptr, "Helvetica", 7.0, 7.5, 10.0, 0);
  seven->computePageSize();
  EXPECT_NEAR(seven->unitsPerInch(), 102.857, 0.001);
  EXPECT_NEAR(seven->pageWidth(), 771.43, 0.01);
  EXPECT_NEAR(seven->pageHeight(), 1028.57, 0.01);
}

TEST_F(WorkspaceDocument, AnEmptyFontNameGetsTheDefaultPageThroughTheSetters) {
  Workspace *w = new (design_) Workspace();
  design_->setModified(false);
  w->buildDiagram(nullptr);
  EXPECT_STREQ(w->fontname(), "Helvetica");
  EXPECT_EQ(w->fontsize(), 7.0);
  EXPECT_EQ(w->pagesizex(), 7.5);
  EXPECT_EQ(w->pagesizey(), 10.0);
  EXPECT_EQ(w->landscapemode(), 0);
  EXPECT_TRUE(design_->isModified());
  // Without graphics there are no pages, but a grid to look things up in.
  EXPECT_EQ(w->columns(), 0);
  EXPECT_EQ(w->rows(), 0);
  ASSERT_NE(w->grid(), nullptr);
  EXPECT_EQ(w->hitTest(10, 10, &Graphic::classHandle), nullptr);
  // Text is measured at size 10, heights at size 1.
  ASSERT_NE(w->fontServer(), nullptr);
  EXPECT_EQ(w->textWidth("abc"), 10.0);
  EXPECT_EQ(w->textHeight("abc"), 2.0);
  EXPECT_EQ(w->fontHeight(), 3.0);
  EXPECT_EQ(w->paintGeneration(), 1);
  EXPECT_EQ(w->highlightColour(), 1);
  EXPECT_FALSE(w->isModified());
}

TEST_F(WorkspaceDocument, ThePageGridReachesTheFarthestBoundsByCeiling) {
  Workspace *w = document();
  box(w, 509, 100, 100, 50);  // right bound exactly 612: still one column
  box(w, 100, 700, 50, 100);  // bottom bound 803: two rows
  w->buildDiagram(nullptr);
  EXPECT_EQ(w->columns(), 1);
  EXPECT_EQ(w->rows(), 2);
  EXPECT_EQ(w->width(), 612.0);
  EXPECT_EQ(w->height(), 1584.0);
  EXPECT_EQ(w->pageCount(), 2);
  EXPECT_EQ(w->grid()->columns(), 4);  // 612 / 200 + 1
  EXPECT_EQ(w->grid()->rows(), 8);     // 1584 / 200 + 1

  w->extendColumnsTo(612.5);
  EXPECT_EQ(w->columns(), 2);
  w->extendColumnsTo(10.0);  // never shrinks
  EXPECT_EQ(w->columns(), 2);
}

TEST_F(WorkspaceDocument, PagesAreNumberedRowByRow) {
  Workspace *w = document();
  w->computePageSize();
  w->setColumns(3);
  w->setRows(3);
  int column = -1, row = -1;
  w->pageGridPosition(7, column, row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 2);
  double x, y, pw, ph;
  w->pageRect(7, x, y, pw, ph);
  EXPECT_EQ(x, 612.0);
  EXPECT_EQ(y, 1584.0);
  EXPECT_EQ(pw, 612.0);
  EXPECT_EQ(ph, 792.0);
  EXPECT_EQ(w->pageAt(x + 10, y + 10), 7);
  EXPECT_EQ(w->pageAt(0, 0), 0);
  EXPECT_EQ(w->pageAt(611.9, 791.9), 0);
  EXPECT_EQ(w->pageAt(612.0, 0), 1);

  w->setColumns(0);
  w->pageGridPosition(5, column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 5);
}

TEST_F(WorkspaceDocument, OnlyTheTrailingBookmarksAreSplitOff) {
  Workspace *w = document();
  Bookmark *early = bookmark(w, "early");
  EntityBox *b = box(w, 10, 10, 50, 20);
  Bookmark *first = bookmark(w, "one");
  Bookmark *second = bookmark(w, "two");
  Bookmark *third = bookmark(w, "three");
  w->buildDiagram(nullptr);

  EXPECT_EQ(objects(w), (std::vector<Graphic *>{early, b}));
  ASSERT_NE(w->bookmarks(), nullptr);
  ASSERT_EQ(w->bookmarks()->count(), 3u);
  // Walked from the end: the last bookmark comes first.
  EXPECT_EQ(w->bookmarks()->get(0), third);
  EXPECT_EQ(w->bookmarks()->get(1), second);
  EXPECT_EQ(w->bookmarks()->get(2), first);
  for (Bookmark *m : {first, second, third}) {
    EXPECT_EQ(m->tag(), 1);
    EXPECT_EQ(m->workspace(), w);
  }
  EXPECT_EQ(early->tag(), 0);
  EXPECT_EQ(early->workspace(), w);

  w->hideBookmark(first, false);
  EXPECT_EQ(first->tag(), 0);
  EXPECT_EQ(w->bookmarks()->count(), 3u);
  w->showBookmark(first, true);  // already listed: not twice
  EXPECT_EQ(first->tag(), 1);
  EXPECT_EQ(w->bookmarks()->count(), 3u);
}

TEST_F(WorkspaceDocument, TwoNeighbouringPointsGetOneLine) {
  Workspace *w = document();
  SingleTack *a = tack(w, 100, 100);
  SingleTack *b = tack(w, 300, 100);
  SingleTack *c = tack(w, 300, 300);
  a->neighbor1(b);
  b->neighbor1(a);
  b->neighbor2(c);
  c->neighbor1(b);
  w->buildDiagram(nullptr);

  std::vector<line *> lines;
  for (Graphic *g : objects(w)) {
    if (g->isLine()) lines.push_back(static_cast<line *>(g));
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(objects(w).size(), 5u);
  EXPECT_EQ(objects(w)[3], lines[0]);  // appended behind the points
  EXPECT_EQ(lines[0]->end1(), a);
  EXPECT_EQ(lines[0]->end2(), b);
  EXPECT_EQ(lines[1]->end1(), b);
  EXPECT_EQ(lines[1]->end2(), c);
  EXPECT_EQ(lines[0]->workspace(), w);
  EXPECT_EQ(b->lines()->count(), 2u);
  EXPECT_EQ(a->lines()->count(), 1u);

  // A second open of the same design only adds its view: no line twice.
  w->buildDiagram(nullptr);
  EXPECT_EQ(objects(w).size(), 5u);
}

TEST_F(WorkspaceDocument, HitTestsPreferBoxesOverPointsWhateverTheDrawingOrder) {
  Workspace *w = document();
  EntityBox *b = box(w, 100, 100, 100, 50);
  SingleTack *t = tack(w, 150, 120);  // drawn later, inside the box
  w->buildDiagram(nullptr);
  EXPECT_EQ(w->hitTest(150, 120, &Graphic::classHandle), b);
  EXPECT_EQ(w->hitTest(150, 120, &Point::classHandle), t);
  EXPECT_EQ(w->hitTest(150, 120, &Tack::classHandle), t);
  EXPECT_EQ(w->hitTest(150, 120, &Box::classHandle), b);
  EXPECT_EQ(w->hitTest(150, 160, &Graphic::classHandle), nullptr);

  // A line drawn across the box later still loses to the box.
  Workspace *crossed = document();
  EntityBox *under = box(crossed, 100, 100, 100, 50);
  SingleTack *left = tack(crossed, 40, 125);
  SingleTack *right = tack(crossed, 260, 125);
  left->neighbor1(right);
  right->neighbor1(left);
  crossed->buildDiagram(nullptr);
  ASSERT_TRUE(crossed->objects()->last()->isLine());
  EXPECT_EQ(crossed->hitTest(150, 125, &Graphic::classHandle), under);
  EXPECT_EQ(crossed->hitTest(150, 125, &line::classHandle), crossed->objects()->last());
  EXPECT_EQ(crossed->hitTest(80, 125, &Graphic::classHandle), crossed->objects()->last());
  EXPECT_EQ(crossed->hitTest(42, 125, &Graphic::classHandle), left);
  EXPECT_EQ(w->hitTest(5000, 120, &Graphic::classHandle), nullptr);  // beyond the grid
}

TEST_F(WorkspaceDocument, AGraphicSpanningCellsIsListedOnceInEach) {
  Workspace *w = document();
  EntityBox *wide = box(w, 150, 50, 100, 50);  // cells 0 and 1 of row 0
  w->buildDiagram(nullptr);
  EXPECT_EQ(w->hitTest(160, 60, &Graphic::classHandle), wide);
  EXPECT_EQ(w->hitTest(240, 60, &Graphic::classHandle), wide);

  ListOfInteger columns, rows;
  w->addToGrid(wide, true, &columns, &rows);
  ASSERT_GT(columns.count(), 0u);
  EXPECT_EQ(columns.count(), rows.count());
  for (uint32_t i = 0; i < columns.count(); ++i) {
    ListOfGraphic *cell = w->grid()->cell(columns.get(int(i)), rows.get(int(i)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->count(), 1u) << columns.get(int(i)) << "," << rows.get(int(i));
  }
  EXPECT_EQ(objects(w).size(), 1u);  // the objects list neither

  w->removeFromGrid(wide, false);
  EXPECT_EQ(w->hitTest(160, 60, &Graphic::classHandle), nullptr);
  EXPECT_EQ(objects(w).size(), 1u);
  w->addToGrid(wide, false);
  EXPECT_EQ(w->hitTest(160, 60, &Graphic::classHandle), wide);
}

// Every cell of the grid holds each graphic at most once.
void expectNoCellHoldsAGraphicTwice(Workspace *w) {
  GraphicGrid *grid = w->grid();
  ASSERT_NE(grid, nullptr);
  for (int r = 0; r < grid->rows(); ++r) {
    for (int c = 0; c < grid->columns(); ++c) {
      ListOfGraphic *cell = grid->cell(c, r);
      std::vector<Graphic *> seen;
      for (uint32_t i = 0; cell && i < cell->count(); ++i) {
        Graphic *graphic = cell->get(int(i));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), graphic), 0)
            << "cell " << c << "," << r << " holds entry " << i << " twice";
        seen.push_back(graphic);
      }
    }
  }
}

// The build enters a graphic that the objects list holds twice once, where
// its first listing puts it; a graphic whose own cells repeat (a box
// reaching before the first cell, the two traces of a line) is entered once
// too.
TEST_F(WorkspaceDocument, AGraphicListedTwiceEntersEachCellOnceInDrawingOrder) {
  Workspace *w = document();
  EntityBox *early = box(w, -150, 50, 300, 50);
  EntityBox *later = box(w, 100, 60, 30, 20);
  SingleTack *left = tack(w, 20, 150);
  SingleTack *right = tack(w, 700, 450);
  left->neighbor1(right);
  right->neighbor1(left);
  w->objects()->add(early);
  w->objects()->add(right);
  w->buildDiagram(nullptr);
  ASSERT_TRUE(w->objects()->last()->isLine());
  expectNoCellHoldsAGraphicTwice(w);

  ListOfGraphic *corner = w->grid()->cell(0, 0);
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->find(early), 0);
  EXPECT_EQ(corner->find(later), 1);
  // The second listing leaves the later box on top where they overlap.
  EXPECT_EQ(w->hitTest(110, 70, &Graphic::classHandle), later);
  EXPECT_EQ(w->hitTest(60, 70, &Graphic::classHandle), early);
}

// The same read from a design file whose objects list names the entity box
// a second time by reference.
TEST_F(WorkspaceDocument, ADesignFileListingAnObjectTwiceBuildsEachCellOnce) {
  std::string text =
      velltest::readFile(velltest::sourceDir() + "/tests/schemas/fixtures/tiny.vell");
  const std::string last = "\t\t\t<0-9>\n";
  const size_t at = text.find(last);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + last.size(), "\t\t\t<0-3>\n");
  const std::string name = "listedtwice";
  size_t named = text.find("name: \"tiny\"");
  ASSERT_NE(named, std::string::npos);
  text.replace(named, std::strlen("name: \"tiny\""), "name: \"" + name + "\"");
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/db/" + name + ".vell", text));

  VellDesign *read = VELL.findDesign(name.c_str());
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->root(), nullptr);
  ASSERT_EQ(read->root()->typePtr(), &Workspace::classHandle);
  Workspace *w = static_cast<Workspace *>(read->root());
  Graphic *entity = w->objects()->get(0);
  ASSERT_NE(entity, nullptr);
  ASSERT_EQ(entity->typePtr(), &EntityBox::classHandle);
  int listings = 0;
  for (Graphic *graphic : objects(w)) listings += graphic == entity;
  ASSERT_EQ(listings, 2);

  w->buildDiagram(nullptr);
  expectNoCellHoldsAGraphicTwice(w);
  ListOfGraphic *cell = w->grid()->cellAt(20, 30);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->find(entity), 0);
}

TEST_F(WorkspaceDocument, RaisingAndLoweringChangeWhichOverlappingBoxIsHit) {
  Workspace *w = document();
  EntityBox *under = box(w, 100, 100, 100, 100);
  EntityBox *over = box(w, 150, 150, 100, 100);
  w->buildDiagram(nullptr);
  EXPECT_EQ(w->hitTest(175, 175, &Graphic::classHandle), over);
  EXPECT_TRUE(w->isTopmost(over));

  w->lowerGraphic(over);
  EXPECT_EQ(w->hitTest(175, 175, &Graphic::classHandle), under);
  EXPECT_EQ(objects(w), (std::vector<Graphic *>{over, under}));

  w->toggleRaise(over);  // not topmost: raised
  EXPECT_EQ(objects(w), (std::vector<Graphic *>{under, over}));
  EXPECT_EQ(w->hitTest(175, 175, &Graphic::classHandle), over);
  w->toggleRaise(over);  // topmost: lowered
  EXPECT_EQ(w->hitTest(175, 175, &Graphic::classHandle), under);
}

TEST_F(WorkspaceDocument, APageColumnOrRowWithObjectsIsNotDeleted) {
  Workspace *w = document();
  box(w, 700, 100, 50, 50);  // in the second column, first row
  w->buildDiagram(nullptr);
  w->addPageRow();
  ASSERT_EQ(w->columns(), 2);
  ASSERT_EQ(w->rows(), 2);
  EXPECT_EQ(w->grid()->rows(), 8);  // grown with the page grid

  w->deletePageColumn();
  EXPECT_EQ(w->columns(), 2);
  ASSERT_EQ(gui_.messages.size(), 1u);
  EXPECT_EQ(gui_.messages[0],
            "There are objects in the column to be deleted\nPlease move them and try again.");
  EXPECT_EQ(gui_.busyDepth(), 0);

  w->deletePageRow();  // the second row is empty
  EXPECT_EQ(w->rows(), 1);
  EXPECT_EQ(gui_.messages.size(), 1u);
  w->deletePageRow();  // the last row is never deleted
  EXPECT_EQ(w->rows(), 1);
  ASSERT_EQ(gui_.messages.size(), 2u);
  EXPECT_EQ(gui_.messages[1], "This is the last row of pages\nIt can not be deleted.");
  EXPECT_EQ(gui_.busyDepth(), 0);
  EXPECT_EQ(w->grid()->rows(), 8);  // the grid keeps its size

  w->addPageColumn();
  EXPECT_EQ(w->columns(), 3);
  EXPECT_EQ(w->grid()->columns(), 10);  // 1836 / 200 + 1
}

TEST_F(WorkspaceDocument, TheLastPageColumnAndRowAreNeverDeleted) {
  Workspace *w = document();
  w->buildDiagram(nullptr);  // no graphics: no pages at all
  ASSERT_EQ(w->columns(), 0);
  ASSERT_EQ(w->rows(), 0);
  w->deletePageColumn();
  w->deletePageRow();
  EXPECT_EQ(w->columns(), 0);
  EXPECT_EQ(w->rows(), 0);
  w->addPageColumn();
  w->addPageRow();
  ASSERT_EQ(w->columns(), 1);
  ASSERT_EQ(w->rows(), 1);
  w->deletePageColumn();
  w->deletePageRow();
  EXPECT_EQ(w->columns(), 1);
  EXPECT_EQ(w->rows(), 1);
  EXPECT_EQ(gui_.messages,
            (std::vector<std::string>{"This is the last column of pages\nIt can not be deleted.",
                                      "This is the last row of pages\nIt can not be deleted.",
                                      "This is the last column of pages\nIt can not be deleted.",
                                      "This is the last row of pages\nIt can not be deleted."}));
  EXPECT_EQ(gui_.busyDepth(), 0);
}

TEST_F(WorkspaceDocument, DraggingTakesGraphicsOutOfTheGridAndPutsThemBack) {
  Workspace *w = document();
  EntityBox *b = box(w, 100, 100, 50, 50);
  Bookmark *m = bookmark(w, "note");
  w->buildDiagram(nullptr);
  ListOfGraphic drag;
  drag.add(b);
  drag.add(m);
  w->beginDrag(&drag);
  EXPECT_EQ(w->dragList()->count(), 2u);
  EXPECT_EQ(w->hitTest(120, 120, &Graphic::classHandle), nullptr);
  EXPECT_EQ(m->tag(), 0);
  EXPECT_EQ(objects(w).size(), 1u);  // still an object while dragged

  w->endDrag();
  EXPECT_EQ(w->dragList()->count(), 0u);
  EXPECT_EQ(w->hitTest(120, 120, &Graphic::classHandle), b);
  EXPECT_EQ(m->tag(), 1);

  w->beginDrag(nullptr);
  EXPECT_EQ(w->dragList()->count(), 0u);
}

TEST_F(WorkspaceDocument, SavingPutsTheBookmarksBackAndRestoresTheObjectsList) {
  Workspace *w = document();
  EntityBox *b = box(w, 100, 100, 50, 50);
  SingleTack *t1 = tack(w, 300, 300);
  SingleTack *t2 = tack(w, 400, 300);
  t1->neighbor1(t2);
  t2->neighbor1(t1);
  bookmark(w, "kept in the file");
  w->buildDiagram(nullptr);
  const std::vector<Graphic *> before = objects(w);
  ASSERT_EQ(before.size(), 4u);  // box, two tacks, one line

  w->save(nullptr);  // unmodified and unnamed: nothing is written
  const std::string path = velltest::tempDir() + "/db/" + name_ + ".exg";
  EXPECT_TRUE(velltest::readFile(path).empty());

  w->setModified();
  w->save(nullptr);
  EXPECT_FALSE(w->isModified());
  EXPECT_EQ(objects(w), before);
  EXPECT_EQ(w->bookmarks()->count(), 1u);
  EXPECT_EQ(gui_.busyDepth(), 0);
  EXPECT_STREQ(w->fontname(), "Helvetica-Loaded");  // the font actually loaded

  // Read back as another design: the bookmark is the last object, no line
  // was written, and the rest keeps its order.
  const std::string bytes = velltest::readFile(path);
  ASSERT_FALSE(bytes.empty()) << path;
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/db/copy.exg", bytes));
  VellDesign *copy = VELL.findDesign("copy");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->root(), nullptr);
  ASSERT_EQ(copy->root()->typePtr(), &Workspace::classHandle);
  Workspace *read = static_cast<Workspace *>(copy->root());
  ASSERT_NE(read->objects(), nullptr);
  std::vector<VellTypePtr *> types;
  for (uint32_t i = 0; i < read->objects()->count(); ++i) {
    types.push_back(read->objects()->get(int(i))->typePtr());
  }
  EXPECT_EQ(types, (std::vector<VellTypePtr *>{&EntityBox::classHandle, &SingleTack::classHandle,
                                               &SingleTack::classHandle, &Bookmark::classHandle}));
  EXPECT_STREQ(static_cast<Bookmark *>(read->objects()->get(3))->note(), "kept in the file");
  EXPECT_EQ(before[0], b);

  // The segments exist only in memory: the file holds no line at all (not
  // even as a record of its own outside the objects list), and the ones in
  // memory are back in the design for the next save.
  VellCursor lines;
  lines.traverse(copy);
  lines.domain(copy->findDomain("line"));
  EXPECT_EQ(lines.next(), nullptr);
  EXPECT_EQ(before[3]->design(), design_);
  w->setModified();
  w->save(nullptr);
  EXPECT_EQ(velltest::readFile(path).size(), bytes.size());
}

TEST_F(WorkspaceDocument, ShortNamesComeFromTheSchemasFilesOnTheSearchPath) {
  Workspace *w = document();
  Class_Schema *shapes = new (design_) Class_Schema();
  shapes->symbol_name("shapes");
  Class_Schema *other = new (design_) Class_Schema();
  other->symbol_name("nofile");  // skipped silently
  ASSERT_TRUE(velltest::writeFile(velltest::tempDir() + "/db/shapes.nam",
                                  "ent1 , Entity_One\n"
                                  "no comma here\n"
                                  " leading,blank\n"
                                  "Sq,Square_Shape trailing words\n"
                                  "last\t,\tLast_One"));
  w->buildDiagram(nullptr);
  DictionaryOfString *names = w->shortNames();
  ASSERT_NE(names, nullptr);
  const struct {
    const char *alias, *name;
  } cases[] = {
      {"ent1", "Entity_One"}, {"ENT1", "Entity_One"}, {"sq", "Square_Shape"}, {"last", "Last_One"}};
  for (const auto &c : cases) {
    int i = names->findKey(c.alias);
    ASSERT_NE(i, -1) << c.alias;
    EXPECT_STREQ(names->listOfValues()->get(i), c.name) << c.alias;
  }
  EXPECT_EQ(names->size(), 3u);
  EXPECT_EQ(names->findKey("no"), -1);
  EXPECT_EQ(names->findKey("leading"), -1);
}

TEST_F(WorkspaceDocument, WithoutShortNameFilesThereIsNoDictionary) {
  Workspace *w = document();
  Class_Schema *schema = new (design_) Class_Schema();
  schema->symbol_name("unlisted");
  w->buildDiagram(nullptr);
  EXPECT_EQ(w->shortNames(), nullptr);
}

TEST_F(WorkspaceDocument, EveryOpenAddsAViewAndTheDesignGoesWithTheLast) {
  Workspace *w = document();
  SingleTack *a = tack(w, 100, 100);
  SingleTack *b = tack(w, 700, 100);
  a->neighbor1(b);
  b->neighbor1(a);
  auto *first = new CountingWindow();
  w->buildDiagram(first);
  ASSERT_EQ(w->views().size(), 1u);
  EXPECT_EQ(first->attached, 1);
  EXPECT_EQ(first->shown, 1);
  EXPECT_EQ(first->lastWidth, 1224.0);  // two columns
  EXPECT_EQ(first->lastHeight, 792.0);
  const size_t objectCount = w->objects()->count();

  auto *second = new CountingWindow();
  w->buildDiagram(second);  // the same design opened again
  ASSERT_EQ(w->views().size(), 2u);
  EXPECT_EQ(w->objects()->count(), objectCount);

  // Every view follows the page grid and erases the cells of a new row.
  w->addPageRow();
  for (CountingWindow *window : {first, second}) {
    EXPECT_EQ(window->lastHeight, 1584.0);
    EXPECT_GT(window->erased, 0);
  }

  View *firstView = w->views()[0];
  View *secondView = w->views()[1];
  firstView->close();
  ASSERT_EQ(w->views().size(), 1u);
  EXPECT_EQ(VELL.findDesignInMemory(name_.c_str()), design_);
  secondView->close();
  EXPECT_EQ(VELL.findDesignInMemory(name_.c_str()), nullptr);
}

TEST_F(WorkspaceDocument, TheSelectedGraphicsTakeTheColourAndARemovedBookmarkLeaves) {
  Workspace *w = document();
  EntityBox *chosen = box(w, 10, 10, 50, 20);
  EntityBox *other = box(w, 100, 10, 50, 20);
  Bookmark *gone = bookmark(w, "gone");
  w->buildDiagram(nullptr);
  chosen->setSelected(1);
  w->setSelectedColour(3);
  EXPECT_EQ(w->colourOf(chosen), 3);
  EXPECT_EQ(w->colourOf(other), 0);
  design_->setModified(false);
  w->setColourOf(other, 2);
  EXPECT_EQ(other->mycolor(), 2);
  EXPECT_TRUE(design_->isModified());

  ASSERT_EQ(w->bookmarks()->count(), 1u);
  w->hideBookmark(gone, true);
  EXPECT_EQ(gone->tag(), 0);
  EXPECT_EQ(w->bookmarks()->count(), 0u);
}

}  // namespace
