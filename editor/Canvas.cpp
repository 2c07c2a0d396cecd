// The Canvas widget: class record, methods, actions and drawing functions.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "editor/CanvasP.h"

namespace {

// Xt's records take String (char *) where literals are given.
String str(const char *text) { return const_cast<String>(text); }

// The cast is unchecked: w must be a Canvas, since the fields past the Core part exist only in its
// larger record.
CanvasWidget canvas(Widget w) { return reinterpret_cast<CanvasWidget>(w); }

// Xt stores resource values by offset from the start of the whole widget record, so the offset is
// taken in _CanvasRec and not in the CanvasPart inside it.
#define CANVAS_OFFSET(field) XtOffsetOf(_CanvasRec, canvas.field)

// pageBreakPixel and nullPageBreakPixel share one default, so they compare equal until a creator
// sets one of them. derivePageBreakPixel reads that equality as "no colour was chosen". Giving the
// two different defaults would switch the derived colour off.
XtResource canvasResources[] = {
    {str(XtNforeground), str(XtCForeground), str(XtRPixel), sizeof(Pixel),
     CANVAS_OFFSET(foreground), str(XtRString), str(XtDefaultForeground)},
    {str(XtNfont), str(XtCFont), str(XtRFontStruct), sizeof(XFontStruct *), CANVAS_OFFSET(font),
     str(XtRString), str(XtDefaultFont)},
    {str(XtNpageBreakPixel), str(XtCPageBreakPixel), str(XtRPixel), sizeof(Pixel),
     CANVAS_OFFSET(pageBreakPixel), str(XtRString), str(XtDefaultBackground)},
    {str(XtNcolor_1), str(XtCColor_1), str(XtRPixel), sizeof(Pixel), CANVAS_OFFSET(color_1),
     str(XtRString), str("#0000e0")},
    {str(XtNcolor_2), str(XtCColor_2), str(XtRPixel), sizeof(Pixel), CANVAS_OFFSET(color_2),
     str(XtRString), str("#00e000")},
    {str(XtNcolor_3), str(XtCColor_3), str(XtRPixel), sizeof(Pixel), CANVAS_OFFSET(color_3),
     str(XtRString), str("#e00000")},
    {str(XtNcolor_4), str(XtCColor_4), str(XtRPixel), sizeof(Pixel), CANVAS_OFFSET(color_4),
     str(XtRString), str("#808080")},
    {str(XtNcolor_ws), str(XtCColor_ws), str(XtRPixel), sizeof(Pixel), CANVAS_OFFSET(color_ws),
     str(XtRString), str("#e000e0")},
    {str(XtNnullPageBreakPixel), str(XtCNullPageBreakPixel), str(XtRPixel), sizeof(Pixel),
     CANVAS_OFFSET(nullPageBreakPixel), str(XtRString), str(XtDefaultBackground)},
    {str(XtNexposeProc), str(XtCCallback), str(XtRCallback), sizeof(XtCallbackList),
     CANVAS_OFFSET(exposeProc), str(XtRCallback), nullptr},
    {str(XtNclickProc), str(XtCCallback), str(XtRCallback), sizeof(XtCallbackList),
     CANVAS_OFFSET(clickProc), str(XtRCallback), nullptr},
    {str(XtNresizeProc), str(XtCCallback), str(XtRCallback), sizeof(XtCallbackList),
     CANVAS_OFFSET(resizeProc), str(XtRCallback), nullptr},
    {str(XtNmoveProc), str(XtCCallback), str(XtRCallback), sizeof(XtCallbackList),
     CANVAS_OFFSET(moveProc), str(XtRCallback), nullptr},
    {str(XtNafterSetOffsetProc), str(XtCCallback), str(XtRCallback), sizeof(XtCallbackList),
     CANVAS_OFFSET(afterSetOffsetProc), str(XtRCallback), nullptr},
    {str(XtNcursor), str(XtCCursor), str(XtRCursor), sizeof(Cursor), CANVAS_OFFSET(cursor),
     str(XtRImmediate), reinterpret_cast<XtPointer>(None)},
    {str(XtNmoveCursor), str(XtCCursor), str(XtRCursor), sizeof(Cursor), CANVAS_OFFSET(moveCursor),
     str(XtRImmediate), reinterpret_cast<XtPointer>(None)},
};

#undef CANVAS_OFFSET

// Turns a button event into a clickProc call. The translation's first parameter, not the event
// type, decides between press and release; without a parameter, or with an unknown one, no
// callback runs.
void clickAction(Widget w, XEvent *event, String *params, Cardinal *numParams) {
  if (*numParams == 0) return;
  int release;
  if (std::strcmp(params[0], "press") == 0) {
    release = 0;
  } else if (std::strcmp(params[0], "release") == 0) {
    release = 1;
  } else {
    std::fputs("Unknow event processed\n", stdout);
    return;
  }
  // The call data lives on this stack frame and the event belongs to Xt, so a callback that needs
  // either later has to copy it.
  CanvasClickData data{event, release};
  XtCallCallbackList(w, canvas(w)->canvas.clickProc, &data);
}

void moveAction(Widget w, XEvent *event, String *, Cardinal *) {
  // Motion events arrive whether or not a tool is dragging; the flag set by CanvasBeginTracking
  // decides whether they reach moveProc.
  if (!canvas(w)->canvas.tracking) return;
  // A translation can bind move() to another kind of event, and xmotion is only meaningful for
  // MotionNotify.
  if (event->type != MotionNotify) return;
  CanvasMoveData data{event->xmotion.x, event->xmotion.y, event->xmotion.time};
  XtCallCallbackList(w, canvas(w)->canvas.moveProc, &data);
}

void redrawAction(Widget w, XEvent *, String *, Cardinal *) { CanvasRefresh(w); }

// These names are what translation tables refer to. canvasTranslations binds click and move but
// not redraw, which needs a translation from elsewhere to run.
XtActionsRec canvasActions[] = {
    {str("click"), clickAction},
    {str("move"), moveAction},
    {str("redraw"), redrawAction},
};

char canvasTranslations[] =
    "<BtnDown>:          click(press)\n"
    "<BtnUp>:          click(release)\n"
    " <MouseMoved>:                  move()";

// Runs before there is a window, so it can only mark the GCs and the pixmap as absent: realize
// makes the pixmap, and CanvasGetGC makes each GC at its first use. gcState needs no start value,
// because an entry is read only once its GC exists.
void initialize(Widget, Widget created, ArgList, Cardinal *) {
  CanvasPart &c = canvas(created)->canvas;
  c.tracking = 0;
  // The minimum applies at creation only: a width left at 0 becomes 100 and 250 stays 250, while a
  // later resize may still go below 100.
  if (created->core.width < 100) created->core.width = 100;
  if (created->core.height < 100) created->core.height = 100;
  c.thinGC = c.feedbackGC = c.thickGC = c.dashedGC = c.highlightGC = c.eraseGC = c.pageBreakGC =
      nullptr;
  c.dashLength = 0;
  c.pixmap = None;
  c.pixmapWidth = c.pixmapHeight = 0;
}

// A pixmap of the widget's size.  The first one is filled with the
// background, so that an exposure before any drawing shows no leftover server
// memory; later ones are repainted by their owner.
Pixmap newPixmap(Widget w, bool clear) {
  Display *display = XtDisplay(w);
  // A pixmap of no width or height is a protocol error.
  const unsigned width = w->core.width > 0 ? w->core.width : 1;
  const unsigned height = w->core.height > 0 ? w->core.height : 1;
  Pixmap pixmap = XCreatePixmap(display, XtWindow(w), width, height, w->core.depth);
  if (clear) {
    XGCValues values;
    values.foreground = w->core.background_pixel;
    values.graphics_exposures = False;
    // A temporary GC is used because CanvasGetGC returns null as long as the widget has no pixmap,
    // which is the case when realize calls this.
    GC gc = XCreateGC(display, pixmap, GCForeground | GCGraphicsExposures, &values);
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);
    XFreeGC(display, gc);
  }
  return pixmap;
}

// The order matters: the cursor has to be in the attributes before XtCreateWindow reads them, and
// the pixmap can only be made once the window exists.
void realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attributes) {
  CanvasPart &c = canvas(w)->canvas;
  if (c.cursor != None) {
    *mask |= CWCursor;
    attributes->cursor = c.cursor;
  }
  XtCreateWindow(w, InputOutput, CopyFromParent, *mask, attributes);
  c.pixmap = newPixmap(w, true);
  c.pixmapWidth = w->core.width;
  c.pixmapHeight = w->core.height;
}

// Releases what the widget made for itself. GCs are created on demand, so some slots may still be
// null. The font and the cursors are left alone, as they came from outside.
void destroy(Widget w) {
  CanvasPart &c = canvas(w)->canvas;
  Display *display = XtDisplay(w);
  for (GC *slot : {&c.thinGC, &c.feedbackGC, &c.thickGC, &c.dashedGC, &c.highlightGC, &c.eraseGC,
                   &c.pageBreakGC}) {
    if (*slot) XFreeGC(display, *slot);
    *slot = nullptr;
  }
  if (c.pixmap != None) XFreePixmap(display, c.pixmap);
  c.pixmap = None;
}

// Swaps in a pixmap of the new size and carries the old picture over. In order: the new pixmap
// becomes current, resizeProc runs, the old picture is copied on top, and the old pixmap is freed.
void resize(Widget w) {
  // Without a window there is no pixmap to replace; realize will create one at whatever size is
  // current then.
  if (!XtIsRealized(w)) return;
  CanvasPart &c = canvas(w)->canvas;
  Pixmap old = c.pixmap;
  // The new pixmap is current during the callback, so that what the
  // callback erases lands where the picture will be.
  c.pixmap = newPixmap(w, false);
  // pixmapWidth and pixmapHeight still hold the former size here, which is why they are updated
  // only at the end. Growing from 300 to 400 wide reports width 400 and oldWidth 300.
  CanvasResizeData data{w->core.width, w->core.height, c.pixmapWidth, c.pixmapHeight};
  XtCallCallbackList(w, c.resizeProc, &data);
  GC gc = CanvasGetGC(w, 0, 0, 1.0, nullptr);
  // The copy comes after the callback, so inside the old area the old picture wins over anything
  // the callback drew. Beyond it the source has no pixels and the callback's work stays: growing
  // from 300 to 400 wide keeps columns 300 to 399 as the callback left them.
  XCopyArea(XtDisplay(w), old, c.pixmap, gc, 0, 0, w->core.width, w->core.height, 0, 0);
  XFreePixmap(XtDisplay(w), old);
  c.pixmapWidth = w->core.width;
  c.pixmapHeight = w->core.height;
}

// The region is ignored and the whole pixmap is copied; XtExposeCompressMultiple in the class
// record merges a series of exposures so that this runs less often.
void expose(Widget w, XEvent *, Region) { CanvasRefresh(w); }

Pixel colourPixel(const CanvasPart &c, int colour) {
  switch (colour) {
    case 1:
      return c.color_1;
    case 2:
      return c.color_2;
    case 3:
      return c.color_3;
    case 4:
      return c.color_4;
    case 5:
      return c.color_ws;
    default:
      return c.foreground;
  }
}

// A third of the way from the background to the foreground, once.
void derivePageBreakPixel(Widget w) {
  CanvasPart &c = canvas(w)->canvas;
  if (c.pageBreakPixel != c.nullPageBreakPixel) return;
  Display *display = XtDisplay(w);
  Colormap colormap = w->core.colormap;
  XColor colours[2];
  colours[0].pixel = c.foreground;
  colours[1].pixel = w->core.background_pixel;
  XQueryColors(display, colormap, colours, 2);
  XColor mixed;
  // Background counts twice. With a black foreground (0) and a white background (65535) each
  // channel becomes (0 + 131070) / 3 = 43690, a light grey.
  mixed.red = static_cast<unsigned short>((colours[0].red + 2 * colours[1].red) / 3);
  mixed.green = static_cast<unsigned short>((colours[0].green + 2 * colours[1].green) / 3);
  mixed.blue = static_cast<unsigned short>((colours[0].blue + 2 * colours[1].blue) / 3);
  mixed.flags = DoRed | DoGreen | DoBlue;
  // On a display with few colours the allocation can fail or yield the background itself, which
  // would make the strokes invisible; the plain foreground is used then.
  if (XAllocColor(display, colormap, &mixed) && mixed.pixel != w->core.background_pixel)
    c.pageBreakPixel = mixed.pixel;
  else
    c.pageBreakPixel = c.foreground;
}

// Returns a reference so that CanvasGetGC can store a newly created GC in the widget. The style
// numbers here must match the indices into gcState.
GC &slotFor(CanvasPart &c, int style) {
  switch (style) {
    case 1:
      return c.thickGC;
    case 2:
      return c.dashedGC;
    case 3:
      return c.highlightGC;
    case 4:
      return c.eraseGC;
    case 5:
      return c.feedbackGC;
    case 6:
      return c.pageBreakGC;
    default:
      return c.thinGC;
  }
}

// The X protocol carries coordinates as 16-bit numbers: anything drawn must
// stay inside this range or it wraps around to the other side of the window.
constexpr int kCoordinateLimit = 16000;

bool inRange(long value) { return value >= -kCoordinateLimit && value <= kCoordinateLimit; }

long clampCoordinate(long value) {
  if (value < -kCoordinateLimit) return -kCoordinateLimit;
  if (value > kCoordinateLimit) return kCoordinateLimit;
  return value;
}

// Cuts the line to the coordinate range (Liang-Barsky); false when nothing of
// it is inside.
bool clipLine(double &x1, double &y1, double &x2, double &y2) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 + kCoordinateLimit, kCoordinateLimit - x1, y1 + kCoordinateLimit,
                       kCoordinateLimit - y1};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this border: the line lies wholly on one side of it, and dividing by p would be
    // a division by zero.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    double t = q[i] / p[i];
    // A negative p means the line enters the range across this border, so it can only raise t0; a
    // positive one means it leaves and can only lower t1. An entry after the exit means the line
    // misses the range.
    if (p[i] < 0.0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  // Both ends are computed before either is stored, because the second also starts from the
  // original x1 and y1.
  double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
  double bx = x1 + t1 * dx, by = y1 + t1 * dy;
  x1 = ax;
  y1 = ay;
  x2 = bx;
  y2 = by;
  return true;
}

// The segment as the server gets it: cut to the coordinate range; false
// when nothing of it is inside.
bool segmentFor(long x1, long y1, long x2, long y2, XSegment &segment) {
  // Ordinary lines take this path and keep their exact integer ends; only a line that leaves the
  // range goes through floating point. On a false result the segment is left unset.
  if (inRange(x1) && inRange(y1) && inRange(x2) && inRange(y2)) {
    segment = XSegment{static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(x2),
                       static_cast<short>(y2)};
    return true;
  }
  double ax = static_cast<double>(x1), ay = static_cast<double>(y1);
  double bx = static_cast<double>(x2), by = static_cast<double>(y2);
  if (!clipLine(ax, ay, bx, by)) return false;
  segment = XSegment{static_cast<short>(std::lround(ax)), static_cast<short>(std::lround(ay)),
                     static_cast<short>(std::lround(bx)), static_cast<short>(std::lround(by))};
  return true;
}

void drawLine(Display *display, Drawable drawable, GC gc, long x1, long y1, long x2, long y2) {
  XSegment segment;
  if (!segmentFor(x1, y1, x2, y2, segment)) return;
  XDrawLine(display, drawable, gc, segment.x1, segment.y1, segment.x2, segment.y2);
}

// Arcs cannot be cut to the range; one that leaves it is too large to see in
// a window anyway and is left out.
void drawArc(Display *display, Drawable drawable, GC gc, long x, long y, long w, long h, int angle1,
             int angle2, bool fill) {
  if (w < 0 || h < 0 || !inRange(x) || !inRange(y) || !inRange(x + w) || !inRange(y + h)) return;
  if (fill)
    XFillArc(display, drawable, gc, static_cast<int>(x), static_cast<int>(y),
             static_cast<unsigned>(w), static_cast<unsigned>(h), angle1, angle2);
  else
    XDrawArc(display, drawable, gc, static_cast<int>(x), static_cast<int>(y),
             static_cast<unsigned>(w), static_cast<unsigned>(h), angle1, angle2);
}

// A rectangle given by a corner and a possibly negative extent, cut to the
// coordinate range.
struct Rect {
  long x, y, w, h;
};

// A negative extent moves the corner: x = 10 with w = -4 becomes x = 6 with w = 4. X takes sizes
// as unsigned, so a negative one would turn into a huge rectangle.
Rect normalised(long x, long y, long w, long h) {
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  // The edges are clamped, not the size, so the visible edges keep their place: x = -20000 with w
  // = 50000 gives left -16000, right 16000 and width 32000, which still fits 16 bits.
  long left = clampCoordinate(x), top = clampCoordinate(y);
  long right = clampCoordinate(x + w), bottom = clampCoordinate(y + h);
  return Rect{left, top, right - left, bottom - top};
}

// The gate in front of all drawing: CanvasGetGC returns null when this is false, and the drawing
// functions stop on a null GC.
bool drawable(Widget w) { return w && XtIsRealized(w) && canvas(w)->canvas.pixmap != None; }

}  // namespace

// set_values is null, so a changed resource triggers no redraw here. New colours are picked up by
// the next CanvasGetGC, which compares them with gcState, and a new cursor by the next
// CanvasNormalCursor or CanvasMoveCursor.
_CanvasClassRec canvasClassRec = {
    {
        /* superclass */ &widgetClassRec,
        /* class_name */ str("Canvas"),
        /* widget_size */ sizeof(_CanvasRec),
        /* class_initialize */ nullptr,
        /* class_part_initialize */ nullptr,
        /* class_inited */ False,
        /* initialize */ initialize,
        /* initialize_hook */ nullptr,
        /* realize */ realize,
        /* actions */ canvasActions,
        /* num_actions */ XtNumber(canvasActions),
        /* resources */ canvasResources,
        /* num_resources */ XtNumber(canvasResources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMultiple,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ destroy,
        /* resize */ resize,
        /* expose */ expose,
        /* set_values */ nullptr,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ nullptr,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ canvasTranslations,
        /* query_geometry */ nullptr,
        /* display_accelerator */ XtInheritDisplayAccelerator,
        /* extension */ nullptr,
    },
    {/* unused */ 0},
};

WidgetClass canvasWidgetClass = reinterpret_cast<WidgetClass>(&canvasClassRec);

// Works out the values the style needs, then brings the widget's GC for that style up to them with
// as few requests as possible. The GC is shared by later calls of the same style, so callers must
// neither free it nor change it: gcState would no longer match the server.
GC CanvasGetGC(Widget w, int style, int colour, double scale, Drawable *target) {
  if (target) *target = None;
  if (!drawable(w)) return nullptr;
  CanvasPart &c = canvas(w)->canvas;
  // style indexes gcState further down, so it has to be within 0 to 6 from here on.
  if (style < 0 || style > 6) style = 0;
  Display *display = XtDisplay(w);
  XGCValues values;
  unsigned long mask = GCForeground | GCFunction | GCLineWidth | GCLineStyle;
  values.function = GXcopy;
  values.line_style = LineSolid;
  values.foreground = colourPixel(c, colour);
  int dash = 0;
  switch (style) {
    case 0:
      // Width 0 asks the server for its fast one-pixel line. Fractions are dropped: scale 1.5
      // gives 1 and 2.5 gives 2.
      values.line_width = scale > 1 ? static_cast<int>(scale) : 0;
      break;
    case 1:
      // Zooming out never makes this style as thin as style 0: scale 2 gives 6, 0.5 to 1 gives 3,
      // and anything smaller gives 2.
      values.line_width = scale >= 1 ? static_cast<int>(3 * scale) : scale >= 0.5 ? 3 : 2;
      break;
    case 2:
      values.line_width = scale > 1 ? static_cast<int>(scale) : 1;
      values.line_style = LineOnOffDash;
      // A dash length is one byte on the wire.
      dash = scale >= 0.2 ? static_cast<int>(5 * scale) : 1;
      if (dash < 1) dash = 1;
      if (dash > 255) dash = 255;
      break;
    case 3:
      values.line_width = 1;
      break;
    case 4:
      values.foreground = w->core.background_pixel;
      values.line_width = 0;
      break;
    case 5:
      // Exclusive-or with this value turns background pixels into foreground and foreground into
      // background, and a second pass restores any pixel whatever its colour was.
      values.foreground = c.foreground ^ w->core.background_pixel;
      values.function = GXxor;
      values.line_width = 1;
      break;
    case 6:
      derivePageBreakPixel(w);
      values.foreground = c.pageBreakPixel;
      values.line_width = 2;
      break;
  }
  GC &gc = slotFor(c, style);
  CanvasGCState &held = c.gcState[style];
  const CanvasGCState wanted{values.foreground, values.function, values.line_width,
                             values.line_style};
  if (!gc) {
    // Copies from the pixmap to the window would otherwise answer with
    // NoExpose events, which keep an idle event loop busy.
    values.graphics_exposures = False;
    gc = XCreateGC(display, XtWindow(w), mask | GCGraphicsExposures, &values);
    held = wanted;
  } else if (held.function != wanted.function || held.lineWidth != wanted.lineWidth ||
             held.lineStyle != wanted.lineStyle) {
    XChangeGC(display, gc, mask, &values);
    held = wanted;
  } else if (held.foreground != wanted.foreground) {
    // The usual change between two shapes of a style: Xlib's own setter
    // spares the pass over every field of the mask.
    XSetForeground(display, gc, values.foreground);
    held = wanted;
  }
  // The dashes are a request of their own, and one between two dashed
  // shapes keeps the second from joining the first one's request: they are
  // set only when they change.
  if (dash && dash != c.dashLength) {
    char dashes[2] = {static_cast<char>(dash), static_cast<char>(dash)};
    XSetDashes(display, gc, 0, dashes, 2);
    c.dashLength = dash;
  }
  // Feedback goes to the window, so the picture in the pixmap never contains it and needs no
  // repair when a drag ends.
  if (target) *target = style == 5 ? XtWindow(w) : c.pixmap;
  return gc;
}

void CanvasDrawRect(Widget w, int style, int colour, int x, int y, int width, int height,
                    double scale) {
  Drawable target;
  GC gc = CanvasGetGC(w, style, colour, scale, &target);
  if (!gc) return;
  Rect r = normalised(x, y, width, height);
  XDrawRectangle(XtDisplay(w), target, gc, static_cast<int>(r.x), static_cast<int>(r.y),
                 static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

// For x = 0, y = 0, width 100 and height 20 the radius is 10: the straight edges run from 10 to
// 90, the left arc fills the box from 0 to 20 and the right one the box from 80 to 100. The arcs
// start at 90 and 270 degrees and sweep half a turn each.
void CanvasDrawOval(Widget w, int style, int colour, int x, int y, int width, int height,
                    double scale) {
  Drawable target;
  GC gc = CanvasGetGC(w, style, colour, scale, &target);
  if (!gc) return;
  Display *display = XtDisplay(w);
  const long r = height / 2;
  const long lx = x, ly = y, lw = width, lh = height;
  drawLine(display, target, gc, lx + r, ly, lx + lw - r, ly);
  drawLine(display, target, gc, lx + r, ly + lh, lx + lw - r, ly + lh);
  drawArc(display, target, gc, lx, ly, 2 * r, 2 * r, 90 * 64, 180 * 64, false);
  drawArc(display, target, gc, lx + lw - lh, ly, 2 * r, 2 * r, 270 * 64, 180 * 64, false);
}

void CanvasDrawLine(Widget w, int style, int colour, int x1, int y1, int x2, int y2, double scale) {
  Drawable target;
  GC gc = CanvasGetGC(w, style, colour, scale, &target);
  if (!gc) return;
  drawLine(XtDisplay(w), target, gc, x1, y1, x2, y2);
}

void CanvasDrawLines(Widget w, int style, int colour, const int *ends, int count, double scale) {
  if (!ends || count <= 0) return;
  Drawable target;
  GC gc = CanvasGetGC(w, style, colour, scale, &target);
  if (!gc) return;
  // Kept between calls: a repaint sends many short runs.
  static std::vector<XSegment> segments;
  segments.clear();
  // Each line is clipped by itself; those wholly out of range are dropped, so fewer than count
  // segments may be sent, or none.
  for (int i = 0; i < count; ++i, ends += 4) {
    XSegment segment;
    if (segmentFor(ends[0], ends[1], ends[2], ends[3], segment)) segments.push_back(segment);
  }
  if (!segments.empty())
    XDrawSegments(XtDisplay(w), target, gc, segments.data(), static_cast<int>(segments.size()));
}

// (x, y) is the centre, while X wants the bounding box: centre (50, 50) with r = 10 becomes a box
// at (40, 40) of size 20.
void CanvasDrawCircle(Widget w, int style, int colour, int x, int y, int r, double scale) {
  Drawable target;
  GC gc = CanvasGetGC(w, style, colour, scale, &target);
  if (!gc) return;
  const long lr = r;
  drawArc(XtDisplay(w), target, gc, x - lr, y - lr, 2 * lr, 2 * lr, 0, 360 * 64, false);
}

void CanvasFillCircle(Widget w, int style, int colour, int x, int y, int r) {
  Drawable target;
  GC gc = CanvasGetGC(w, style, colour, 1.0, &target);
  if (!gc) return;
  const long lr = r;
  drawArc(XtDisplay(w), target, gc, x - lr, y - lr, 2 * lr, 2 * lr, 0, 360 * 64, true);
}

// Erasing comes from the style, not from this function: style 4 fills with the background, whereas
// style 0 would paint a foreground disc.
void CanvasEraseCircle(Widget w, int style, int x, int y, int r) {
  CanvasFillCircle(w, style, 0, x, y, r);
}

// A fill covers width by height pixels, but an X outline of the same size reaches one pixel
// further right and down. Filling with the numbers given to CanvasDrawRect therefore leaves that
// outline's right and bottom edges standing.
void CanvasFillRect(Widget w, int style, int x, int y, int width, int height) {
  Drawable target;
  GC gc = CanvasGetGC(w, style, 0, 1.0, &target);
  if (!gc) return;
  Rect r = normalised(x, y, width, height);
  XFillRectangle(XtDisplay(w), target, gc, static_cast<int>(r.x), static_cast<int>(r.y),
                 static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

// Draws into the pixmap, so the text shows after the next CanvasRefresh. Only the starting point
// is checked against the coordinate range, not the end of the text.
void CanvasDrawText(Widget w, int colour, int x, int y, int width, int, const char *text) {
  if (!drawable(w) || !text) return;
  CanvasPart &c = canvas(w)->canvas;
  if (!c.font) return;
  Display *display = XtDisplay(w);
  const int length = static_cast<int>(std::strlen(text));
  long left = x, baseline;
  // X positions text by its baseline. With ascent 12, descent 3 and y = 100 the baseline is 112
  // when y is the top, and 100 + 9 / 2 = 104 when y is the centre.
  if (width > 9999) {
    baseline = static_cast<long>(y) + c.font->ascent;
  } else {
    baseline = static_cast<long>(y) + (c.font->ascent - c.font->descent) / 2;
    const int textWidth = XTextWidth(c.font, text, length);
    // Text 40 pixels wide in a width of 100 from x = 10 starts at 10 + 30 = 40.
    if (textWidth <= width) left = x + (static_cast<long>(width) - textWidth) / 2;
  }
  if (!inRange(left) || !inRange(baseline)) return;
  XGCValues values;
  values.foreground = colourPixel(c, colour);
  values.background = w->core.background_pixel;
  values.line_width = 1;
  values.font = c.font->fid;
  values.graphics_exposures = False;
  // A GC made for this call alone keeps the font and background out of the per-style GCs, whose
  // state CanvasGetGC tracks.
  GC gc =
      XCreateGC(display, c.pixmap,
                GCForeground | GCBackground | GCLineWidth | GCFont | GCGraphicsExposures, &values);
  XDrawString(display, c.pixmap, gc, static_cast<int>(left), static_cast<int>(baseline), text,
              length);
  XFreeGC(display, gc);
}

// Only the pointer is kept, so the font must stay loaded as long as text may be drawn with it.
// Text already in the pixmap does not change.
void CanvasSetFont(Widget w, XFontStruct *font) {
  if (w && font) canvas(w)->canvas.font = font;
}

// A plain flag, not a counter: one CanvasEndTracking ends tracking however many times it was
// begun.
void CanvasBeginTracking(Widget w) { canvas(w)->canvas.tracking = 1; }

void CanvasEndTracking(Widget w) { canvas(w)->canvas.tracking = 0; }

int CanvasWidth(Widget w) { return w->core.width; }

int CanvasHeight(Widget w) { return w->core.height; }

// Waits for a reply from the server, so it is costly in a tight loop. Either result pointer may be
// null.
void CanvasQueryPointer(Widget w, int *x, int *y) {
  int px = 0, py = 0;
  if (XtIsRealized(w)) {
    Window root, child;
    int rootX, rootY;
    unsigned int buttons;
    XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rootX, &rootY, &px, &py, &buttons);
  }
  if (x) *x = px;
  if (y) *y = py;
}

// The flush makes the new shape appear at once, even if the program now works for a while without
// returning to the event loop. A cursor of None shows the parent window's pointer shape.
void CanvasNormalCursor(Widget w) {
  if (!XtIsRealized(w)) return;
  XDefineCursor(XtDisplay(w), XtWindow(w), canvas(w)->canvas.cursor);
  XFlush(XtDisplay(w));
}

void CanvasMoveCursor(Widget w) {
  if (!XtIsRealized(w)) return;
  XDefineCursor(XtDisplay(w), XtWindow(w), canvas(w)->canvas.moveCursor);
  XFlush(XtDisplay(w));
}

void CanvasScroll(Widget w, int dx, int dy) {
  // A move by the whole size or more leaves nothing of the old picture.
  if (dx <= -w->core.width || dx >= w->core.width || dy <= -w->core.height || dy >= w->core.height)
    return;
  Drawable target;
  GC gc = CanvasGetGC(w, 0, 0, 1.0, &target);
  if (!gc) return;
  // The source origin is the negated move: with dx = 10 the pixel at column 0 lands in column 10,
  // and columns 0 to 9 are the strip to repaint. The window changes only at the next
  // CanvasRefresh.
  XCopyArea(XtDisplay(w), target, target, gc, -dx, -dy, w->core.width, w->core.height, 0, 0);
}

// This overwrites any style 5 feedback on the window. A tool must then treat its feedback as gone:
// drawing it once more shows it again instead of removing it.
void CanvasRefresh(Widget w) {
  Drawable pixmap;
  GC gc = CanvasGetGC(w, 0, 0, 1.0, &pixmap);
  if (!gc) return;
  XCopyArea(XtDisplay(w), pixmap, XtWindow(w), gc, 0, 0, w->core.width, w->core.height, 0, 0);
}
