// penwright: writes the pages of one EXPRESS-G diagram as HP-GL/2.

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/option_table.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/ListOfView.h"
#include "printing/ConverterStartup.h"
#include "printing/PageRange.h"
#include "printing/ViewPageSource.h"
#include "printing/hpGUI.h"
#include "printing/hpWindow.h"

namespace {

const char kUsageHead[] = "Usage: penwright [options] dgx_file\n";
const char kUsageBody[] =
    "\n"
    " This tool converts an EXPRESS-G file to HP-GL.  Output is \n"
    " normally written to standard output but may be sent to a file\n"
    " with '-f <file>' option.  Options recognized by penwright are:\n"
    "\n"
    " -f <file>\t - direct output to file. \n"
    " -h, -help\t - print this help message. \n"
    " -nc, -nocolor\t - make everything the same color.\n"
    " -pages <range>\t - generate HP-GL for one page (eg. -pages 5),\n"
    " \t\t   or a range of pages (eg. -pages 5-6).\n"
    " -q, -quiet\t - quiet mode, print no status messages.\n"
    " -v, -verbose\t - verbose mode, print status messages. \n"
    "\n"
    "  -normalpen <pen>\t - pen number for normal lines.\n"
    "  -color1pen <pen>\t - pen number for lines in color 1 (Blue).\n"
    "  -color2pen <pen>\t - pen number for lines in color 2 (Green).\n"
    "  -color3pen <pen>\t - pen number for lines in color 3 (Red).\n"
    "  -color4pen <pen>\t - pen number for lines in color 4 (Gray).\n"
    "  -thinthick <num>\t - thickness to restroke thin lines to.\n"
    "  -thickthick <num>\t - thickness to restroke thick lines to.\n"
    "\n";

// The program's objects are made once and never freed; kept here they stay
// reachable until the process ends.
GuiInterface *gui = nullptr;
option_table *options = nullptr;
ListOfView *views = nullptr;

// Pens are numbered from 1 and widths cannot be negative; a bad value would
// write a plot that the plotter refuses or draws with the wrong pen.
void checkPenOptions(std::initializer_list<std::pair<const char *, int>> pens,
                     std::initializer_list<std::pair<const char *, int>> widths) {
  // Bad values are collected rather than ending the run at the first, so one run reports them all:
  // "-color1pen 0 -thinthick -1" prints two messages and then exits with status 1.
  bool bad = false;
  for (const auto &pen : pens) {
    if (pen.second < 1) {
      std::fprintf(stderr, "The pen number of %s must be 1 or more.\n", pen.first);
      bad = true;
    }
  }
  for (const auto &width : widths) {
    // Zero passes here, unlike for the pens; it is the default thin width.
    if (width.second < 0) {
      std::fprintf(stderr, "The width of %s must not be negative.\n", width.first);
      bad = true;
    }
  }
  if (bad) std::exit(1);
}

// Goes to standard error even for -help, because standard output is where the document goes when
// no -f is given.
void writeUsage() {
  std::fputs(kUsageHead, stderr);
  std::fputs(kUsageBody, stderr);
}

// Ends with status 1, where a requested -help ends with 0, so that a calling script can tell the
// two apart.
[[noreturn]] void usageError() {
  writeUsage();
  std::exit(1);
}

}  // namespace

// Runs in a fixed order: options are read and checked first, then the library and view list are
// set up, and only then is the design opened with the window. The output file is opened when the
// window is attached, so a rejected option leaves an existing output file untouched.
int main(int argc, char **argv) {
  installInternalErrorHandler();
  setVellMessageStream(stderr);
  gui = new hpGUI;

  // Takes effect only together with -f: filePrinter clears it when the document goes to standard
  // output.
  bool verbose = false;
  bool useColour = true;
  bool quietFlag = false;  // quiet is on in every case
  bool help = false;
  // Stays null without -f, which filePrinter takes as standard output.
  char *outputPath = nullptr;
  char *pages = nullptr;
  // Colours 1 to 4 map to pens 2 to 5 by default, so colour 3 draws with pen 4. Colour 0, colours
  // above 4 and everything under -nc use normalPen.
  int normalPen = 1;
  int color1Pen = 2;
  int color2Pen = 3;
  int color3Pen = 4;
  int color4Pen = 5;
  // Used for draw style 1 only; thin and dashed lines both take thinWidth.
  int thickWidth = 1;
  int thinWidth = 0;

  // The table is given the addresses of the locals above, so their values are final only after
  // get_options. The third argument of add_boolean is the value the option stores, which is how
  // -nc turns useColour off.
  options = new option_table;
  options->add_boolean("-v", &verbose, true);
  options->add_boolean("-verbose", &verbose, true);
  options->add_boolean("-nc", &useColour, false);
  options->add_boolean("-nocolor", &useColour, false);
  options->add_boolean("-q", &quietFlag, true);
  options->add_boolean("-quiet", &quietFlag, true);
  options->add_string("-f", &outputPath);
  options->add_string("-file", &outputPath);
  options->add_boolean("-h", &help, true);
  options->add_boolean("-help", &help, true);
  options->add_integer("-normalpen", &normalPen);
  options->add_integer("-color1pen", &color1Pen);
  options->add_integer("-color2pen", &color2Pen);
  options->add_integer("-color3pen", &color3Pen);
  options->add_integer("-color4pen", &color4Pen);
  options->add_integer("-thickthick", &thickWidth);
  options->add_integer("-thinthick", &thinWidth);
  options->add_string("-pages", &pages);
  options->get_options(argc, argv);

  // Comes before every check, so -help works without a design name and alongside bad pen numbers.
  if (help) {
    writeUsage();
    std::exit(0);
  }

  checkPenOptions({{"-normalpen", normalPen},
                   {"-color1pen", color1Pen},
                   {"-color2pen", color2Pen},
                   {"-color3pen", color3Pen},
                   {"-color4pen", color4Pen}},
                  {{"-thickthick", thickWidth}, {"-thinthick", thinWidth}});
  PageRange range = readPageRangeOrExit(pages, penwrightPageRangeMessages());
  // A design name missing, or more words than one where it belongs (an
  // unknown option leaves its argument there), would convert nothing.
  if (options->argument_count() != 1) usageError();
  const char *designName = options->arguments()[0];

  VELL.quiet(true);
  VELL.initialize();
  views = new ListOfView;
  setCurrentViewList(views);
  // Must precede open: attaching the window to a view looks up the page source factory and ends
  // the process when none is installed.
  installViewPageSource();

  // The view that open builds takes the window over.
  hpWindow *window =
      new hpWindow(verbose, useColour, outputPath, range.first, range.last, normalPen, color1Pen,
                   color2Pen, color3Pen, color4Pen, thickWidth, thinWidth);
  if (!views->open(designName, window)) fatalError("Could not load design\n");
  return 0;
}
