#include "diagram/ListOfView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellType.h"
#include "diagram/FontSrv.h"
#include "diagram/GuiInterface.h"
#include "diagram/View.h"
#include "diagram/WindowInterface.h"
#include "diagram/Workspace.h"
#include "express_parser/express_parser.h"
#include "expressg/expressg.h"
#include "tests/diagram/DocumentFixture.h"
#include "tests/diagram/RecordingBackends.h"
#include "tests/support/TestEnv.h"

namespace {

using Log = std::vector<std::string>;

// A window that logs the calls of its life (attach, show, the busy pair and
// its destruction) into a shared log, tagged with its own name; drawing is
// not logged.
class RecordingWindow : public velltest::SilentWindow {
 public:
  RecordingWindow(std::string name, Log *log) : name_(std::move(name)), log_(log) {}
  ~RecordingWindow() override { add("destroyed"); }

  void attach(View *view) override {
    setView(view);
    add("attach");
  }
  void show() override { add("show"); }
  void showBusy() override { add("showBusy"); }
  void hideBusy() override { add("hideBusy"); }

 private:
  void add(const char *op) { log_->push_back(name_ + " " + op); }

  std::string name_;
  Log *log_;
};

using TestGui = velltest::RecordingGui;

std::string dbDir() { return velltest::tempDir() + "/db"; }

std::string tinyText() {
  return velltest::readFile(velltest::sourceDir() + "/tests/schemas/fixtures/tiny.vell");
}

// The tiny diagram as a file of another design name.
bool writeDiagram(const std::string &name) {
  std::string text = tinyText();
  const std::string from = "name: \"tiny\"";
  size_t at = text.find(from);
  if (text.empty() || at == std::string::npos) return false;
  text.replace(at, from.size(), "name: \"" + name + "\"");
  return velltest::writeFile(dbDir() + "/" + name + ".vell", text);
}

using velltest::exactly;

// The GUI writes its messages and view changes into the windows' log, so
// that their order among the windows' calls shows.
class ListOfViewTest : public velltest::DocumentFixture<TestGui> {
 protected:
  ListOfViewTest() { gui_.logTo(&log_); }
  // The log goes before the GUI does.
  ~ListOfViewTest() override { gui_.logTo(nullptr); }

  // A built-able diagram made in memory, with one entity box.
  VellDesign *diagramInMemory(const char *name) {
    VellDesign *design = VELL.newDesign(name, "expressg");
    Workspace *root = velltest::newEmptyDocument(design);
    EntityBox *box = new (design) EntityBox();
    box->xloc(10);
    box->yloc(10);
    box->width(50);
    box->height(20);
    root->objects()->add(box);
    return design;
  }

  int open(const char *fileName, const char *windowName) {
    return views_.open(fileName, new RecordingWindow(windowName, &log_));
  }

  Log log_;
};

TEST_F(ListOfViewTest, IsARegisteredRuntimeOnlyCollection) {
  VellType *type = VellTypeRegistry::global().findType("ListOfView");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->schemaName(), "runtimeonly");
  EXPECT_EQ(views_.typePtr(), &ListOfView::classHandle);
}

TEST_F(ListOfViewTest, BecomesTheGuisViewsListAndCarriesItsBusyStateToEveryWindow) {
  EXPECT_EQ(gui_.views(), &views_);
  diagramInMemory("one");
  diagramInMemory("two");
  ASSERT_EQ(open("one", "A"), 1);
  ASSERT_EQ(open("two", "B"), 1);
  log_.clear();
  gui_.beginBusy();
  gui_.beginBusy();
  gui_.endBusy();
  gui_.endBusy();
  EXPECT_EQ(log_, (Log{"A showBusy", "B showBusy", "A hideBusy", "B hideBusy"}));
}

TEST_F(ListOfViewTest, OpensADiagramFileOntoTheWindowAndKeepsTheViewInTheList) {
  ASSERT_TRUE(writeDiagram("tiny"));
  ASSERT_EQ(open("tiny.vell", "A"), 1);
  ASSERT_EQ(views_.size(), 1u);
  View *view = views_.first();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(views_.get(0), view);
  EXPECT_EQ(views_.get(1), nullptr);
  EXPECT_EQ(views_.aggregate()->size(), 1u);
  Workspace *root = views_.lastRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(view->document(), root);
  ASSERT_NE(root->design(), nullptr);
  EXPECT_STREQ(root->design()->name(), "tiny");
  EXPECT_EQ(view->window()->view(), view);
  // The view is made inside the busy state, and told about before it ends.
  EXPECT_EQ(log_, (Log{"A attach", "A show", "viewsChanged", "A hideBusy"}));
  EXPECT_EQ(gui_.busyDepth(), 0);

  // The design stays in memory: another extension opens it again without a
  // file and gives a second view of the same document.
  ASSERT_EQ(std::remove((dbDir() + "/tiny.vell").c_str()), 0);
  log_.clear();
  ASSERT_EQ(open("tiny.exg", "B"), 1);
  ASSERT_EQ(views_.size(), 2u);
  EXPECT_EQ(views_.last()->document(), root);
  EXPECT_EQ(root->views().size(), 2u);
  EXPECT_TRUE(views_.contains(views_.last()));

  // Closing a view takes it out of the list and tells the GUI.
  log_.clear();
  views_.first()->close();
  EXPECT_EQ(views_.size(), 1u);
  EXPECT_EQ(log_, (Log{"A destroyed", "viewsChanged"}));
}

TEST_F(ListOfViewTest, CutsTheNameAtItsLastDotOnly) {
  struct {
    const char *design, *fileName;
  } cases[] = {{"plainname", "plainname"}, {"two.dots", "two.dots.exg"}, {"ext", "ext.vell"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fileName);
    // Design paths lose their extension; the name itself may hold a dot.
    VellDesign *design = diagramInMemory("made");
    design->setName(c.design);
    ASSERT_EQ(VELL.findDesignInMemory(c.design), design);
    ASSERT_EQ(open(c.fileName, c.design), 1);
    ASSERT_NE(views_.lastRoot(), nullptr);
    EXPECT_EQ(views_.lastRoot()->design(), design);
  }
}

TEST_F(ListOfViewTest, FallsBackToTheDesignOfTheNameWithDgx) {
  ASSERT_TRUE(writeDiagram("other-dgx"));
  ASSERT_EQ(open("other", "A"), 1);
  ASSERT_NE(views_.lastRoot(), nullptr);
  EXPECT_STREQ(views_.lastRoot()->design()->name(), "other-dgx");

  // One already in memory is taken as it is.
  VellDesign *design = diagramInMemory("mem-dgx");
  EXPECT_EQ(loadDiagramDesign("mem"), design);
}

TEST_F(ListOfViewTest, RefusesWhatIsNotAnExpressgDiagramAndChangesNothing) {
  // A design of the dictionary schema only, saved and dropped from memory.
  VellDesign *plain = VELL.newDesign("plain", "express_parser");
  ASSERT_NE(plain, nullptr);
  new (plain) Class_Entity();
  VELL.saveAll();
  VELL.closeAll();
  ASSERT_FALSE(velltest::readFile(dbDir() + "/plain.vell").empty());

  struct {
    const char *fileName, *message;
  } cases[] = {
      {"plain.vell", "message This is not an express-g data file"},
      {"missing.exg", "message Unable to load design"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fileName);
    log_.clear();
    auto *window = new RecordingWindow("A", &log_);
    EXPECT_EQ(views_.open(c.fileName, window), 0);
    EXPECT_EQ(log_, (Log{c.message}));
    EXPECT_EQ(views_.size(), 0u);
    EXPECT_EQ(views_.lastRoot(), nullptr);
    EXPECT_EQ(gui_.busyDepth(), 0);
    EXPECT_EQ(window->view(), nullptr);
    delete window;
  }
}

// Reading a diagram brings the schema designs into memory, where a name
// finds them as it finds a diagram; none of them is opened, and the view
// already open stays.
TEST_F(ListOfViewTest, RefusesADesignInMemoryThatIsNotADiagramOrHasNoRoot) {
  ASSERT_TRUE(writeDiagram("tiny"));
  ASSERT_EQ(open("tiny.vell", "A"), 1);
  ASSERT_NE(VELL.findDesignInMemory("expressg"), nullptr);
  ASSERT_NE(VELL.findDesignInMemory("express_parser"), nullptr);
  ASSERT_NE(VELL.newDesign("plain", "express_parser"), nullptr);
  ASSERT_NE(VELL.newDesign("other-dgx", "express_parser"), nullptr);
  ASSERT_NE(VELL.newDesign("noroot", "expressg"), nullptr);
  ASSERT_NE(VELL.newDesign("empty-dgx", "expressg"), nullptr);
  Workspace *root = views_.lastRoot();

  struct {
    const char *fileName, *message;
  } cases[] = {
      {"expressg", "message This is not an express-g data file"},
      {"express_parser.exg", "message This is not an express-g data file"},
      {"plain.vell", "message This is not an express-g data file"},
      {"other", "message This is not an express-g data file"},
      {"noroot.exg", "message No root in design"},
      {"empty", "message No root in design"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fileName);
    log_.clear();
    auto *window = new RecordingWindow("B", &log_);
    EXPECT_EQ(views_.open(c.fileName, window), 0);
    EXPECT_EQ(log_, (Log{"A showBusy", c.message, "A hideBusy"}));
    EXPECT_EQ(views_.size(), 1u);
    EXPECT_EQ(views_.lastRoot(), root);
    EXPECT_EQ(gui_.busyDepth(), 0);
    EXPECT_EQ(window->view(), nullptr);
    delete window;
  }
  EXPECT_EQ(loadDiagramDesign("other"), nullptr);
}

TEST_F(ListOfViewTest, ANullNameEndsTheProgramOnlyWhenNoViewIsOpen) {
  EXPECT_EXIT(open(nullptr, "A"), ::testing::ExitedWithCode(0), exactly(""));
  diagramInMemory("one");
  ASSERT_EQ(open("one", "A"), 1);
  EXPECT_EQ(views_.open(nullptr, nullptr), 1);
}

TEST_F(ListOfViewTest, RemovingAViewThatIsNotListedEndsTheProgram) {
  diagramInMemory("one");
  ASSERT_EQ(open("one", "A"), 1);
  View *view = views_.first();
  ListOfView other;
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        other.remove(view);
      },
      ::testing::ExitedWithCode(1), exactly("VELL: error: Workspace not found in list\n"));
}

TEST_F(ListOfViewTest, SaveAllSavesOnlyModifiedDocuments) {
  diagramInMemory("one");
  diagramInMemory("two");
  ASSERT_EQ(open("one", "A"), 1);
  ASSERT_EQ(open("two", "B"), 1);
  views_.saveAll();
  EXPECT_TRUE(velltest::readFile(dbDir() + "/one.exg").empty());
  EXPECT_TRUE(velltest::readFile(dbDir() + "/two.exg").empty());

  Workspace *two = views_.last()->document();
  two->setModified();
  views_.saveAll();
  EXPECT_FALSE(two->isModified());
  EXPECT_TRUE(velltest::readFile(dbDir() + "/one.exg").empty());
  EXPECT_FALSE(velltest::readFile(dbDir() + "/two.exg").empty());
}

}  // namespace
