// The set-up the diagram tests share: a quiet, started library with a
// current list of views, a new design of the "expressg" schema holding an
// empty document in Helvetica 10 pt on portrait pages of 7.5 x 10 inches
// (540 x 720 units), built on a page grid of the test's choice, and one view
// of it on the test's own window.  Also the routes and death-test patterns
// these tests look at.  Header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/Point.h"
#include "diagram/View.h"
#include "diagram/WindowInterface.h"
#include "diagram/Workspace.h"
#include "tests/diagram/RecordingBackends.h"

namespace velltest {

// An empty document on `design` (not made its root): Helvetica 10 pt,
// portrait pages of 7.5 x 10 inches, an empty objects list.
inline Workspace *newEmptyDocument(VellDesign *design) {
  Workspace *document = new (design) Workspace();
  document->fontname("Helvetica");
  document->fontsize(10.0);
  document->pagesizex(7.5);
  document->pagesizey(10.0);
  document->landscapemode(0);
  document->objects(new (design) ListOfGraphic());
  return document;
}

// A test of a document and its view.  `Gui` is made first, so that it is
// the current GUI when the view list registers with it and while the test
// runs.  Steps that can fail fatally are called through
// ASSERT_NO_FATAL_FAILURE by a SetUp that goes on after them.
template <class Gui = RecordingGui>
class DocumentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    wasQuiet_ = VELL.isQuiet();
    VELL.quiet(true);
    VELL.initialize();
    setCurrentViewList(&views_);
  }
  // Closes view_ and any other view still open while the test's windows and
  // their logs still live.
  void TearDown() override {
    if (view_) view_->close();
    view_ = nullptr;
    while (View *view = views_.last()) view->close();
    setCurrentViewList(nullptr);
    // Later tests of the same process see the facade as this one found it.
    VELL.quiet(wasQuiet_);
  }

  // A new design of the name with an empty document (newEmptyDocument) in
  // design_ and document_; a fatal failure when the design cannot be made.
  void newDocument(const char *name) {
    design_ = VELL.newDesign(name, "expressg");
    ASSERT_NE(design_, nullptr);
    document_ = newEmptyDocument(design_);
  }
  // Builds the document on the page grid its contents need.
  void buildDocument() { document_->buildDiagram(nullptr); }
  // Builds the document, then puts it on a grid of columns x rows pages
  // whatever its contents (an empty grid too).
  void buildDocument(int columns, int rows) {
    buildDocument();
    document_->setColumns(columns);
    document_->setRows(rows);
  }
  // Opens view_ on the window, which the view owns from then on; a fatal
  // failure when no view opens.
  void openView(WindowInterface *window) {
    view_ = document_->createView(window);
    ASSERT_NE(view_, nullptr);
  }

  Gui gui_;
  ListOfView views_;
  bool wasQuiet_ = false;
  VellDesign *design_ = nullptr;
  Workspace *document_ = nullptr;
  View *view_ = nullptr;
};

// The points of the route through `point` in the order collectRoute lists
// them.
inline std::vector<Point *> routeFrom(Point *point) {
  ListOfPoint list;
  point->collectRoute(&list);
  std::vector<Point *> route;
  for (uint32_t i = 0; i < list.count(); ++i) route.push_back(list.get(int(i)));
  return route;
}

// The text with every regular-expression metacharacter escaped, as gtest's
// death tests read it.
inline std::string quotedForPattern(const std::string &text) {
  std::string pattern;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// A death-test pattern that matches exactly the given text.
inline std::string exactly(const std::string &text) { return "^" + quotedForPattern(text) + "$"; }

// A death-test pattern for the library's fatal error with the given text.
inline std::string fatalPattern(const std::string &text) {
  return "^VELL: error: " + quotedForPattern(text);
}

}  // namespace velltest
