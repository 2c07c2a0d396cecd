// The editor window's line drawing: runs of lines of one style and colour go
// to the server as one request, in the order they were drawn, and a repaint
// leaves exactly the pixels that one request per line leaves.
// GoogleTest comes before the X headers: Xlib's None macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "core/VellInterface.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "editor/CanvasP.h"
#include "editor/XawGUI.h"
#include "editor/XawWindow.h"
#include "tests/support/LargeDiagram.h"
// clang-format on

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

#include "tests/editor/XServer.h"

// The shared editor application of this test program (XawGUI_test.cpp).
namespace velltest {
XawGUI *editorGui();
void editorIdle();
void closeAllWindows();
}  // namespace velltest

namespace {

// The editor's window as it drew before it kept lines back: every line is
// its own request.  Its pixels are the reference.
class PerLineWindow : public XawWindow {
 public:
  using XawWindow::XawWindow;
  void drawLine(int style, int colour, double x1, double y1, double x2, double y2) override {
    if (!canvas()) return;
    CanvasDrawLine(canvas(), style, colour, floorToInt(x1), floorToInt(y1), floorToInt(x2),
                   floorToInt(y2), view() ? view()->scale() : 1.0);
  }
};

class RepaintTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(velltest::xServerDisplay().empty());
    gui = velltest::editorGui();
    ASSERT_NE(gui, nullptr);
    display = XtDisplay(gui->topLevel());
  }
  void TearDown() override { velltest::closeAllWindows(); }

  // A diagram of twelve pages in four columns, made in memory, shown in a
  // window of the kind given; the window belongs to its view.
  template <class WindowT>
  WindowT *openLargeDiagram() {
    static int made = 0;
    if (name.empty()) {
      name = "repaint" + std::to_string(++made);
      VellDesign *design = VELL.newDesign(name.c_str(), "expressg");
      if (!design) return nullptr;
      velltest::DiagramBuilder builder(design);
      velltest::LargeDiagramShape shape;
      shape.pages = 12;
      shape.columns = 4;
      velltest::buildLargeDiagram(builder, shape);
    }
    WindowT *window = new WindowT(gui);
    ListOfView *views = currentViewList();
    if (!views || !views->open(name.c_str(), window)) {
      delete window;
      return nullptr;
    }
    velltest::editorIdle();
    return window;
  }

  Pixmap pixmapOf(XawWindow *window) {
    return reinterpret_cast<CanvasWidget>(window->canvas())->canvas.pixmap;
  }

  // The window's whole picture, as the server holds it.
  std::string picture(XawWindow *window) {
    XSync(display, False);
    const int w = int(window->width()), h = int(window->height());
    XImage *image =
        XGetImage(display, pixmapOf(window), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return std::string();
    std::string bytes(image->data, size_t(image->bytes_per_line) * size_t(h));
    XDestroyImage(image);
    return bytes;
  }

  // Pixels of the rectangle that differ from the background.
  int inkIn(XawWindow *window, int x, int y, int w, int h) {
    XSync(display, False);
    XImage *image =
        XGetImage(display, pixmapOf(window), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return -1;
    const unsigned long white = WhitePixelOfScreen(XtScreen(window->canvas()));
    int ink = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) ink += XGetPixel(image, i, j) != white;
    XDestroyImage(image);
    return ink;
  }

  XawGUI *gui = nullptr;
  Display *display = nullptr;
  std::string name;
};

// Every style but feedback, in all colours, at scales that pick different
// line widths and dash lengths: full repaints after a scroll, a partial
// repaint of damaged cells, with a selection highlighted.  The picture is
// read as soon as View::repaint returns, before any refresh.
TEST_F(RepaintTest, ARepaintLeavesThePixelsOfOneRequestPerLine) {
  XawWindow *batched = openLargeDiagram<XawWindow>();
  XawWindow *perLine = openLargeDiagram<PerLineWindow>();
  ASSERT_TRUE(batched && perLine);
  View *views[] = {batched->view(), perLine->view()};
  Workspace *document = views[0]->document();
  ASSERT_EQ(views[1]->document(), document);
  // Some relations and their segments selected: highlight lines among the
  // others.
  ListOfGraphic *objects = document->objects();
  for (uint32_t i = 0; i < objects->count(); i += 7) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && (graphic->isLine() || graphic->isBox())) graphic->setSelected(1);
  }
  const struct {
    double scale, x, y;
  } cases[] = {
      {0.04, 0, 0},      // far out: entity boxes and lines only
      {0.09, 0, 0},      //
      {0.12, 0, 0},      // every cell of the page grid
      {0.3, 400, 300},   // relation labels as lines
      {0.6, 700, 900},   // thick lines three pixels wide
      {1.0, 0, 0},       //
      {1.0, 1500, 950},  // across a page break
      {2.5, 760, 1000},  // wide lines and long dashes
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scale);
    for (View *view : views) {
      view->setScale(c.scale);
      view->scrollTo(c.x, c.y);
      view->redrawAll();
      view->repaint();
    }
    const std::string expected = picture(perLine);
    ASSERT_FALSE(expected.empty());
    EXPECT_GT(inkIn(perLine, 0, 0, int(perLine->width()), int(perLine->height())), 1000);
    EXPECT_TRUE(picture(batched) == expected);

    // A partial repaint: the damaged cells are erased and drawn again.
    for (View *view : views) {
      view->damageRect(c.x + 150, c.y + 100, 500, 300);
      view->repaint();
    }
    EXPECT_TRUE(picture(batched) == picture(perLine));
  }
}

// Drawn one request each, a run of dashed lines cost two requests a line
// (the dashes were set before each); held back, with the dashes set only
// when they change, the run goes out in one.
TEST_F(RepaintTest, ARunOfLinesOfOneStyleAndColourIsOneRequest) {
  XawWindow *window = openLargeDiagram<XawWindow>();
  ASSERT_NE(window, nullptr);
  window->view()->setScale(1.0);
  const struct {
    int style;
    bool alternateColours;
    unsigned long atMost;
  } cases[] = {{2, false, 3}, {0, false, 3}, {1, false, 3}, {2, true, 200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.style);
    window->eraseRect(0, 0, window->width(), window->height());
    XSync(display, False);
    const unsigned long before = XNextRequest(display);
    for (int i = 0; i < 40; ++i) {
      const int colour = c.alternateColours ? 1 + i % 2 : 3;
      window->drawLine(c.style, colour, 10, 10 + 6 * i, 300, 10 + 6 * i);
    }
    window->flush();
    const unsigned long sent = XNextRequest(display) - before;
    EXPECT_LE(sent, c.atMost);
    // A change of colour ends a run.
    if (c.alternateColours) {
      EXPECT_GE(sent, 40u);
    }
    // Every line arrived.
    for (int i = 0; i < 40; ++i) EXPECT_GT(inkIn(window, 10, 10 + 6 * i, 291, 1), 0) << i;
  }
}

// What comes after a line is drawn after it: an erase over a line that is
// still held back removes it, and a refresh, which shows the picture, sends
// what is held back first.
TEST_F(RepaintTest, LinesHeldBackKeepTheirPlaceAmongTheOtherDrawing) {
  XawWindow *window = openLargeDiagram<XawWindow>();
  ASSERT_NE(window, nullptr);
  window->view()->setScale(1.0);
  window->eraseRect(0, 0, window->width(), window->height());
  window->drawLine(0, 0, 20, 50, 400, 50);
  window->eraseRect(100, 40, 50, 20);
  window->drawRect(0, 0, 200, 100, 40, 20);
  window->drawLine(0, 0, 20, 80, 400, 80);
  window->refresh();
  EXPECT_EQ(inkIn(window, 100, 40, 50, 20), 0);
  EXPECT_EQ(inkIn(window, 20, 50, 80, 1), 80);
  EXPECT_EQ(inkIn(window, 150, 50, 251, 1), 251);
  EXPECT_EQ(inkIn(window, 20, 80, 381, 1), 381);
  EXPECT_GT(inkIn(window, 200, 100, 41, 21), 0);
}

}  // namespace
