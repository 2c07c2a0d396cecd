// The Canvas widget's class and instance records, for code that subclasses
// it or looks inside (its tests).  Everyone else uses editor/Canvas.h.
#pragma once

#include <X11/IntrinsicP.h>  // and with it CoreP.h

#include "editor/Canvas.h"

struct CanvasClassPart {
  int unused;
};

struct _CanvasClassRec {
  CoreClassPart core_class;
  CanvasClassPart canvas_class;
};

extern _CanvasClassRec canvasClassRec;

// The settings a style's graphics context holds.
struct CanvasGCState {
  unsigned long foreground;
  int function;
  int lineWidth;
  int lineStyle;
};

struct CanvasPart {
  XFontStruct *font;
  Pixel foreground;
  Pixel pageBreakPixel;
  Pixel nullPageBreakPixel;
  Pixel color_1;
  Pixel color_2;
  Pixel color_3;
  Pixel color_4;
  Pixel color_ws;
  Cursor cursor;
  Cursor moveCursor;
  XtCallbackList exposeProc;
  XtCallbackList clickProc;
  XtCallbackList resizeProc;
  XtCallbackList moveProc;
  XtCallbackList afterSetOffsetProc;
  int tracking;
  GC thinGC;       // style 0
  GC feedbackGC;   // style 5
  GC thickGC;      // style 1
  GC dashedGC;     // style 2
  GC highlightGC;  // style 3
  GC eraseGC;      // style 4
  GC pageBreakGC;  // style 6
  Pixmap pixmap;
  int pixmapWidth;
  int pixmapHeight;
  // What each style's context holds (valid once it is made), and the
  // dashes of dashedGC (0 before the first): a context is changed only when
  // a drawing needs other settings.
  CanvasGCState gcState[7];
  int dashLength;
};

struct _CanvasRec {
  CorePart core;
  CanvasPart canvas;
};
