#include "printing/filePrinter.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "diagram/DiagramHelpers.h"

filePrinter::filePrinter(bool verbose, bool useColour, const char *outputPath, int firstPage,
                         int lastPage, bool hidePrimitives)
    : printerWindow(verbose, useColour, firstPage, lastPage, hidePrimitives),
      outputPath_(outputPath) {
  // Progress on standard output would mix with a document written there.
  if (!outputPath_) setVerbose(false);
}

filePrinter::~filePrinter() = default;

namespace {

// Whether the two paths name one existing file, under any spelling, link or
// second name.
bool sameFile(const char *one, const std::string &other) {
  if (!one || other.empty()) return false;
  struct stat a, b;
  if (stat(one, &a) != 0 || stat(other.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void filePrinter::attachSource(PageSource *source) {
  if (outputPath_) {
    // Opening truncates: the diagram would be gone before its first page.
    if (source && sameFile(outputPath_, source->designFile())) {
      fprintf(stderr, "Output file '%s' is the design file; nothing written.\n", outputPath_);
      exit(1);
    }
    outputStream_ = fopen(outputPath_, "w");
    // A large diagram's document runs to megabytes: a large buffer saves
    // most of the writes the default one would make.
    if (outputStream_) setvbuf(outputStream_, nullptr, _IOFBF, 1 << 18);
  } else {
    outputStream_ = stdout;
    setMessageStream(stderr);
  }
  if (!outputStream_) fatalError("Could not open printer file");
  if (verbose()) {
    if (!messageStream()) setMessageStream(stdout);
    fprintf(messageStream(), "Writing file: %s ", outputPath_);
  }
  printerWindow::attachSource(source);
}

std::string filePrinter::designStem() {
  std::string stem = source() ? source()->designName() : std::string();
  // The order matters: "a-dgx.vell" becomes "a", while "a.vell-dgx" becomes "a.vell".
  stripSuffix(stem, ".vell");
  stripSuffix(stem, "-dgx");
  return stem;
}

bool filePrinter::finishOutput() {
  if (!outputStream_) return true;
  // ferror also catches a write that failed earlier, even when this last flush succeeds.
  return fflush(outputStream_) == 0 && !ferror(outputStream_);
}

void stripSuffix(std::string &text, const char *suffix) {
  if (!suffix) return;
  size_t length = strlen(suffix);
  if (text.size() > length && text.compare(text.size() - length, length, suffix) == 0) {
    text.erase(text.size() - length);
  }
}
