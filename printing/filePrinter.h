// filePrinter is a page writer whose document goes to a named file or to
// standard output.  Progress ("Writing file: <path> ", a dot per page,
// "Done\n") is written only when the document goes to a file.
#pragma once

#include <cstdio>
#include <string>

#include "printing/printerWindow.h"

class filePrinter : public printerWindow {
 public:
  // outputPath null writes to standard output and clears verbose; the path is
  // not owned and must stay valid until the window is attached.
  filePrinter(bool verbose, bool useColour, const char *outputPath, int firstPage, int lastPage,
              bool hidePrimitives);
  // Closes no stream: the output stays open and is flushed at process exit.
  ~filePrinter() override;

  // Opens the output (the file truncated, or standard output with progress
  // on standard error), writes the progress notice when verbose, then
  // attaches as printerWindow does.  A file that cannot be opened ends the
  // process with "Could not open printer file" before anything is written;
  // an output file that is the design's own file ends it with status 1 and
  // "Output file '<path>' is the design file; nothing written." before it is
  // opened.
  void attachSource(PageSource *source) override;

  // The design's name without a trailing ".vell" and then without a trailing
  // "-dgx".  Empty before attach.
  std::string designStem();

  FILE *outputStream() const { return outputStream_; }
  const char *outputPath() const { return outputPath_; }

 protected:
  // Flushes the document; false when the stream reports an error.
  bool finishOutput() override;

 private:
  FILE *outputStream_ = nullptr;
  const char *outputPath_;
};

// Cuts the suffix off the end of the text when the text is strictly longer
// than the suffix and ends with it (bytes compared); a text equal to the
// suffix stays whole.
void stripSuffix(std::string &text, const char *suffix);
