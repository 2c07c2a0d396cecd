// GoogleTest comes before the X headers: Xlib's None macro would break it.
// clang-format off
#include <gtest/gtest.h>
#include "editor/Canvas.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "editor/CanvasP.h"
#include "tests/editor/XServer.h"

namespace {

// One Xt application for the whole test program.
struct App {
  // Null until app() has opened a connection. SetUp asserts on the display before a test builds a
  // widget.
  XtAppContext context = nullptr;
  Display *display = nullptr;
};

// Opens the connection on the first call and hands the same one to later calls, so widgets of
// different tests share a display and its resource database. A null display name leaves the choice
// of server to the DISPLAY environment variable. SetUp first calls this after the base fixture's
// own SetUp has succeeded.
App &app() {
  static App instance;
  if (!instance.display) {
    XtToolkitInitialize();
    instance.context = XtCreateApplicationContext();
    int argc = 0;
    instance.display = XtOpenDisplay(instance.context, nullptr, "canvasTest", "CanvasTest", nullptr,
                                     0, &argc, nullptr);
  }
  return instance;
}

// Handles everything the server has to say: a round trip brings in the
// events of every request made so far, and handling them may make new
// requests, so it repeats until a round trip brings nothing.
void pump() {
  App &a = app();
  for (;;) {
    // False keeps the events that the round trip brings in; True would throw them away before Xt
    // could dispatch them.
    XSync(a.display, False);
    if (!XtAppPending(a.context)) return;
    while (XtAppPending(a.context)) XtAppProcessEvent(a.context, XtIMAll);
  }
}

// Channels are 16 bits wide, the unit of XColor. A colour written with 8 bits per channel reads
// back with the byte doubled: #102030 becomes 0x1010, 0x2020, 0x3030.
struct Rgb {
  unsigned short red, green, blue;
  bool operator==(const Rgb &o) const { return red == o.red && green == o.green && blue == o.blue; }
};

std::ostream &operator<<(std::ostream &out, const Rgb &c) {
  return out << "rgb(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

// Asks the server which colour a pixel value stands for in the default colormap of screen 0, so
// the expected colours need no knowledge of how the visual packs its pixels.
Rgb rgbOf(Pixel pixel) {
  XColor colour;
  colour.pixel = pixel;
  XQueryColor(app().display, DefaultColormap(app().display, 0), &colour);
  return Rgb{colour.red, colour.green, colour.blue};
}

// Takes colour names as well as the #rrggbb form. The result is the pixel of the colour the screen
// really provides, not of the exact database entry, which may differ on a screen with few colours.
Pixel pixelNamed(const char *name) {
  XColor exact, screen;
  XAllocNamedColor(app().display, DefaultColormap(app().display, 0), name, &screen, &exact);
  return screen.pixel;
}

// Pixels of one row of a drawable.
std::vector<unsigned long> row(Drawable drawable, int y, int x, int width) {
  std::vector<unsigned long> pixels;
  // XGetImage is a round trip, so drawing requests sent earlier on this connection are carried out
  // before the pixels are read; a test can therefore probe the pixmap without calling pump(). The
  // rectangle must lie inside the drawable, and a window must be viewable, or the server answers
  // with an error.
  XImage *image = XGetImage(app().display, drawable, x, y, width, 1, AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, 0));
  XDestroyImage(image);
  return pixels;
}

// Note that row() takes y before x. When no image could be read, the result has all bits set
// instead of indexing an empty vector.
unsigned long pixelAt(Drawable drawable, int x, int y) {
  std::vector<unsigned long> pixels = row(drawable, y, x, 1);
  return pixels.empty() ? ~0ul : pixels[0];
}

// Lengths of the alternating runs of one pixel value and others along a row,
// starting with the first run of `ink`.
std::vector<int> runs(const std::vector<unsigned long> &pixels, unsigned long ink) {
  // Entries with an even index are runs of ink, those with an odd index the gaps between them.
  // With ink b, the row w b b b w w gives 3, 2: the leading w is skipped and the gap at the end
  // counts. A row without ink gives an empty list.
  std::vector<int> lengths;
  size_t i = 0;
  while (i < pixels.size() && pixels[i] != ink) ++i;
  while (i < pixels.size()) {
    bool on = pixels[i] == ink;
    size_t start = i;
    while (i < pixels.size() && (pixels[i] == ink) == on) ++i;
    lengths.push_back(static_cast<int>(i - start));
  }
  return lengths;
}

// Keeps both the type of the X event and the release flag of the call data, so a comparison also
// shows whether the two agree. The members are filled by position in recordClick and in the
// expected lists, so their order matters.
struct Click {
  int type;
  int release;
  unsigned button;
  int x, y;
  bool operator==(const Click &o) const {
    return type == o.type && release == o.release && button == o.button && x == o.x && y == o.y;
  }
};

std::ostream &operator<<(std::ostream &out, const Click &c) {
  return out << "{type " << c.type << ", release " << c.release << ", button " << c.button
             << ", at " << c.x << "," << c.y << "}";
}

// Goes to the canvas as client data, so it has to outlive the widget: the fixture owns it, and
// TearDown destroys the shell before the members go. The callbacks store copies, because the call
// data is only lent to them for the duration of the call.
struct Recorder {
  std::vector<Click> clicks;
  std::vector<CanvasMoveData> moves;
  std::vector<CanvasResizeData> resizes;
};

void recordClick(Widget, XtPointer client, XtPointer call) {
  auto *data = static_cast<CanvasClickData *>(call);
  XButtonEvent &e = data->event->xbutton;
  static_cast<Recorder *>(client)->clicks.push_back(
      Click{data->event->type, data->release, e.button, e.x, e.y});
}

void recordMove(Widget, XtPointer client, XtPointer call) {
  static_cast<Recorder *>(client)->moves.push_back(*static_cast<CanvasMoveData *>(call));
}

void recordResize(Widget, XtPointer client, XtPointer call) {
  static_cast<Recorder *>(client)->resizes.push_back(*static_cast<CanvasResizeData *>(call));
}

// Each test builds its own shell and canvas with make(), while the connection behind app() stays
// open from test to test. Tests draw through the Canvas functions and then compare raw pixels of
// the pixmap or the window with black_ and white_.
class CanvasTest : public velltest::XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // code below would go on to open a display after the server setup had failed.
    if (HasFatalFailure()) return;
    ASSERT_NE(app().display, nullptr);
    black_ = BlackPixel(app().display, 0);
    white_ = WhitePixel(app().display, 0);
  }

  void TearDown() override {
    // Destroying the shell takes the canvas with it. The pointer is null when a test built no
    // widget, or destroyed its last one and reset it. The pump afterwards handles the remaining
    // events, so that the next test doesn't start with them in its queue.
    if (shell_) XtDestroyWidget(shell_);
    if (app().display) pump();
  }

  // A canvas of the size in its own top-level shell at (100, 100); realized
  // and mapped unless realize is false.
  Widget make(const char *name, int width, int height, bool realize = true,
              std::vector<Arg> args = {}) {
    shell_ = XtVaAppCreateShell("canvasShell", "CanvasTest", topLevelShellWidgetClass,
                                app().display, XtNx, 100, XtNy, 100, nullptr);
    // The entry is added in a step of its own because XtSetArg is a macro that evaluates its first
    // argument twice; an emplace_back inside it would append two entries.
    args.emplace_back();
    XtSetArg(args.back(), XtNwidth, width);
    args.emplace_back();
    XtSetArg(args.back(), XtNheight, height);
    canvas_ = XtCreateManagedWidget(name, canvasWidgetClass, shell_, args.data(),
                                    static_cast<Cardinal>(args.size()));
    // Registered before the shell is realized, so calls made while the window first appears are
    // recorded too, and so are calls on a canvas that stays unrealized.
    XtAddCallback(canvas_, XtNclickProc, recordClick, &recorder_);
    XtAddCallback(canvas_, XtNmoveProc, recordMove, &recorder_);
    XtAddCallback(canvas_, XtNresizeProc, recordResize, &recorder_);
    if (realize) {
      XtRealizeWidget(shell_);
      waitViewable();
    }
    return canvas_;
  }

  // Without a window manager the server maps the shell as it handles the
  // request: once the events are in, its answer says viewable.
  void waitViewable() {
    pump();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(app().display, XtWindow(canvas_), &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
  }

  Window window() { return XtWindow(canvas_); }
  // Read from the widget's private record on every call instead of being remembered, because a
  // resize replaces the pixmap and an id kept from before would be stale.
  Pixmap pixmap() { return reinterpret_cast<CanvasWidget>(canvas_)->canvas.pixmap; }

  // The canvas window's top left corner on the root window.
  void rootOrigin(int &x, int &y) {
    // FakeInput is given root window coordinates, while clicks and moves are reported relative to
    // the canvas. Tests add this origin to a canvas position to place the pointer. The child
    // window is an output the call insists on; its value isn't used.
    Window child;
    XTranslateCoordinates(app().display, window(), DefaultRootWindow(app().display), 0, 0, &x, &y,
                          &child);
  }

  // Asks the canvas for a context and reads its settings back from Xlib. Only the four fields
  // named in the mask are filled and the others stay zero. Without a context the expectation fails
  // and an all-zero result comes back, so that null isn't passed on to Xlib.
  XGCValues gcValues(int style, int colour, double scale, Drawable *target = nullptr) {
    XGCValues values{};
    GC gc = CanvasGetGC(canvas_, style, colour, scale, target);
    EXPECT_NE(gc, nullptr);
    if (gc)
      XGetGCValues(app().display, gc, GCForeground | GCFunction | GCLineWidth | GCLineStyle,
                   &values);
    return values;
  }

  Widget shell_ = nullptr;
  Widget canvas_ = nullptr;
  Recorder recorder_;
  Pixel black_ = 0, white_ = 0;
};

// ---- resources and size ----

TEST_F(CanvasTest, DefaultColourResourcesGiveThePalette) {
  Widget w = make("palette", 200, 150);
  struct Case {
    const char *resource;
    Rgb expected;
  } cases[] = {
      {XtNforeground, {0, 0, 0}},
      {XtNcolor_1, {0, 0, 0xe0e0}},
      {XtNcolor_2, {0, 0xe0e0, 0}},
      {XtNcolor_3, {0xe0e0, 0, 0}},
      {XtNcolor_4, {0x8080, 0x8080, 0x8080}},
      {XtNcolor_ws, {0xe0e0, 0, 0xe0e0}},
      {XtNpageBreakPixel, {0xffff, 0xffff, 0xffff}},
      {XtNnullPageBreakPixel, {0xffff, 0xffff, 0xffff}},
  };
  // No style 6 context has been asked for yet, so the page-break pixel still reads as its white
  // default; asking for one replaces it with a derived colour.
  for (const Case &c : cases) {
    Pixel pixel = 0;
    XtVaGetValues(w, c.resource, &pixel, nullptr);
    EXPECT_EQ(rgbOf(pixel), c.expected) << c.resource;
  }
  XFontStruct *font = nullptr;
  XtVaGetValues(w, XtNfont, &font, nullptr);
  EXPECT_NE(font, nullptr);
}

TEST_F(CanvasTest, ResourceLinesReachTheColoursByNameAndByClass) {
  // The lines must be in the database before the widget is created, since Xt looks resources up at
  // creation. "tinted" is the widget's instance name, "Canvas" its class, and the capitalised
  // "Color_2" names a resource by class. color_3 gets no line and shows that the rest keep their
  // defaults.
  XrmDatabase db = XtDatabase(app().display);
  XrmPutLineResource(&db, "*tinted.color_1: #102030");
  XrmPutLineResource(&db, "*tinted.Color_2: #405060");
  XrmPutLineResource(&db, "*Canvas.color_ws: #708090");
  XrmPutLineResource(&db, "*tinted.pageBreakPixel: #a0b0c0");
  Widget w = make("tinted", 200, 150);
  struct Case {
    const char *resource;
    Rgb expected;
  } cases[] = {
      {XtNcolor_1, {0x1010, 0x2020, 0x3030}},
      {XtNcolor_2, {0x4040, 0x5050, 0x6060}},
      {XtNcolor_ws, {0x7070, 0x8080, 0x9090}},
      {XtNpageBreakPixel, {0xa0a0, 0xb0b0, 0xc0c0}},
      {XtNcolor_3, {0xe0e0, 0, 0}},
  };
  for (const Case &c : cases) {
    Pixel pixel = 0;
    XtVaGetValues(w, c.resource, &pixel, nullptr);
    EXPECT_EQ(rgbOf(pixel), c.expected) << c.resource;
  }
}

TEST_F(CanvasTest, SidesBelow100PixelsBecome100) {
  struct Case {
    int width, height, expectedWidth, expectedHeight;
  } cases[] = {{50, 30, 100, 100}, {300, 20, 300, 100}, {99, 100, 100, 100}, {150, 120, 150, 120}};
  for (const Case &c : cases) {
    Widget w = make("sized", c.width, c.height, false);
    EXPECT_EQ(CanvasWidth(w), c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(CanvasHeight(w), c.expectedHeight) << c.width << "x" << c.height;
    // make() overwrites shell_, so each round destroys its own shell. Resetting the pointer keeps
    // TearDown from destroying the last one a second time.
    XtDestroyWidget(shell_);
    shell_ = nullptr;
  }
}

TEST_F(CanvasTest, NothingIsDrawnBeforeRealization) {
  Widget w = make("unrealized", 200, 150, false);
  // Starts as something other than None, so the check below proves that the call wrote None itself
  // and didn't just leave the variable alone.
  Drawable target = 1;
  EXPECT_EQ(CanvasGetGC(w, 0, 0, 1.0, &target), nullptr);
  EXPECT_EQ(target, static_cast<Drawable>(None));
  // None of these may touch a pixmap that does not exist yet.
  CanvasDrawLine(w, 0, 0, 0, 0, 10, 10, 1.0);
  CanvasDrawText(w, 0, 0, 0, 50, 10, "text");
  CanvasScroll(w, 3, 3);
  CanvasRefresh(w);
  XtResizeWidget(w, 300, 300, 0);
  pump();
  EXPECT_TRUE(recorder_.resizes.empty());
}

// ---- graphics contexts ----

TEST_F(CanvasTest, LineWidthFunctionAndLineStyleFollowStyleAndScale) {
  make("widths", 200, 150);
  struct Case {
    int style;
    double scale;
    int width;
    int lineStyle;
    int function;
  } cases[] = {
      {0, 2.5, 2, LineSolid, GXcopy},     {0, 1.0, 0, LineSolid, GXcopy},
      {0, 0.3, 0, LineSolid, GXcopy},     {1, 2.5, 7, LineSolid, GXcopy},
      {1, 1.0, 3, LineSolid, GXcopy},     {1, 0.7, 3, LineSolid, GXcopy},
      {1, 0.5, 3, LineSolid, GXcopy},     {1, 0.3, 2, LineSolid, GXcopy},
      {2, 2.5, 2, LineOnOffDash, GXcopy}, {2, 1.0, 1, LineOnOffDash, GXcopy},
      {2, 0.3, 1, LineOnOffDash, GXcopy}, {3, 2.5, 1, LineSolid, GXcopy},
      {4, 2.5, 0, LineSolid, GXcopy},     {5, 2.5, 1, LineSolid, GXxor},
      {6, 2.5, 2, LineSolid, GXcopy},     {6, 0.3, 2, LineSolid, GXcopy},
  };
  // A style's context is reused from case to case, so a width or dash setting left over from the
  // previous scale would show up here. Style 1, for example, has to come down from 7 at scale 2.5
  // to 3 at scale 1. Width 0 is X's thin line, which still draws one pixel wide.
  for (const Case &c : cases) {
    XGCValues v = gcValues(c.style, 0, c.scale);
    EXPECT_EQ(v.line_width, c.width) << "style " << c.style << " scale " << c.scale;
    EXPECT_EQ(v.line_style, c.lineStyle) << "style " << c.style << " scale " << c.scale;
    EXPECT_EQ(v.function, c.function) << "style " << c.style << " scale " << c.scale;
  }
}

TEST_F(CanvasTest, ColourIndicesPickTheForegroundOfTheFirstFourStylesOnly) {
  Widget w = make("colours", 200, 150);
  const char *resources[] = {XtNforeground, XtNcolor_1, XtNcolor_2,
                             XtNcolor_3,    XtNcolor_4, XtNcolor_ws};
  for (int style = 0; style <= 3; ++style) {
    // Remembered as the one context of this style. The colour loop below expects the same pointer
    // each time, so a caller that holds on to a context sees its foreground change with the next
    // request for that style.
    GC first = CanvasGetGC(w, style, 0, 1.0, nullptr);
    for (int colour = 0; colour <= 5; ++colour) {
      Pixel expected = 0;
      XtVaGetValues(w, resources[colour], &expected, nullptr);
      Drawable target = None;
      EXPECT_EQ(gcValues(style, colour, 1.0, &target).foreground, expected)
          << "style " << style << " colour " << colour;
      EXPECT_EQ(target, pixmap());
      // One context per style, changed in place.
      EXPECT_EQ(CanvasGetGC(w, style, colour, 1.0, nullptr), first);
    }
  }
  CanvasGetGC(w, 6, 0, 1.0, nullptr);  // derives the page-break colour
  Pixel pageBreak = 0;
  XtVaGetValues(w, XtNpageBreakPixel, &pageBreak, nullptr);
  for (int colour = 0; colour <= 5; ++colour) {
    Drawable target = None;
    EXPECT_EQ(gcValues(4, colour, 1.0, &target).foreground, white_) << colour;
    EXPECT_EQ(target, pixmap());
    // The XOR of black and white turns either into the other: black ^ (black ^ white) is white,
    // and white ^ (black ^ white) is black. This makes the feedback visible on both. It goes
    // straight to the window, unlike the other styles tested here, whose target is the pixmap.
    EXPECT_EQ(gcValues(5, colour, 1.0, &target).foreground, black_ ^ white_) << colour;
    EXPECT_EQ(target, window());
    EXPECT_EQ(gcValues(6, colour, 1.0, &target).foreground, pageBreak) << colour;
    EXPECT_EQ(target, pixmap());
  }
}

TEST_F(CanvasTest, DashesAreAsLongAsTheScaleAsks) {
  make("dashes", 800, 150);
  struct Case {
    double scale;
    int dash;
  } cases[] = {{2.5, 12}, {1.0, 5}, {0.3, 1}, {0.1, 1}, {100.0, 255}};
  // The expected lengths match five times the scale, cut to a whole number and held between 1 and
  // 255. 2.5 gives 12.5 and so 12; 0.1 gives 0.5, raised to 1 because X rejects a dash of zero;
  // 100 gives 500, lowered to 255, the most a dash's single byte can hold.
  for (const Case &c : cases) {
    CanvasFillRect(canvas_, 4, 0, 0, 800, 150);
    CanvasDrawLine(canvas_, 2, 0, 0, 75, 2000, 75, c.scale);
    std::vector<int> lengths = runs(row(pixmap(), 75, 0, 800), black_);
    // Three runs guarantee that at least one whole dash and one whole gap are compared, as the
    // loop leaves out the last run. The tightest case is a dash of 255, where 800 pixels hold
    // three full runs and a rest of 35.
    ASSERT_GE(lengths.size(), 3u) << c.scale;
    // The last run is cut by the edge of the pixmap.
    for (size_t i = 0; i + 1 < lengths.size(); ++i)
      EXPECT_EQ(lengths[i], c.dash) << "scale " << c.scale << " run " << i;
  }
}

TEST_F(CanvasTest, PageBreakColourIsDerivedOnceFromForegroundAndBackground) {
  struct Case {
    const char *name;
    const char *foreground;
    const char *background;
    const char *pageBreak;  // null: left at its default
    Rgb expected;
  } cases[] = {
      // A third of the way from white to black.
      {"pbGrey", "black", "white", nullptr, {43690, 43690, 43690}},
      {"pbBlue", "#0000ff", "#000000", nullptr, {0, 0, 21845}},
      // A mix that is the background itself falls back to the foreground.
      {"pbSame", "white", "white", nullptr, {0xffff, 0xffff, 0xffff}},
      {"pbSet", "black", "white", "#ff0000", {0xffff, 0, 0}},
  };
  // Worked out per channel: from white a third of the way to black is 65535 - 21845 = 43690, and
  // from black a third of the way to blue is 65535 / 3 = 21845. Both are a repeated byte (0xaaaa
  // and 0x5555), so they survive a screen with 8 bits per channel unchanged.
  for (const Case &c : cases) {
    std::vector<Arg> args(2);
    XtSetArg(args[0], XtNforeground, pixelNamed(c.foreground));
    XtSetArg(args[1], XtNbackground, pixelNamed(c.background));
    if (c.pageBreak) {
      args.emplace_back();
      XtSetArg(args.back(), XtNpageBreakPixel, pixelNamed(c.pageBreak));
    }
    Widget w = make(c.name, 200, 150, true, args);
    Pixel drawn = gcValues(6, 0, 1.0).foreground;
    EXPECT_EQ(rgbOf(drawn), c.expected) << c.name;
    Pixel stored = 0;
    // The derived colour is written back into the resource, so reading it now gives the pixel that
    // is drawn with. The further request with another colour index and scale must not derive a
    // different one.
    XtVaGetValues(w, XtNpageBreakPixel, &stored, nullptr);
    EXPECT_EQ(stored, drawn) << c.name;
    EXPECT_EQ(gcValues(6, 3, 2.0).foreground, drawn) << c.name;
    XtDestroyWidget(shell_);
    shell_ = nullptr;
    pump();
  }
}

// ---- pixmap and window ----

TEST_F(CanvasTest, DrawingReachesTheWindowOnlyThroughACopyOfThePixmap) {
  struct Case {
    const char *how;
    void (*show)(Widget);
  } cases[] = {
      {"refresh", [](Widget w) { CanvasRefresh(w); }},
      {"exposure", [](Widget w) { XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True); }},
      {"redraw action", [](Widget w) { XtCallActionProc(w, "redraw", nullptr, nullptr, 0); }},
  };
  make("copies", 200, 150);
  for (const Case &c : cases) {
    // Whitens the pixmap and then the window in each round; otherwise the black rectangle of the
    // previous round would still be on the window and the check before the copy would fail.
    CanvasFillRect(canvas_, 4, 0, 0, 200, 150);
    CanvasRefresh(canvas_);
    pump();
    CanvasFillRect(canvas_, 0, 20, 30, 40, 10);  // style 0 with colour 0 is black
    pump();
    EXPECT_EQ(pixelAt(window(), 25, 35), white_) << c.how << ": drawn before the copy";
    // The exposure case clears the whole window, as a width and height of 0 reach to its far
    // edges, and has the server send Expose events. The black pixels can then only come back from
    // the pixmap once pump() has dispatched them.
    c.show(canvas_);
    pump();
    EXPECT_EQ(pixelAt(window(), 25, 35), black_) << c.how;
    EXPECT_EQ(pixelAt(window(), 70, 35), white_) << c.how;
  }
}

TEST_F(CanvasTest, CopiesLeaveNoEventsForTheIdleLoop) {
  // The editor's loop repaints whenever events arrived; a copy that answered
  // with a NoExpose event would keep it busy for ever.
  Widget w = make("quiet", 200, 150);
  // Empties the queue first, so that what is pending later stems from the four calls below.
  pump();
  CanvasRefresh(w);
  CanvasScroll(w, 4, 4);
  XtResizeWidget(w, 240, 180, 0);
  CanvasRefresh(w);
  XSync(app().display, False);
  int pending = XPending(app().display);
  std::vector<int> types;
  // Takes the events straight from Xlib instead of dispatching them through Xt, so that their
  // types can be listed. Other types, such as those caused by the resize, are allowed; only the
  // two that a copy request can generate are ruled out.
  while (XPending(app().display)) {
    XEvent event;
    XNextEvent(app().display, &event);
    types.push_back(event.type);
  }
  EXPECT_EQ(std::count(types.begin(), types.end(), NoExpose), 0) << pending << " pending";
  EXPECT_EQ(std::count(types.begin(), types.end(), GraphicsExpose), 0);
}

TEST_F(CanvasTest, FeedbackDrawnTwiceLeavesThePictureAsItWas) {
  make("feedback", 200, 150);
  CanvasFillRect(canvas_, 4, 0, 0, 200, 150);
  CanvasFillRect(canvas_, 0, 0, 0, 100, 150);  // left half black, right half white
  CanvasRefresh(canvas_);
  pump();
  std::vector<unsigned long> before = row(window(), 60, 0, 200);
  CanvasDrawLine(canvas_, 5, 0, 10, 60, 190, 60, 1.0);
  pump();
  std::vector<unsigned long> once = row(window(), 60, 0, 200);
  EXPECT_EQ(once[50], white_) << "inverted over black";
  EXPECT_EQ(once[150], black_) << "inverted over white";
  // Together with the line above, each shape has now been drawn an even number of times. XOR with
  // the same value twice restores a pixel, and the order of the shapes doesn't matter even where
  // they cross.
  CanvasDrawRect(canvas_, 5, 0, 30, 20, 50, 30, 1.0);
  CanvasDrawRect(canvas_, 5, 0, 30, 20, 50, 30, 1.0);
  CanvasDrawLine(canvas_, 5, 0, 10, 60, 190, 60, 1.0);
  pump();
  EXPECT_EQ(row(window(), 60, 0, 200), before);
  // Row 20 holds the top edge of the rectangle, so this shows that the second rectangle removed
  // the first.
  EXPECT_EQ(row(window(), 20, 0, 200), row(pixmap(), 20, 0, 200));
  // The pixmap never saw the feedback.
  EXPECT_EQ(row(pixmap(), 60, 0, 200), before);
}

TEST_F(CanvasTest, ShapesLandWhereTheirGeometrySays) {
  make("shapes", 300, 200);
  CanvasFillRect(canvas_, 4, 0, 0, 300, 200);
  CanvasDrawRect(canvas_, 0, 0, 10, 10, 50, 30, 1.0);
  CanvasDrawOval(canvas_, 0, 0, 100, 10, 100, 40, 1.0);
  CanvasDrawCircle(canvas_, 0, 0, 60, 120, 20, 1.0);
  CanvasFillCircle(canvas_, 0, 0, 150, 120, 15);
  CanvasFillCircle(canvas_, 0, 0, 230, 120, 15);
  CanvasEraseCircle(canvas_, 4, 230, 120, 8);
  // The probes follow from the calls above. The outline at 10,10 with size 50 x 30 includes its
  // far corner 60,40. The oval's box is centred on 150,30. On the filled circle of radius 15, y
  // 107 is 13 above the centre and inside, y 100 is 20 above and outside. The ring is probed 12
  // left of its centre, between the hole's radius 8 and the rim at 15.
  struct Probe {
    const char *what;
    int x, y;
    bool ink;
  } probes[] = {
      {"rectangle corner", 10, 10, true},
      {"rectangle far corner", 60, 40, true},
      {"rectangle inside", 35, 25, false},
      {"oval top edge", 150, 10, true},
      {"oval bottom edge", 150, 50, true},
      {"oval left end", 100, 30, true},
      {"oval right end", 200, 30, true},
      {"oval top left corner of its box", 101, 11, false},
      {"oval inside", 150, 30, false},
      {"circle right", 80, 120, true},
      {"circle top", 60, 100, true},
      {"circle centre", 60, 120, false},
      {"filled circle centre", 150, 120, true},
      {"filled circle rim", 150, 107, true},
      {"outside filled circle", 150, 100, false},
      {"erased hole", 230, 120, false},
      {"ring left of the hole", 218, 120, true},
  };
  for (const Probe &p : probes)
    EXPECT_EQ(pixelAt(pixmap(), p.x, p.y), p.ink ? black_ : white_) << p.what;
}

TEST_F(CanvasTest, ColouredLinesUseTheColourResource) {
  Widget w = make("colouredLine", 200, 150);
  CanvasFillRect(w, 4, 0, 0, 200, 150);
  CanvasDrawLine(w, 1, 3, 10, 50, 190, 50, 1.0);
  Pixel red = 0;
  XtVaGetValues(w, XtNcolor_3, &red, nullptr);
  EXPECT_EQ(pixelAt(pixmap(), 100, 50), red);
  // A thick line at scale 1 covers three rows.
  EXPECT_EQ(pixelAt(pixmap(), 100, 49), red);
  EXPECT_EQ(pixelAt(pixmap(), 100, 51), red);
  EXPECT_EQ(pixelAt(pixmap(), 100, 53), white_);
}

// Columns and rows of the pixmap that hold ink, as [first, last].
struct Extent {
  // -1 in all four means that no ink was found or that no image could be read.
  int left = -1, right = -1, top = -1, bottom = -1;
};

Extent inkExtent(Pixmap pixmap, int width, int height, unsigned long background) {
  Extent e;
  XImage *image = XGetImage(app().display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return e;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (XGetPixel(image, x, y) == background) continue;
      if (e.left < 0 || x < e.left) e.left = x;
      if (x > e.right) e.right = x;
      // Rows are scanned from the top, so the first one with ink fixes the top and each later one
      // moves the bottom down. Left and right need comparisons, because any row may reach further
      // out than those before it.
      if (e.top < 0) e.top = y;
      e.bottom = y;
    }
  XDestroyImage(image);
  return e;
}

TEST_F(CanvasTest, TextIsCentredInItsBoxUnlessWiderOrAskedToStartAtAPoint) {
  Widget w = make("text", 400, 200);
  XFontStruct *font = nullptr;
  XtVaGetValues(w, XtNfont, &font, nullptr);
  ASSERT_NE(font, nullptr);
  struct Case {
    const char *what;
    const char *text;
    int x, y, width;
    int expectedLeft;      // where the text starts
    int expectedBaseline;  // y of the baseline
  };
  const char *narrow = "Entity";
  const char *wide = "A_much_longer_label_than_its_box";
  int narrowWidth = XTextWidth(font, narrow, 6);
  // A text 36 pixels wide in the box of 200 at x 50 would start at 50 + 164 / 2 = 132; one wider
  // than its box starts at the box's left edge instead of sticking out on both sides. In these two
  // cases y is the vertical middle of the text. With the width 10000, x and y are the top left
  // corner, so the baseline lies one ascent below y.
  Case cases[] = {
      {"centred", narrow, 50, 100, 200, 50 + (200 - narrowWidth) / 2,
       100 + (font->ascent - font->descent) / 2},
      {"wider than its box", wide, 50, 100, 40, 50, 100 + (font->ascent - font->descent) / 2},
      {"at a point", narrow, 30, 40, 10000, 30, 40 + font->ascent},
  };
  for (const Case &c : cases) {
    CanvasFillRect(w, 4, 0, 0, 400, 200);
    CanvasDrawText(w, 0, c.x, c.y, c.width, 20, c.text);
    Extent ink = inkExtent(pixmap(), 400, 200, white_);
    int textWidth = XTextWidth(font, c.text, static_cast<int>(std::strlen(c.text)));
    ASSERT_GE(ink.left, 0) << c.what << ": nothing drawn";
    // Glyphs may leave a column or two of their cell blank.
    EXPECT_GE(ink.left, c.expectedLeft) << c.what;
    EXPECT_LE(ink.left, c.expectedLeft + 2) << c.what;
    EXPECT_LE(ink.right, c.expectedLeft + textWidth) << c.what;
    // A loose lower bound: the ink may end short of the text's full advance by up to the widest
    // glyph cell plus two pixels. It still catches a text that was cut off.
    EXPECT_GT(ink.right, c.expectedLeft + textWidth - font->max_bounds.width - 2) << c.what;
    EXPECT_GE(ink.top, c.expectedBaseline - font->ascent) << c.what;
    EXPECT_LE(ink.bottom, c.expectedBaseline + font->descent) << c.what;
    EXPECT_LT(ink.top, c.expectedBaseline) << c.what;
  }
}

TEST_F(CanvasTest, AResizeKeepsTheOldPictureTopLeftAndReportsBothSizes) {
  Widget w = make("resized", 200, 150);
  CanvasFillRect(w, 4, 0, 0, 200, 150);
  CanvasFillRect(w, 0, 190, 140, 10, 10);  // the bottom right corner
  Pixmap before = pixmap();
  XtResizeWidget(w, 320, 260, 0);
  pump();
  ASSERT_EQ(recorder_.resizes.size(), 1u);
  EXPECT_EQ(recorder_.resizes[0].width, 320);
  EXPECT_EQ(recorder_.resizes[0].height, 260);
  EXPECT_EQ(recorder_.resizes[0].oldWidth, 200);
  EXPECT_EQ(recorder_.resizes[0].oldHeight, 150);
  EXPECT_NE(pixmap(), before);
  EXPECT_EQ(CanvasWidth(w), 320);
  EXPECT_EQ(CanvasHeight(w), 260);
  // The recorded pixmap size has to move together with the pixmap itself, so both are checked
  // against the new widget size.
  CanvasPart &part = reinterpret_cast<CanvasWidget>(w)->canvas;
  EXPECT_EQ(part.pixmapWidth, 320);
  EXPECT_EQ(part.pixmapHeight, 260);
  EXPECT_EQ(pixelAt(pixmap(), 195, 145), black_);
  EXPECT_EQ(pixelAt(pixmap(), 185, 135), white_);
  // The new pixmap covers the new size: drawing there works.
  CanvasFillRect(w, 0, 300, 250, 5, 5);
  EXPECT_EQ(pixelAt(pixmap(), 302, 252), black_);
}

void eraseStripsOnResize(Widget w, XtPointer, XtPointer call) {
  auto *data = static_cast<CanvasResizeData *>(call);
  // Whitens only the strip gained on the right, x 200 to 299 in the test below, which changes the
  // width alone. The new pixmap must be in place before the callbacks run, or this fill would land
  // in the old one and be lost.
  CanvasFillRect(w, 4, data->oldWidth, 0, data->width - data->oldWidth, data->height);
}

TEST_F(CanvasTest, WhatTheResizeCallbackDrawsLandsInTheNewPixmap) {
  Widget w = make("resizeDraw", 200, 150);
  XtAddCallback(w, XtNresizeProc, eraseStripsOnResize, nullptr);
  CanvasFillRect(w, 0, 0, 0, 200, 150);
  XtResizeWidget(w, 300, 150, 0);
  pump();
  EXPECT_EQ(pixelAt(pixmap(), 250, 70), white_);
  EXPECT_EQ(pixelAt(pixmap(), 150, 70), black_);
}

TEST_F(CanvasTest, ScrollMovesThePictureAndLeavesTheUncoveredStrip) {
  Widget w = make("scrolled", 200, 150);
  struct Case {
    int dx, dy;
  } cases[] = {{5, 7}, {-6, 4}, {0, -9}};
  // The dot at 100,70 must arrive at 105,77 for the first move and be gone from its old place. The
  // dots near the corners lie in the strips a move uncovers, which the scroll leaves as they were:
  // repainting them is up to the caller. The move by -6, 4 uncovers columns 194 to 199 and rows 0
  // to 3, so both corner checks apply to it.
  for (const Case &c : cases) {
    CanvasFillRect(w, 4, 0, 0, 200, 150);
    CanvasFillRect(w, 0, 100, 70, 1, 1);
    CanvasFillRect(w, 0, 2, 2, 1, 1);      // inside the strip a move right or down uncovers
    CanvasFillRect(w, 0, 197, 147, 1, 1);  // inside the strip a move left or up uncovers
    CanvasScroll(w, c.dx, c.dy);
    EXPECT_EQ(pixelAt(pixmap(), 100 + c.dx, 70 + c.dy), black_) << c.dx << "," << c.dy;
    EXPECT_EQ(pixelAt(pixmap(), 100, 70), white_) << c.dx << "," << c.dy;
    if (c.dx > 0 || c.dy > 0) {
      EXPECT_EQ(pixelAt(pixmap(), 2, 2), black_) << c.dx << "," << c.dy;
    }
    if (c.dx < 0 || c.dy < 0) {
      EXPECT_EQ(pixelAt(pixmap(), 197, 147), black_) << c.dx << "," << c.dy;
    }
  }
}

TEST_F(CanvasTest, FarAwayCoordinatesAreCutNotWrappedAround) {
  Widget w = make("far", 200, 150);
  CanvasFillRect(w, 4, 0, 0, 200, 150);
  // On the wire coordinates are 16 bits: uncut, -40000 would become 25536,
  // 40000 would become -25536 and 100000 would become -31072.
  CanvasDrawLine(w, 0, 0, -40000, 50, 100, 50, 1.0);
  CanvasDrawLine(w, 0, 0, 120, 60, 120, 40000, 1.0);
  CanvasDrawLine(w, 0, 0, 0, 0, 100000, 100000, 1.0);
  // Lies wholly to the right of the pixmap and must leave no trace. The count at the end proves
  // it: in row 10 only the diagonal may have ink, at x 10.
  CanvasDrawLine(w, 0, 0, 70000, 10, 90000, 10, 1.0);
  CanvasDrawRect(w, 0, 0, 30, 100, 200000, 40000, 1.0);
  struct Probe {
    const char *what;
    int x, y;
    bool ink;
  } probes[] = {
      {"horizontal line, left edge", 0, 50, true},
      {"horizontal line, its end", 100, 50, true},
      {"horizontal line, beyond its end", 150, 50, false},
      {"vertical line, bottom edge", 120, 149, true},
      {"vertical line, above its start", 120, 55, false},
      {"diagonal", 90, 90, true},
      {"diagonal, bottom edge", 149, 149, true},
      {"rectangle's left side", 30, 120, true},
      {"rectangle's top side", 180, 100, true},
      {"inside the rectangle", 60, 120, false},
  };
  for (const Probe &p : probes)
    EXPECT_EQ(pixelAt(pixmap(), p.x, p.y), p.ink ? black_ : white_) << p.what;
  std::vector<unsigned long> top = row(pixmap(), 10, 0, 200);
  EXPECT_EQ(std::count(top.begin(), top.end(), black_), 1) << "only the diagonal's crossing";
}

// ---- pointer input ----

TEST_F(CanvasTest, RealButtonPressesAndReleasesCallClickProcWithTheEvent) {
  make("clicks", 200, 150);
  velltest::FakeInput input;
  ASSERT_TRUE(input.ok());
  int ox, oy;
  rootOrigin(ox, oy);
  input.moveTo(app().display, ox + 30, oy + 40);
  input.click(app().display, 1);
  input.moveTo(app().display, ox + 70, oy + 20);
  input.click(app().display, 3);
  pump();
  // Positions are relative to the canvas, so the origin added for the fake pointer has dropped out
  // again. A click yields two entries, the press before the release.
  std::vector<Click> expected = {{ButtonPress, 0, 1, 30, 40},
                                 {ButtonRelease, 1, 1, 30, 40},
                                 {ButtonPress, 0, 3, 70, 20},
                                 {ButtonRelease, 1, 3, 70, 20}};
  EXPECT_EQ(recorder_.clicks, expected);
  // Values that no position in the window can have, so outputs left unfilled would be noticed. The
  // query should find the pointer where the last move left it.
  int x = -1, y = -1;
  CanvasQueryPointer(canvas_, &x, &y);
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 20);
}

TEST_F(CanvasTest, ClickActionWithoutAKnownArgumentCallsNobody) {
  make("arguments", 200, 150);
  XEvent event{};
  event.type = ButtonPress;
  struct Case {
    std::vector<const char *> params;
    const char *output;
  } cases[] = {
      {{}, ""}, {{"double"}, "Unknow event processed\n"}, {{"Press"}, "Unknow event processed\n"}};
  // The action is called directly with a made-up event, since only its argument is under test. No
  // argument at all stays silent; an unknown one prints the message. "Press" with a capital counts
  // as unknown, so the comparison is case-sensitive.
  for (const Case &c : cases) {
    std::vector<String> params;
    for (const char *p : c.params) params.push_back(const_cast<String>(p));
    testing::internal::CaptureStdout();
    XtCallActionProc(canvas_, "click", &event, params.data(), static_cast<Cardinal>(params.size()));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
  }
  EXPECT_TRUE(recorder_.clicks.empty());
}

TEST_F(CanvasTest, MotionCallsMoveProcOnlyWhileTracking) {
  make("motion", 200, 150);
  velltest::FakeInput input;
  ASSERT_TRUE(input.ok());
  int ox, oy;
  rootOrigin(ox, oy);
  // Both moves cross the canvas before tracking has begun, and the pump below makes sure their
  // events have been handled before the list is expected to be empty.
  input.moveTo(app().display, ox + 10, oy + 10);
  input.moveTo(app().display, ox + 20, oy + 15);
  pump();
  EXPECT_TRUE(recorder_.moves.empty());
  CanvasBeginTracking(canvas_);
  input.moveTo(app().display, ox + 55, oy + 66);
  pump();
  // One pointer move may be reported in several steps, so the test asks for at least one entry and
  // compares only the last with the final position.
  ASSERT_FALSE(recorder_.moves.empty());
  EXPECT_EQ(recorder_.moves.back().x, 55);
  EXPECT_EQ(recorder_.moves.back().y, 66);
  EXPECT_NE(recorder_.moves.back().time, 0u);
  // Taken after a pump has emptied the queue, so a larger count later could only come from motion
  // reported after tracking ended.
  size_t seen = recorder_.moves.size();
  CanvasEndTracking(canvas_);
  input.moveTo(app().display, ox + 80, oy + 90);
  pump();
  EXPECT_EQ(recorder_.moves.size(), seen);
}

}  // namespace
