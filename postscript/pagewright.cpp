// pagewright: writes the pages of one EXPRESS-G diagram as PostScript.

#include <cstdio>
#include <cstdlib>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/option_table.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/ListOfView.h"
#include "postscript/psGUI.h"
#include "postscript/psWindow.h"
#include "printing/ConverterStartup.h"
#include "printing/PageRange.h"
#include "printing/ViewPageSource.h"

namespace {

const char kUsageHead[] = "Usage: pagewright [options] dgx_file\n";
const char kUsageBody[] =
    "\n"
    " This tool converts an EXPRESS-G file to Postscript.  Output is \n"
    " normally written to standard output but may be sent to a file\n"
    " with '-f <file>' option.  Options recognized by pagewright are:\n"
    "\n"
    " -c, -color\t - generate color Postscript commands.\n"
    " -f <file>\t - direct output to file. \n"
    " -h, -help\t - print this help message. \n"
    " -page -pages <range>\t - generate Postscript for one page (e.g. -page 5),\n"
    " \t\t   or a range of pages (e.g. -pages 5-6).\n"
    " -q, -quiet\t - quiet mode, print no status messages.\n"
    " -v, -verbose\t - verbose mode, print status messages. \n"
    " -noprim\t - do not display boxes for primitive types.\n"
    "\n";

// The program's objects are made once and never freed; kept here they stay
// reachable until the process ends.
GuiInterface *gui = nullptr;
option_table *options = nullptr;
ListOfView *views = nullptr;

void writeUsage() {
  std::fputs(kUsageHead, stderr);
  std::fputs(kUsageBody, stderr);
}

[[noreturn]] void usageError() {
  writeUsage();
  std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  installInternalErrorHandler();
  setVellMessageStream(stderr);
  gui = new psGUI;

  bool verbose = false;
  bool useColour = false;
  bool quietFlag = false;  // quiet is on in every case
  bool help = false;
  bool hidePrimitives = false;
  char *outputPath = nullptr;
  char *pages = nullptr;

  options = new option_table;
  options->add_boolean("-v", &verbose, true);
  options->add_boolean("-verbose", &verbose, true);
  options->add_boolean("-c", &useColour, true);
  options->add_boolean("-color", &useColour, true);
  options->add_boolean("-q", &quietFlag, true);
  options->add_boolean("-quiet", &quietFlag, true);
  options->add_string("-f", &outputPath);
  options->add_string("-file", &outputPath);
  options->add_boolean("-h", &help, true);
  options->add_boolean("-help", &help, true);
  options->add_string("-pages", &pages);
  options->add_string("-page", &pages);
  options->add_boolean("-noprim", &hidePrimitives, true);
  options->get_options(argc, argv);

  if (help) {
    writeUsage();
    std::exit(0);
  }

  // A design name missing, or more words than one where it belongs (-f
  // without its file takes the name as the file), would convert nothing.
  if (options->argument_count() != 1) usageError();
  const char *designName = options->arguments()[0];
  PageRange range = readPageRangeOrExit(pages, pagewrightPageRangeMessages());

  VELL.quiet(true);
  VELL.initialize();
  views = new ListOfView;
  setCurrentViewList(views);
  installViewPageSource();

  // The view that open builds takes the window over.
  psWindow *window =
      new psWindow(verbose, useColour, outputPath, range.first, range.last, hidePrimitives);
  if (verbose) {
    std::fprintf(stderr, "Loading design: %s\n", designName);
    std::fflush(stderr);
  }
  if (!views->open(designName, window)) fatalError("Could not load design\n");
  return 0;
}
