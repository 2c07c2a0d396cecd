// Page references made by the library's page-break operation (or written by
// hand where no operation makes them), saved, and printed by pagewright: the
// text Ghostscript finds on the printed page names where each cut line
// continues, every label on one line of its own box.
#if defined(VELL_PAGEWRIGHT) && defined(VELL_EXAMPLES_DIR)

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "diagram/AfmFontSrv.h"
#include "diagram/Box.h"
#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/PageBreaks.h"
#include "diagram/Point.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::haveTool;
constexpr auto shell = velltest::shellInTempDir;

int count(const std::vector<std::string> &runs, const std::string &text) {
  return int(std::count(runs.begin(), runs.end(), text));
}

std::string shown(const std::vector<std::string> &runs) {
  std::string all;
  for (const std::string &run : runs) all += "[" + run + "] ";
  return all;
}

// The runs of text Ghostscript finds in the drawing area of the page as
// pagewright prints the design, each the text of one line as it was set.
// The diagrams' pages (7.5 x 10 inches) lie half an inch inside the letter
// sheet; what lies beyond the page is clipped away on paper but still
// extracted, so it is left out by its position.
std::vector<std::string> printedPage(const std::string &design, int page) {
  const std::string command = "VELL_DB=\"$VELL_DB:" + std::string(VELL_EXAMPLES_DIR) + "\" '" +
                              std::string(VELL_PAGEWRIGHT) + "' -page " + std::to_string(page) +
                              " '" + design + "' >page.ps 2>page.err";
  EXPECT_EQ(shell(command), 0) << velltest::readFile(velltest::tempDir() + "/page.err");
  EXPECT_EQ(velltest::readFile(velltest::tempDir() + "/page.err"), "");
  EXPECT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -dTextFormat=1 "
                  "-sPAPERSIZE=letter -dFIXEDMEDIA -sOutputFile=page.txt page.ps >gs.log 2>&1"),
            0)
      << velltest::readFile(velltest::tempDir() + "/gs.log");
  const std::string text = velltest::readFile(velltest::tempDir() + "/page.txt");
  std::vector<std::string> runs;
  bool inside = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::string span = "<span bbox=\"";
    if (line.compare(0, span.size(), span) == 0) {
      double box[4] = {-1, -1, -1, -1};  // x0 y0 x1 y1, y from the top
      const char *p = line.data() + span.size(), *last = line.data() + line.size();
      for (double &value : box) {
        p = std::from_chars(p, last, value).ptr;
        if (p < last && *p == ' ') ++p;
      }
      inside = box[0] >= 36 && box[2] <= 576 && box[1] >= 36 && box[3] <= 756;
      if (inside) runs.emplace_back();
      continue;
    }
    const size_t c = line.find(" c=\"");
    if (!inside || line.compare(0, 6, "<char ") != 0 || c == std::string::npos) continue;
    std::string glyph = line.substr(c + 4, line.rfind('"') - c - 4);
    if (glyph == "&amp;") glyph = "&";
    if (glyph == "&lt;") glyph = "<";
    if (glyph == "&gt;") glyph = ">";
    if (glyph == "&quot;") glyph = "\"";
    runs.back() += glyph;
  }
  return runs;
}

// Measures in the standard font metrics, as the converters do, so that a
// box fitted here fits its label on the printed page.
class AfmGui : public GuiInterface {
 public:
  std::unique_ptr<FontSrv> createFontServer(const char *fontName) override {
    return std::make_unique<AfmFontSrv>(fontName);
  }
  void message(const char *text) override { messages.push_back(text ? text : ""); }
  std::vector<std::string> messages;
};

class PrintedReferences : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(haveTool("gs")) << "needs gs, which scripts/setup installs";
    setenv("VELL_AFM", velltest::afmDir().c_str(), 1);
    wasQuiet_ = VELL.isQuiet();
    VELL.quiet(true);
    VELL.initialize();
    setCurrentViewList(&views_);
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    design_ = VELL.newDesign(name_.c_str(), "expressg");
    ASSERT_NE(design_, nullptr);
    // Font size 10: pages of 540 x 720 units, one column, page 2 below 1.
    doc_ = new (design_) Workspace(nullptr, nullptr, "Helvetica", 10.0, 7.5, 10.0, 0);
    doc_->objects(new (design_) ListOfGraphic());
    design_->setRoot(doc_);
  }
  void TearDown() override {
    if (view_) view_->close();
    setCurrentViewList(nullptr);
    VELL.quiet(wasQuiet_);
  }

  template <class T>
  T *add(T *graphic) {
    doc_->objects()->add(graphic);
    return graphic;
  }
  EntityBox *entity(const char *name, double x, double y) {
    Class_Entity *definition = new (design_) Class_Entity();
    definition->symbol_name(name);
    return add(new (design_) EntityBox(0, x, y, 100, 40, definition));
  }
  Connection *connection(EdgePoint *point) { return new (design_) Connection(point); }
  ListOfConnection *connections(std::vector<EdgePoint *> points) {
    ListOfConnection *list = new (design_) ListOfConnection();
    for (EdgePoint *point : points) list->add(connection(point));
    return list;
  }

  // An attribute line from one box's bottom to another's top through bend
  // points; answers the bends.
  std::vector<SingleTack *> attribute(Box *from, std::vector<std::pair<double, double>> bends,
                                      Box *to) {
    Relation *relation = add(new (design_) ExpressAttribute());
    EdgePoint *start = add(new (design_) EdgePoint(0, relation, nullptr, BOTTOM, 0.5, from));
    std::vector<SingleTack *> tacks;
    Point *previous = start;
    for (const auto &bend : bends) {
      SingleTack *tack =
          add(new (design_) SingleTack(0, relation, bend.first, bend.second, previous, nullptr));
      if (previous == start) {
        start->neighbor(tack);
      } else {
        static_cast<SingleTack *>(previous)->neighbor2(tack);
      }
      tacks.push_back(tack);
      previous = tack;
    }
    EndPoint *end = add(new (design_) EndPoint(0, relation, previous, TOP, 0.5, to));
    if (previous == start) {
      start->neighbor(end);
    } else {
      static_cast<SingleTack *>(previous)->neighbor2(end);
    }
    relation->source(connections({start}));
    relation->destination(connections({end}));
    return tacks;
  }

  void build() {
    doc_->buildDiagram(nullptr);
    view_ = doc_->createView(new velltest::SilentWindow());
    ASSERT_NE(view_, nullptr);
  }

  PageRefOther *cutAt(SingleTack *bend) {
    Relation *relation = bend->relation();
    EXPECT_EQ(addPageBreak(bend, view_), 1);
    EXPECT_EQ(gui_.messages, std::vector<std::string>{});
    for (uint32_t i = 0; i < relation->destination()->count(); ++i) {
      Box *box = relation->destination()->get(int(i))->edge_point()->the_box();
      if (box && box->isPageRefOther()) return static_cast<PageRefOther *>(box);
    }
    ADD_FAILURE() << "no reference where the line was cut";
    return nullptr;
  }

  // The page as pagewright prints the design saved now.
  std::vector<std::string> printedPage(int page) {
    doc_->setModified();
    EXPECT_TRUE(doc_->save(nullptr));
    return ::printedPage(name_, page);
  }

  std::string number(int n) { return std::to_string(n); }

  bool wasQuiet_ = false;
  AfmGui gui_;
  ListOfView views_;
  std::string name_;
  VellDesign *design_ = nullptr;
  Workspace *doc_ = nullptr;
  View *view_ = nullptr;
};

TEST_F(PrintedReferences, APlainCutNamesTheBoxItsContinuationLeadsTo) {
  std::vector<SingleTack *> bends =
      attribute(entity("source", 50, 50), {{100, 400}}, entity("goal", 50, 900));
  build();
  PageRefOther *other = cutAt(bends[0]);
  ASSERT_NE(other, nullptr);
  PageRefThis *reference = other->thisBox();
  ASSERT_NE(reference, nullptr);
  const std::string n = number(reference->refnumber());
  EXPECT_EQ(other->label(), "1, " + n + ", goal");
  // The new box is as wide as its label between the curved ends.
  EXPECT_EQ(other->width(), doc_->textWidth(other->label().c_str()) + other->height());
  const std::vector<std::string> text = printedPage(1);
  EXPECT_EQ(count(text, "1, " + n + ", goal"), 1) << shown(text);
  EXPECT_EQ(count(text, "1, " + n + " (1)"), 1) << shown(text);
}

// The line forks on the source side of the cut; the reference names the
// box of the branch that was cut, not the first box the rest of the route
// arrives at.
TEST_F(PrintedReferences, ACutBesideAForkOnTheSourceSideNamesTheBranchCut) {
  Relation *relation = add(new (design_) ExpressAttribute());
  EdgePoint *start =
      add(new (design_) EdgePoint(0, relation, nullptr, BOTTOM, 0.5, entity("source", 50, 50)));
  ForkedTack *fork = add(new (design_) ForkedTack(0, relation, 100, 300, nullptr));
  start->neighbor(fork);
  EndPoint *nearEnd =
      add(new (design_) EndPoint(0, relation, fork, TOP, 0.5, entity("nearby", 50, 500)));
  SingleTack *bend = add(new (design_) SingleTack(0, relation, 300, 400, fork, nullptr));
  EndPoint *farEnd =
      add(new (design_) EndPoint(0, relation, bend, TOP, 0.5, entity("faraway", 250, 900)));
  bend->neighbor2(farEnd);
  ListOfPoint *neighbours = new (design_) ListOfPoint();
  neighbours->add(start).add(nearEnd).add(bend);
  fork->neighbors(neighbours);
  relation->source(connections({start}));
  relation->destination(connections({nearEnd, farEnd}));
  build();
  PageRefOther *other = cutAt(bend);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->thisBox(), nullptr);
  const std::string n = number(other->thisBox()->refnumber());
  const std::vector<std::string> text = printedPage(1);
  EXPECT_EQ(count(text, "1, " + n + ", faraway"), 1) << shown(text);
  EXPECT_EQ(count(text, "1, " + n + ", nearby"), 0) << shown(text);
  EXPECT_EQ(count(text, "nearby"), 1) << shown(text);
}

// A second cut towards the same box reuses its PageRefThis: both
// references name it, on whichever page they lie, and it lists both pages.
TEST_F(PrintedReferences, EveryReferenceToAReusedContinuationNamesIt) {
  Box *goal = entity("goal", 200, 1000);
  std::vector<SingleTack *> first = attribute(entity("one", 50, 50), {{100, 400}}, goal);
  std::vector<SingleTack *> second =
      attribute(entity("two", 300, 760), {{350, 850}, {350, 950}}, goal);
  build();
  PageRefOther *onFirst = cutAt(first[0]);
  PageRefOther *onSecond = cutAt(second[0]);
  ASSERT_NE(onFirst, nullptr);
  ASSERT_NE(onSecond, nullptr);
  ASSERT_NE(onFirst->thisBox(), nullptr);
  ASSERT_EQ(onSecond->thisBox(), onFirst->thisBox());
  const std::string n = number(onFirst->thisBox()->refnumber());
  const std::string label = "1, " + n + ", goal";
  EXPECT_EQ(onSecond->width(), doc_->textWidth(label.c_str()) + onSecond->height());

  const std::vector<std::string> page1 = printedPage(1);
  EXPECT_EQ(count(page1, label), 1) << shown(page1);
  EXPECT_EQ(count(page1, "1, " + n + " (1, 2)"), 1) << shown(page1);
  const std::vector<std::string> page2 = printedPage(2);
  EXPECT_EQ(count(page2, label), 1) << shown(page2);
}

// References whose continuation is missing or has lost its line, as a
// crafted file or a deleted line leaves them: they print marks where the
// name would be, and printing goes on.
TEST_F(PrintedReferences, ReferencesWithoutAContinuationPrintMarks) {
  // Refers to nothing.
  PageRefOther *lone = add(new (design_) PageRefOther(0, 50, 200, 100, 25));
  attribute(entity("first", 50, 50), {}, lone);
  // Its PageRefThis has no edge point.
  PageRefOther *unjoined = add(new (design_) PageRefOther(0, 250, 200, 100, 25));
  attribute(entity("second", 250, 50), {}, unjoined);
  ListOfPageRefOther *sevens = new (design_) ListOfPageRefOther();
  sevens->add(unjoined);
  add(new (design_) PageRefThis(0, 250, 400, 100, 25, 7, sevens));
  // Its PageRefThis's line has no destination; one of them has no line of
  // its own either.
  PageRefOther *cutOff = add(new (design_) PageRefOther(0, 50, 500, 100, 25));
  attribute(entity("third", 50, 350), {}, cutOff);
  PageRefOther *bare = add(new (design_) PageRefOther(0, 250, 500, 100, 25));
  ListOfPageRefOther *eights = new (design_) ListOfPageRefOther();
  eights->add(cutOff).add(bare);
  PageRefThis *eight = add(new (design_) PageRefThis(0, 50, 600, 100, 25, 8, eights));
  Relation *line = add(new (design_) ExpressAttribute());
  EdgePoint *leaving = add(new (design_) EdgePoint(0, line, nullptr, RIGHT, 0.5, eight));
  SingleTack *bend = add(new (design_) SingleTack(0, line, 300, 612.5, leaving, nullptr));
  leaving->neighbor(bend);
  line->source(connections({leaving}));
  line->destination(connections({}));
  build();

  const std::vector<std::string> text = printedPage(1);
  EXPECT_EQ(count(text, "??????"), 1) << shown(text);
  EXPECT_EQ(count(text, "1, 7, ??????"), 1) << shown(text);
  EXPECT_EQ(count(text, "1, 8, ??????"), 2) << shown(text);
}

// The example's page break joins project.client on page 2 to company on
// page 1.
TEST(PrintedExample, ItsReferencesNameEachOtherOnOneLine) {
  ASSERT_TRUE(haveTool("gs")) << "needs gs, which scripts/setup installs";
  setenv("VELL_AFM", velltest::afmDir().c_str(), 1);
  const std::vector<std::string> page1 = printedPage("example", 1);
  EXPECT_EQ(count(page1, "1, 1 (2)"), 1) << shown(page1);
  EXPECT_EQ(count(page1, "company"), 1) << shown(page1);
  const std::vector<std::string> page2 = printedPage("example", 2);
  EXPECT_EQ(count(page2, "1, 1, company"), 1) << shown(page2);
  EXPECT_EQ(count(page2, "client"), 1) << shown(page2);
}

}  // namespace

#endif
