// hpWindow writes the pages of a diagram as HP-GL/2: one unbroken stream of
// commands without line breaks, one plot per page with its plot size,
// orientation, a frame and a clipping window, then every line, box, circle
// and label of the page and a page advance.  Colours map to pen numbers and
// draw styles to line types and pen widths.
#pragma once

#include "printing/PrintFormat.h"
#include "printing/filePrinter.h"

class hpWindow : public filePrinter {
 public:
  // Pages 1-based as for printerWindow; hidePrimitives is off.  Colour 0,
  // colours beyond 4 and every colour without colour output use normalPen.
  hpWindow(bool verbose, bool useColour, const char *outputPath, int firstPage, int lastPage,
           int normalPen, int color1Pen, int color2Pen, int color3Pen, int color4Pen,
           int thickWidth, int thinWidth);

  // Every drawing operation but the three erasing and filling ones, which
  // write nothing, marks the page drawn.  A style other than 0 (thin), 1
  // (thick) and 2 (dashed) ends the process with "Unknown drawstyle passed
  // in".
  void drawRect(int style, int colour, double x, double y, double w, double h) override;
  void drawOval(int style, int colour, double x, double y, double w, double h) override;
  void drawLine(int style, int colour, double x1, double y1, double x2, double y2) override;
  void drawCircle(int style, int colour, double x, double y, double radius) override;
  void fillCircle(int, int, double, double, double) override {}
  void eraseCircle(double, double, double) override {}
  void eraseRect(double, double, double, double) override {}
  void drawTextInBox(int colour, double x, double y, double w, double h, const char *text) override;
  void drawTextAt(int colour, double x, double y, const char *text) override;

  // Enter HP-GL/2, begin the plot, initialise and set the character size.
  void beginDocument() override;
  // Plot size and orientation, the character size again, the page frame and
  // the clipping window.
  void beginPage(int page, int column, int row) override;
  // Advances the page.
  void endPage() override;

  // Writes the pen, line type and width for one primitive.
  void setPen(int style, int colour);

  // Points per device unit: the document's font size / 10.
  double scaleFactor();
  // Device units to plotter units: 14 per point.
  double lengthToPlotter(double length);
  // A device position to plotter units, y upwards (landscape: exchanged).
  void toPlotter(double x, double y, double &px, double &py);
  // A device size to plotter units (landscape: exchanged, width negated).
  void sizeToPlotter(double w, double h, double &sw, double &sh);

  int normalPen() const { return normalPen_; }
  int thickWidth() const { return thickWidth_; }
  int thinWidth() const { return thinWidth_; }

 private:
  bool landscape();
  // The character size of beginDocument as a command of its own.
  void writeCharacterSize();
  // A label of the text with every terminator byte (3) left out.
  void writeLabel(const char *text);
  // The pen commands of setPen, ahead of the primitive in line_.
  void appendPen(int style, int colour);
  // "<command><a>,<b>;" in line_.
  void appendCommand(const char *command, int a, int b);

  // Each primitive is one write of this; it only keeps its capacity
  // between primitives.
  OutputText line_;

  int normalPen_;
  int color1Pen_;
  int color2Pen_;
  int color3Pen_;
  int color4Pen_;
  int thickWidth_;
  int thinWidth_;
};
