// Canvas: the editor's drawing widget, an Xt widget (superclass Core) that
// keeps the whole picture in an off-screen pixmap of its own size.  Drawing
// goes into the pixmap; the window shows it only through CanvasRefresh (also
// run on exposure and by the "redraw" action).  Tool feedback (draw style 5)
// is the one exception: it is drawn onto the window with exclusive-or, so
// that drawing it twice removes it.
//
// Draw styles: 0 thin, 1 thick, 2 dashed, 3 selection highlight, 4 erase,
// 5 feedback, 6 page-break stroke.  Colour indices 0 to 5 pick foreground,
// color_1 ... color_4 and color_ws; styles 4 to 6 ignore the colour.  Styles
// outside 0 to 6 draw as style 0 and colours outside 0 to 5 as colour 0.
//
// Every drawing function does nothing before the widget is realized.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

extern WidgetClass canvasWidgetClass;
typedef struct _CanvasClassRec *CanvasWidgetClass;
typedef struct _CanvasRec *CanvasWidget;

// Resource names and classes beyond those of Core.
#define XtNpageBreakPixel ((String) "pageBreakPixel")
#define XtCPageBreakPixel ((String) "PageBreakPixel")
#define XtNnullPageBreakPixel ((String) "nullPageBreakPixel")
#define XtCNullPageBreakPixel ((String) "NullPageBreakPixel")
#define XtNcolor_1 ((String) "color_1")
#define XtCColor_1 ((String) "Color_1")
#define XtNcolor_2 ((String) "color_2")
#define XtCColor_2 ((String) "Color_2")
#define XtNcolor_3 ((String) "color_3")
#define XtCColor_3 ((String) "Color_3")
#define XtNcolor_4 ((String) "color_4")
#define XtCColor_4 ((String) "Color_4")
#define XtNcolor_ws ((String) "color_ws")
#define XtCColor_ws ((String) "Color_ws")
#define XtNexposeProc ((String) "exposeProc")
#define XtNclickProc ((String) "clickProc")
#define XtNresizeProc ((String) "resizeProc")
#define XtNmoveProc ((String) "moveProc")
#define XtNafterSetOffsetProc ((String) "afterSetOffsetProc")
#ifndef XtNcursor
#define XtNcursor "cursor"  // as the Athena headers define it
#endif
#define XtNmoveCursor ((String) "moveCursor")

// Call data of clickProc: the button event and 0 for a press, 1 for a
// release.  Valid only during the call.
struct CanvasClickData {
  XEvent *event;
  int release;
};

// Call data of moveProc: the motion event's position and time.
struct CanvasMoveData {
  int x;
  int y;
  Time time;
};

// Call data of resizeProc: the new size and the size of the pixmap before.
struct CanvasResizeData {
  int width;
  int height;
  int oldWidth;
  int oldHeight;
};

// The graphics context of the style for the colour at the scale, changed in
// place (one per style, owned by the widget), and the drawable it is meant
// for: the window for style 5, otherwise the pixmap.  Null (and None) before
// the widget is realized.
GC CanvasGetGC(Widget w, int style, int colour, double scale, Drawable *drawable);

// Outlines and lines; coordinates are window pixels.
void CanvasDrawRect(Widget w, int style, int colour, int x, int y, int width, int height,
                    double scale);
// A box with semicircular ends of radius height / 2.
void CanvasDrawOval(Widget w, int style, int colour, int x, int y, int width, int height,
                    double scale);
void CanvasDrawLine(Widget w, int style, int colour, int x1, int y1, int x2, int y2, double scale);
// count lines of one style and colour, four ends (x1, y1, x2, y2) each: the
// pixels of as many CanvasDrawLine calls, in one request.
void CanvasDrawLines(Widget w, int style, int colour, const int *ends, int count, double scale);
void CanvasDrawCircle(Widget w, int style, int colour, int x, int y, int r, double scale);
// Filled shapes, drawn at scale 1; the erase forms use colour 0 of the style
// (the editor passes style 4, the background).
void CanvasFillCircle(Widget w, int style, int colour, int x, int y, int r);
void CanvasEraseCircle(Widget w, int style, int x, int y, int r);
void CanvasFillRect(Widget w, int style, int x, int y, int width, int height);
// One line of text in the widget's font.  With width above 9999 its top left
// corner is (x, y); otherwise y is the vertical centre of the line and the
// text is centred in [x, x + width], or starts at x when it is wider.  height
// is not used; nothing is clipped.  A null text draws nothing.
void CanvasDrawText(Widget w, int colour, int x, int y, int width, int height, const char *text);
// Replaces the font of CanvasDrawText (not owned); null keeps the old one.
void CanvasSetFont(Widget w, XFontStruct *font);

// moveProc is called for pointer motion only between these two calls.
void CanvasBeginTracking(Widget w);
void CanvasEndTracking(Widget w);

int CanvasWidth(Widget w);
int CanvasHeight(Widget w);
// The pointer's position relative to the widget's window (0, 0 before
// realization).
void CanvasQueryPointer(Widget w, int *x, int *y);
// Shows the cursor, or the moveCursor, as the window's pointer shape.
void CanvasNormalCursor(Widget w);
void CanvasMoveCursor(Widget w);
// Moves the picture in the pixmap by (dx, dy); the uncovered strips keep
// their old pixels until they are repainted.
void CanvasScroll(Widget w, int dx, int dy);
// Copies the whole pixmap to the window.
void CanvasRefresh(Widget w);
