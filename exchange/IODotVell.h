// IODotVell is the handler of the library's own design-file extensions
// ("vell", "vlx", "exg" and their upper-case forms).  Such a file begins
// with the line Format = "<tag>"; the handler reads that line and hands the
// rest of the file to the handler registered under the tag (the working
// text format or the binary format), then records that format in the design.
//
// One instance for the whole process (instance()).
#pragma once

#include <cstdio>
#include <string>

#include "exchange/IORoot.h"

class IODotVell : public IORoot {
 public:
  // First lines longer than this name no format.
  static constexpr size_t kMaxFirstLine = 254;

  // The process's handler (made on first use, never deleted).
  static IODotVell *instance();

  // Reads the first line and dispatches by its tag.  A line that is too
  // long or names no registered tag: the error "Problems reading format"
  // and null.  Otherwise the tag's handler's design (null when it failed),
  // with its format name set to that handler's format.
  VellDesign *readContents(VellRepository *repository, FILE *file, const char *name) override;

  // The tag of a first line (without its newline): the text after the first
  // double quote up to the next one or the end; empty without a quote.
  static std::string formatTag(const std::string &line);
};
