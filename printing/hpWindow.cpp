#include "printing/hpWindow.h"

#include "diagram/DiagramHelpers.h"
#include "printing/PrintFormat.h"

namespace {

// Every integer of the output is computed in floating point and truncated.
int T(double value) { return truncToInt(value); }

// The character width and height in centimetres at a scale factor of 1.
constexpr double kCharWidth = 0.1425;
constexpr double kCharHeight = 0.285;

}  // namespace

hpWindow::hpWindow(bool verbose, bool useColour, const char *outputPath, int firstPage,
                   int lastPage, int normalPen, int color1Pen, int color2Pen, int color3Pen,
                   int color4Pen, int thickWidth, int thinWidth)
    : filePrinter(verbose, useColour, outputPath, firstPage, lastPage, false),
      normalPen_(normalPen),
      color1Pen_(color1Pen),
      color2Pen_(color2Pen),
      color3Pen_(color3Pen),
      color4Pen_(color4Pen),
      thickWidth_(thickWidth),
      thinWidth_(thinWidth) {}

// A 12 point font gives 1.2; without a source the scale is 1.
double hpWindow::scaleFactor() { return source() ? source()->fontSize() / 10 : 1.0; }

bool hpWindow::landscape() { return source() && source()->landscapeMode(); }

// 14 plotter units per point rather than the plotter's own 1016 / 72: the
// plots have always been drawn at this size.
double hpWindow::lengthToPlotter(double length) { return 14 * scaleFactor() * length; }

void hpWindow::toPlotter(double x, double y, double &px, double &py) {
  // Every position of the page asks for its rectangle: once rather than
  // once for each side.
  double pageLeft, pageTop, pageWide, pageHigh;
  currentPageRect(pageLeft, pageTop, pageWide, pageHigh);
  if (landscape()) {
    px = lengthToPlotter(y - pageTop);
    py = lengthToPlotter(x - pageLeft);
  } else {
    px = lengthToPlotter(x - pageLeft);
    py = lengthToPlotter(pageTop + pageHigh - y);
  }
}

// The signs are chosen so that in both orientations the corner opposite (px, py) is (px + sw, py -
// sh). A 10 by 5 box at scale 1 gives (140, 70) in portrait and (70, -140) in landscape.
void hpWindow::sizeToPlotter(double w, double h, double &sw, double &sh) {
  if (landscape()) {
    sw = lengthToPlotter(h);
    sh = -lengthToPlotter(w);
  } else {
    sw = lengthToPlotter(w);
    sh = lengthToPlotter(h);
  }
}

void hpWindow::appendPen(int style, int colour) {
  int pen = normalPen_;
  if (useColour()) {
    switch (colour) {
      case 1:
        pen = color1Pen_;
        break;
      case 2:
        pen = color2Pen_;
        break;
      case 3:
        pen = color3Pen_;
        break;
      case 4:
        pen = color4Pen_;
        break;
      default:
        break;
    }
  }
  switch (style) {
    case 0:
      line_.text("PUSP").integer(pen).text(";LTPW").integer(thinWidth_).character(';');
      break;
    case 1:
      line_.text("PUSP").integer(pen).text(";LTPW").integer(thickWidth_).character(';');
      break;
    case 2:
      line_.text("PUSP").integer(pen).text(";LT3,6,1;PW").integer(thinWidth_).character(';');
      break;
    default:
      line_.writeTo(outputStream());
      fatalError("Unknown drawstyle passed in");
  }
}

void hpWindow::appendCommand(const char *command, int a, int b) {
  line_.text(command).integer(a).character(',').integer(b).character(';');
}

void hpWindow::setPen(int style, int colour) {
  appendPen(style, colour);
  line_.writeTo(outputStream());
}

void hpWindow::drawRect(int style, int colour, double x, double y, double w, double h) {
  markDrawn();
  double px, py, sw, sh;
  toPlotter(x, y, px, py);
  sizeToPlotter(w, h, sw, sh);
  appendPen(style, colour);
  appendCommand("PUPA", T(px), T(py));
  line_.text("PDPR").integer(T(sw)).text(",0,0,").integer(T(-sh)).character(',');
  line_.integer(T(-sw)).text(",0,0,").integer(T(sh)).character(';');
  line_.writeTo(outputStream());
}

void hpWindow::drawOval(int style, int colour, double x, double y, double w, double h) {
  markDrawn();
  appendPen(style, colour);
  double px, py, sw, sh;
  toPlotter(x, y, px, py);
  sizeToPlotter(w, h, sw, sh);
  if (landscape()) {
    appendCommand("PUPA", T(px), T(py + sw / 2));
    appendCommand("PDPR", 0, T(-sh - sw));
    line_.text("AR").integer(T(sw / 2)).text(",0,-180;");
    appendCommand("PR", 0, T(sw + sh));
    line_.text("AR").integer(T(-sw / 2)).text(",0,-180;");
  } else {
    appendCommand("PUPA", T(px + sh / 2), T(py));
    appendCommand("PDPR", T(sw - sh), 0);
    line_.text("AR0,").integer(T(-sh / 2)).text(",-180;");
    appendCommand("PR", T(sh - sw), 0);
    line_.text("AR0,").integer(T(sh / 2)).text(",-180;");
  }
  line_.writeTo(outputStream());
}

void hpWindow::drawLine(int style, int colour, double x1, double y1, double x2, double y2) {
  markDrawn();
  appendPen(style, colour);
  double px, py;
  toPlotter(x1, y1, px, py);
  appendCommand("PUPA", T(px), T(py));
  toPlotter(x2, y2, px, py);
  appendCommand("PD", T(px), T(py));
  line_.writeTo(outputStream());
}

void hpWindow::drawCircle(int style, int colour, double x, double y, double radius) {
  markDrawn();
  appendPen(style, colour);
  double px, py;
  toPlotter(x, y, px, py);
  appendCommand("PUPA", T(px), T(py));
  line_.text("PDCI").integer(T(lengthToPlotter(radius))).character(';');
  line_.writeTo(outputStream());
}

void hpWindow::writeLabel(const char *text) {
  line_.text("PDLB");
  // The terminator inside the text would end the label early and run the
  // rest of the text as commands, so it is left out.
  for (const char *p = text; p && *p; ++p) {
    if (*p != 3) line_.character(*p);
  }
  line_.character(3).character(';');
  line_.writeTo(outputStream());
}

void hpWindow::drawTextInBox(int colour, double x, double y, double w, double h, const char *text) {
  markDrawn();
  appendPen(0, colour);
  line_.text("LO5;");
  double px, py, sw, sh;
  toPlotter(x, y, px, py);
  sizeToPlotter(w, h, sw, sh);
  // The label is centred on the box's horizontal centre on the text line.
  if (landscape()) {
    appendCommand("PUPA", T(px), T(py - sh / 2));
  } else {
    appendCommand("PUPA", T(px + sw / 2), T(py));
  }
  writeLabel(text);
}

void hpWindow::drawTextAt(int colour, double x, double y, const char *text) {
  markDrawn();
  appendPen(0, colour);
  line_.text("LO13;");
  double px, py;
  toPlotter(x, y, px, py);
  appendCommand("PUPA", T(px), T(py));
  writeLabel(text);
}

void hpWindow::beginDocument() {
  double s = scaleFactor();
  printC(outputStream(), "\033%%-1B;BP;IN;");
  printC(outputStream(), "SI%f,%f", kCharWidth * s, kCharHeight * s);
}

// Renderers such as hp2xx start every plot with their default character
// size, so each page sets it again; without that the labels of the second
// and later pages are drawn several times too large.
void hpWindow::writeCharacterSize() {
  double s = scaleFactor();
  printC(outputStream(), "SI%f,%f;", kCharWidth * s, kCharHeight * s);
}

void hpWindow::beginPage(int, int, int) {
  double px = pageX();
  double py = pageY();
  double pw = pageWidth();
  double ph = pageHeight();
  int plotWidth = T(lengthToPlotter(pw));
  int plotHeight = T(lengthToPlotter(ph));
  if (landscape()) {
    printC(outputStream(), "PS%d,%d;", plotHeight, plotWidth);
    fputs("DI0,1RO90;", outputStream());
  } else {
    printC(outputStream(), "PS%d,%d;", plotWidth, plotHeight);
    fputs("IW;", outputStream());
  }
  writeCharacterSize();
  drawRect(0, 0, px, py, pw, ph);
  double cx, cy, sx, sy;
  toPlotter(px, py, cx, cy);
  sizeToPlotter(pw, ph, sx, sy);
  printC(outputStream(), "IW%d,%d,%d,%d;", T(cx), T(cy), T(cx + sx), T(cy - sy));
}

void hpWindow::endPage() { fputs("PG;", outputStream()); }
