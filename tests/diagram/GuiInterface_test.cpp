/*
 * Checks how a GUI passes its busy state on to the windows of its view list, which GUI counts as
 * current, and what the default message and window calls do. The windows write into one log owned
 * by the fixture, so the order across windows can be compared as a single list. The GUI reaches
 * them through the walker that SetUp installs, which casts the list pointer back to FakeViews, so
 * setViews must be given a pointer made by asViews here.
 */
#include "diagram/GuiInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/WindowInterface.h"
#include "tests/diagram/RecordingBackends.h"

namespace {

// A window that keeps every default and records the busy calls in a shared
// log, so that the order across windows shows.
class RecordingWindow : public velltest::SilentWindow {
 public:
  RecordingWindow(std::string name, std::vector<std::string> *log)
      : SilentWindow(100, 100), name_(std::move(name)), log_(log) {}

  void showBusy() override {
    // A null log makes the window silent, which the test of the window defaults uses.
    if (log_) log_->push_back("show " + name_);
  }
  void hideBusy() override {
    if (log_) log_->push_back("hide " + name_);
  }

 private:
  std::string name_;
  std::vector<std::string> *log_;
};

// Stands in for the view list: the walker below knows its real type.
struct FakeViews {
  std::vector<WindowInterface *> windows;
};

void walkFakeViews(ListOfView *views, ViewWindowVisitor visit) {
  for (WindowInterface *window : reinterpret_cast<FakeViews *>(views)->windows) visit(window);
}

ListOfView *asViews(FakeViews *fake) { return reinterpret_cast<ListOfView *>(fake); }

// Keeps the default message, which a test below checks.
using TestGui = velltest::PlainGui;

class GuiBusy : public ::testing::Test {
 protected:
  void SetUp() override { setViewWindowWalker(walkFakeViews); }
  // The walker is set through a free function and is not tied to this fixture, so it is taken out
  // again for the tests that follow.
  void TearDown() override { setViewWindowWalker(nullptr); }

  // Declared before the windows because they are given its address.
  std::vector<std::string> log;
  RecordingWindow first{"first", &log};
  RecordingWindow second{"second", &log};
  FakeViews views;
  TestGui gui;
};

TEST_F(GuiBusy, OnlyTheOutermostPairShowsAndHidesOnEveryWindowInListOrder) {
  views.windows = {&first, &second};
  gui.setViews(asViews(&views));
  for (int i = 0; i < 3; ++i) gui.beginBusy();
  EXPECT_EQ(gui.busyDepth(), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"show first", "show second"}));
  // Two ends bring the depth from 3 to 1, so nothing is hidden yet and the log keeps its two
  // entries.
  gui.endBusy();
  gui.endBusy();
  EXPECT_EQ(log.size(), 2u);
  gui.endBusy();
  EXPECT_EQ(gui.busyDepth(), 0);
  EXPECT_EQ(log,
            (std::vector<std::string>{"show first", "show second", "hide first", "hide second"}));
}

TEST_F(GuiBusy, WithoutViewsOnlyTheDepthChanges) {
  gui.beginBusy();
  EXPECT_EQ(gui.busyDepth(), 1);
  gui.endBusy();
  EXPECT_EQ(gui.busyDepth(), 0);

  gui.setViews(asViews(&views));  // a list with no view in it
  gui.beginBusy();
  gui.endBusy();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(gui.busyDepth(), 0);
}

TEST_F(GuiBusy, AnUnbalancedEndKeepsTheNextBeginFromShowing) {
  views.windows = {&first};
  gui.setViews(asViews(&views));
  // The lone end takes the depth to -1. The next begin only reaches 0 and shows nothing; the one
  // after it reaches 1 and shows.
  gui.endBusy();
  EXPECT_EQ(gui.busyDepth(), -1);
  gui.beginBusy();
  EXPECT_EQ(gui.busyDepth(), 0);
  EXPECT_TRUE(log.empty());
  gui.beginBusy();
  EXPECT_EQ(log, (std::vector<std::string>{"show first"}));
}

TEST(GuiInterface, TheGuiConstructedLastIsCurrent) {
  TestGui one;
  EXPECT_EQ(currentGui(), &one);
  {
    TestGui two;
    EXPECT_EQ(currentGui(), &two);
  }
  // A destroyed GUI does not stay current.
  EXPECT_EQ(currentGui(), nullptr);
}

TEST(GuiInterface, DefaultMessageWritesTheTextUnchangedToStandardError) {
  TestGui gui;
  EXPECT_EQ(gui.views(), nullptr);
  ::testing::internal::CaptureStderr();
  // No line break is added and null writes nothing, so the three calls give one joined text.
  gui.message("Unable to load design");
  gui.message("100% done\n");
  gui.message(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unable to load design100% done\n");
}

TEST(WindowInterface, DefaultsAnswer300AndLeaveTheWindowAlone) {
  RecordingWindow window("w", nullptr);
  EXPECT_EQ(window.view(), nullptr);
  WindowInterface &base = window;
  base.flush();
  base.startPointerTracking();
  base.stopPointerTracking();
  base.setCursor(1);
  base.setStatusText("status");
  base.bell();
  EXPECT_EQ(base.multiClickTime(), 300);
  EXPECT_EQ(base.view(), nullptr);

  // The window's address merely serves as a distinct non-null value.
  View *someView = reinterpret_cast<View *>(&window);  // only stored, never used
  base.attach(someView);
  EXPECT_EQ(base.view(), someView);
}

}  // namespace
