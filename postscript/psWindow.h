// psWindow writes the pages of a diagram as PostScript language level 1 with
// the document structuring comments of version 3.0.  The document carries its
// own prolog of drawing procedures; each page lays itself out (margins, frame,
// label, clipping, landscape rotation), scales diagram units to points and
// draws one procedure call per primitive, with y negated.
#pragma once

#include <initializer_list>
#include <string>

#include "printing/PrintFormat.h"
#include "printing/filePrinter.h"

class psWindow : public filePrinter {
 public:
  psWindow(bool verbose, bool useColour, const char *outputPath, int firstPage, int lastPage,
           bool hidePrimitives);

  // A style other than 0 (normal), 1 (fat) and 2 (dashed) ends the process
  // with "Unknown drawstyle passed in".  The erasures write nothing until the
  // first drawing of the page, so a page starts on clean paper.
  void drawRect(int style, int colour, double x, double y, double w, double h) override;
  void drawOval(int style, int colour, double x, double y, double w, double h) override;
  void drawLine(int style, int colour, double x1, double y1, double x2, double y2) override;
  void drawCircle(int style, int colour, double x, double y, double radius) override;
  void fillCircle(int, int, double, double, double) override {}
  void eraseCircle(double x, double y, double radius) override;
  void eraseRect(double x, double y, double w, double h) override;
  void drawTextInBox(int colour, double x, double y, double w, double h, const char *text) override;
  void drawTextAt(int colour, double x, double y, const char *text) override;

  // Header comments, prolog with the document's scale, page size and
  // orientation, and the font setup.
  void beginDocument() override;
  void beginPage(int page, int column, int row) override;
  void endPage() override;
  void endDocument() override;
  // Has no caller.
  virtual void reserved57() {}

  // Writes the colour (when colour output is on) and line style of one
  // primitive.
  void setStyle(int style, int colour);

 private:
  // The colour and style of setStyle, ahead of the primitive in line_.
  void appendStyle(int style, int colour);
  // Numbers as "%f %f ..." in line_, one space between them.
  void appendNumbers(std::initializer_list<double> numbers);

  // Each primitive is one write of this; it only keeps its capacity
  // between primitives.
  OutputText line_;
};

// The text with a backslash before every "(", ")" and backslash and every
// byte outside printable ASCII as a backslash and three octal digits, ready
// to go between the parentheses of a PostScript string.
std::string psEscape(const char *text);

// What puts the font's name on the stack: "/Name" when the name is one
// PostScript name token of printable characters (or empty), else the name as
// an escaped string converted by cvn, so that it stays one name.
std::string psFontSelector(const std::string &fontName);

// The document's drawing procedures, one line after another.
extern const char *const kPsProlog[];
