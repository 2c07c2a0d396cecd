/*
 * Turns drawing calls into PostScript text, one procedure call per primitive, against a prolog
 * that every document carries with it. beginDocument writes the header, the prolog, the page
 * variables that the prolog reads, and the font; beginPage and endPage then bracket the primitives
 * of one page with save and restore, and endDocument closes the file. The draw methods build a
 * command in line_ and send it in one write, which leaves line_ empty for the next. Diagram y
 * grows downward and PostScript y upward, so y and box heights are negated on the way out.
 */
#include "postscript/psWindow.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/VellEnvironment.h"
#include "diagram/DiagramHelpers.h"
#include "printing/PrintFormat.h"

// Written out line by line, "%" lines included, up to the closing null, which must stay last. The
// procedures look up margin, thescale, pagex, pagey and landscapemode only when layoutpage runs,
// so beginDocument can define them after this text. Each procedure must take exactly its own
// operands off the stack, because the save object of beginPage lies beneath them until endPage.
// Heights arrive negative: roundbox with w 100 and h -20 gets H 20, straight edges of 80 and ends
// of radius 10.
const char *const kPsProlog[] = {
    "% Drawing procedures of the EXPRESS-G pages.  Every procedure that draws",
    "% keeps the graphics state around its drawing; the style and colour",
    "% procedures set the state for the primitives that follow.",
    "",
    "% x y w h: a closed path from (x, y) by (0, h), (w, 0) and (0, -h).",
    "/rect {",
    "  4 -2 roll newpath moveto",
    "  dup 0 exch rlineto",
    "  exch dup 0 rlineto",
    "  pop neg 0 exch rlineto",
    "  closepath",
    "} bind def",
    "",
    "% x y w h: an oblong with semicircular ends; (x, y) is its top left corner",
    "% and h its negated height.",
    "/roundbox {",
    "  gsave 4 dict begin",
    "  neg /H exch def /w exch def /y exch def /x exch def",
    "  newpath x H 2 div add y moveto",
    "  w H sub 0 rlineto",
    "  x w add H 2 div sub y H 2 div sub H 2 div 90 -90 arcn",
    "  H w sub 0 rlineto",
    "  x H 2 div add y H 2 div sub H 2 div -90 90 arcn",
    "  closepath stroke",
    "  end grestore",
    "} bind def",
    "",
    "% char -> xmin ymin xmax ymax of the character's outline in the current font.",
    "/charbbox {",
    "  gsave",
    "  1 string dup 0 4 -1 roll put",
    "  newpath 0 0 moveto true charpath flattenpath pathbbox",
    "  grestore",
    "} bind def",
    "",
    "% string -> xmin ymin xmax ymax: the advance width and the lowest bottom and",
    "% highest top of the characters (0 counts as not yet set).",
    "/stringbbox {",
    "  5 dict begin",
    "  /ymin 0 def /ymax 0 def",
    "  dup stringwidth pop /xmax exch def",
    "  {",
    "    charbbox /top exch def pop /bottom exch def pop",
    "    ymax 0 eq top ymax gt or { /ymax top def } if",
    "    ymin 0 eq bottom ymin lt or { /ymin bottom def } if",
    "  } forall",
    "  0 ymin xmax ymax",
    "  end",
    "} bind def",
    "",
    "/rectstroke { gsave rect stroke grestore } bind def",
    "/rectfill { gsave rect fill grestore } bind def",
    "/cleararea { gsave 1 setgray rect fill grestore } bind def",
    "/circle { gsave newpath 0 360 arc stroke grestore } bind def",
    "/clearcircle { gsave 1 setgray newpath 0 360 arc closepath fill grestore } bind def",
    "/line { gsave newpath 4 2 roll moveto lineto stroke grestore } bind def",
    "",
    "% x y w h text: the text clipped to the box, centred in it where it fits,",
    "% else from the box's top or left edge.",
    "/bounded-text {",
    "  gsave 12 dict begin",
    "  /s exch def /h exch def /w exch def /y exch def /x exch def",
    "  x y w h rect clip newpath",
    "  s stringbbox /ury exch def /urx exch def /lly exch def /llx exch def",
    "  /H h neg def",
    "  ury lly sub H gt",
    "    { y ury sub }",
    "    { y H 2 div sub ury lly add 2 div sub } ifelse /ty exch def",
    "  urx llx sub w gt",
    "    { x }",
    "    { x w urx llx sub sub 2 div add } ifelse /tx exch def",
    "  tx ty moveto s show",
    "  end grestore",
    "} bind def",
    "",
    "% x y text: the text from x, its baseline 1.7 ascents below y.",
    "/text {",
    "  gsave 4 dict begin",
    "  /s exch def /y exch def /x exch def",
    "  s stringbbox 4 1 roll pop pop pop /a exch def",
    "  x y a 1.7 mul sub moveto s show",
    "  end grestore",
    "} bind def",
    "",
    "/normal { [] 0 setdash 1 setlinewidth } bind def",
    "/dashed { [5 5] 0 setdash 1 setlinewidth } bind def",
    "/fat { [] 0 setdash 3 setlinewidth } bind def",
    "",
    "/colornormal { 0.0 0.0 0.0 setrgbcolor } bind def",
    "/color1 { 0.0 0.0 0.94 setrgbcolor } bind def",
    "/color2 { 0.0 0.94 0.0 setrgbcolor } bind def",
    "/color3 { 0.94 0.0 0.0 setrgbcolor } bind def",
    "/color4 { 0.5 0.5 0.5 setrgbcolor } bind def",
    "",
    "% label: rotates a landscape page, shows the label below the page area,",
    "% frames and clips the area and puts the origin at its top left corner.",
    "/layoutpage {",
    "  landscapemode {",
    "    270 rotate",
    "    pagex thescale mul 2 72 mul margin mul add neg 0 translate",
    "  } if",
    "  gsave 0.5 72 mul 0.325 72 mul moveto show grestore",
    "  margin 72 mul 4 sub margin 72 mul 4 sub",
    "  pagex thescale mul 8 add pagey thescale mul 8 add rectstroke",
    "  margin 72 mul margin 72 mul pagex thescale mul pagey thescale mul rect clip",
    "  newpath",
    "  0.5 72 mul 0.5 72 mul translate",
    "  0 pagey thescale mul translate",
    "} bind def",
    nullptr,
};

namespace {

// ctime's form, "Sat Dec 19 04:57:13 2026\n", with English names whatever the
// locale; a clock that cannot be read gives only the newline.
std::string creationDate() {
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = vellNow();
  struct tm local;
  // The weekday and month are checked because they index the name tables below.
  if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local) || local.tm_wday < 0 ||
      local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) {
    return "\n";
  }
  char buffer[64];
  // The day is padded to three columns, so the 5th gives "Dec  5". The newline belongs to the
  // result, since beginDocument adds none after the date.
  snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[local.tm_wday],
           months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           local.tm_year + 1900);
  return buffer;
}

}  // namespace

namespace {

// A backslash and three octal digits for the byte.
void appendOctal(std::string &text, unsigned char c) {
  // Three digits are written even for small values, so a digit that follows in the text can't be
  // read as part of the escape. Byte 233 gives 3, 5 and 1, that is "\351"; the first digit can't
  // exceed 3.
  text += '\\';
  text += static_cast<char>('0' + (c >> 6));
  text += static_cast<char>('0' + ((c >> 3) & 7));
  text += static_cast<char>('0' + (c & 7));
}

bool printable(unsigned char c) { return c >= 32 && c <= 126; }

// The text with every byte outside printable ASCII in octal, for comments,
// which must stay as clean as the rest of the document.
std::string cleanComment(const std::string &text) {
  // A line break in the text becomes "\012", so it can't end the comment and let the rest be read
  // as PostScript. A backslash is copied as it is: a comment is never decoded, so nothing needs to
  // be told apart.
  std::string clean;
  for (unsigned char c : text) {
    if (printable(c)) {
      clean += static_cast<char>(c);
    } else {
      appendOctal(clean, c);
    }
  }
  return clean;
}

}  // namespace

std::string psEscape(const char *text) {
  std::string escaped;
  if (!text) return escaped;
  for (const char *p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // The document promises clean 7-bit text: other bytes go as octal.
    if (!printable(c)) {
      appendOctal(escaped, c);
      // The octal form replaces the byte, which must not be copied a second time below.
      continue;
    }
    // An unpaired parenthesis would end the string early or leave it open, and a lone backslash
    // would alter the character after it. "a(b" becomes "a\(b".
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += *p;
  }
  return escaped;
}

std::string psFontSelector(const std::string &fontName) {
  bool plain = true;
  for (unsigned char c : fontName) {
    if (c == ' ' || !printable(c) || std::strchr("()<>[]{}/%", c)) plain = false;
  }
  // Any other name would end the name token early and let the rest of it run
  // as PostScript; as a string turned into a name it stays one name.
  if (plain) return "/" + fontName;
  // "Courier New" becomes "(Courier New) cvn", where "/Courier New" would be read as the name
  // Courier followed by a command New.
  return "(" + psEscape(fontName.c_str()) + ") cvn";
}

psWindow::psWindow(bool verbose, bool useColour, const char *outputPath, int firstPage,
                   int lastPage, bool hidePrimitives)
    : filePrinter(verbose, useColour, outputPath, firstPage, lastPage, hidePrimitives) {}

// Appends to line_ without sending it, so the words share one write with the primitive that
// follows. Both words change the graphics state outside the gsave of the drawing procedures and
// stay in force until replaced or until the page's restore.
void psWindow::appendStyle(int style, int colour) {
  if (useColour()) {
    static const char *const colours[] = {"colornormal ", "color1 ", "color2 ", "color3 ",
                                          "color4 "};
    // A colour outside 0 to 4 adds no word, and the primitive keeps the colour last set on the
    // page.
    if (colour >= 0 && colour <= 4) line_.text(colours[colour]);
  }
  static const char *const styles[] = {"normal  ", "fat  ", "dashed  "};
  if (style < 0 || style > 2) {
    // Sends what line_ holds, perhaps a colour word, before the process ends. The check has to
    // come before the table lookup below, which has entries for 0 to 2 only.
    line_.writeTo(outputStream());
    fatalError("Unknown drawstyle passed in");
  }
  line_.text(styles[style]);
}

// Puts no space before the first number or after the last: the style words end in spaces and the
// callers' procedure names begin with one.
void psWindow::appendNumbers(std::initializer_list<double> numbers) {
  bool first = true;
  for (double number : numbers) {
    if (!first) line_.character(' ');
    line_.fixed(number);
    first = false;
  }
}

void psWindow::setStyle(int style, int colour) {
  appendStyle(style, colour);
  line_.writeTo(outputStream());
}

void psWindow::drawRect(int style, int colour, double x, double y, double w, double h) {
  markDrawn();
  appendStyle(style, colour);
  appendNumbers({x, -y, w, -h});
  line_.text(" rectstroke\n").writeTo(outputStream());
}

// roundbox negates the height again to get a positive H, so it must be passed negative here like
// that of drawRect.
void psWindow::drawOval(int style, int colour, double x, double y, double w, double h) {
  markDrawn();
  appendStyle(style, colour);
  appendNumbers({x, -y, w, -h});
  line_.text(" roundbox\n").writeTo(outputStream());
}

void psWindow::drawLine(int style, int colour, double x1, double y1, double x2, double y2) {
  markDrawn();
  appendStyle(style, colour);
  appendNumbers({x1, -y1, x2, -y2});
  line_.text(" line\n").writeTo(outputStream());
}

// The radius is a length, not a position, and keeps its sign.
void psWindow::drawCircle(int style, int colour, double x, double y, double radius) {
  markDrawn();
  appendStyle(style, colour);
  appendNumbers({x, -y, radius});
  line_.text(" circle\n").writeTo(outputStream());
}

// Erasing paints white over what is there, so it must come before whatever is to show on top. No
// style is written, as clearcircle sets its own grey inside a gsave, and the erasure doesn't count
// as a drawing.
void psWindow::eraseCircle(double x, double y, double radius) {
  if (drawnOnPage() != 1) return;
  appendNumbers({x, -y, radius});
  line_.text(" clearcircle \n").writeTo(outputStream());
}

void psWindow::eraseRect(double x, double y, double w, double h) {
  if (drawnOnPage() != 1) return;
  appendNumbers({x, -y, w, -h});
  line_.text(" cleararea\n").writeTo(outputStream());
}

// With y 100 and h 20 the box starts at -90 and ends at -110, centred on -100. bounded-text clips
// to that box, so text that is too long is cut rather than run over its neighbours.
void psWindow::drawTextInBox(int colour, double x, double y, double w, double h, const char *text) {
  markDrawn();
  appendStyle(0, colour);
  // y is the centre of the text line: the procedure gets a box of the box's
  // size centred on the line.
  appendNumbers({x, -(y - h / 2), w, -h});
  line_.text(" (").text(psEscape(text)).text(") bounded-text\n").writeTo(outputStream());
}

// Here y lies above the text: with a highest character top of 7 and y 50, the baseline falls at
// -50 - 11.9 = -61.9. Nothing is clipped to a box.
void psWindow::drawTextAt(int colour, double x, double y, const char *text) {
  markDrawn();
  appendStyle(0, colour);
  appendNumbers({x, -y});
  line_.text(" (").text(psEscape(text)).text(") text\n").writeTo(outputStream());
}

// Works without a page source too: the scale is then 1, the page size 0, the orientation portrait
// and the font name empty. All five page variables are still defined, because layoutpage fails on
// an unknown name.
void psWindow::beginDocument() {
  FILE *out = outputStream();
  PageSource *doc = source();
  fputs("%!PS-Adobe-3.0\n", out);
  fputs("%%Creator: Halvorn Inc. EXPRESS-G to PostScript Converter\n", out);
  fputs("%%CreationDate: ", out);
  fputs(creationDate().c_str(), out);
  fputs("%%DocumentData: Clean7Bit\n", out);
  fputs("%%LanguageLevel: 1\n", out);
  // Landscape pages are turned by the prolog, not by the reader.
  fputs("%%Orientation: Portrait\n", out);
  printC(out, "%%%%Pages: %d\n", lastPage() - firstPage());
  printC(out, "%%%%Title: EXPRESS-G file: %s\n", cleanComment(designStem()).c_str());
  fputs("%%EndComments\n\n\n", out);
  fputs("%%BeginProlog\n", out);
  for (const char *const *line = kPsProlog; *line; ++line) {
    fputs(*line, out);
    fputc('\n', out);
  }
  // In inches. layoutpage also has 0.5 written out where it places the label and the origin, so a
  // new margin has to be changed there as well.
  printC(out, "/margin %f def\n", 0.5);
  // The setup selects the font at size 10 and each page is scaled by this factor, so a 12 point
  // document gets 1.2 and its text comes out at 12 points.
  printC(out, "/thescale %f def\n", doc ? doc->fontSize() / 10 : 1.0);
  printC(out, "/pagex %f def\n", doc ? doc->pageWidth() : 0.0);
  printC(out, "/pagey %f def\n", doc ? doc->pageHeight() : 0.0);
  fputs(doc && doc->landscapeMode() ? "/landscapemode true def\n" : "/landscapemode false def\n",
        out);
  fputs("\n%%EndProlog\n\n\n", out);
  fputs("%%BeginSetup\n", out);
  printC(out, "%s findfont 10 scalefont setfont\n",
         psFontSelector(doc ? doc->fontName() : std::string()).c_str());
  fputs("%%EndSetup\n\n\n", out);
}

// Takes 0-based numbers and prints them 1-based: page 4 at column 1, row 0 is labelled "Page 5
// Grid: (2,1)". The save keeps the rotation, clipping and scale of this page from reaching the
// next.
void psWindow::beginPage(int page, int column, int row) {
  FILE *out = outputStream();
  int n = page + 1;
  printC(out, "\n\n%%%%Page: %d %d\n", n, n);
  fputs("%%BeginPageSetup\n", out);
  fputs("save ", out);
  printC(out, "(Page %d    Grid: (%d,%d)   File: %s) layoutpage ", n, column + 1, row + 1,
         psEscape(designStem().c_str()).c_str());
  // Must follow layoutpage, which multiplies by thescale itself and would otherwise apply it
  // twice. The label is therefore shown at the unscaled 10 points.
  fputs("thescale thescale scale\n", out);
  fputs("%%EndPageSetup\n", out);
}

// restore takes the save object of beginPage from the stack and brings back the setup's font and
// coordinates; the marks already painted stay for showpage to print. No newline is written, so
// beginPage and endDocument begin with their own.
void psWindow::endPage() { fputs("restore\nshowpage ", outputStream()); }

void psWindow::endDocument() { fputs("\n\n%%EOF\n", outputStream()); }
