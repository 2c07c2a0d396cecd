#include "exchange/IODotVell.h"

#include "core/VellDesign.h"
#include "core/VellInterface.h"

// Made on first use and never deleted: the extension registry keeps a
// pointer to it for the whole process.
IODotVell *IODotVell::instance() {
  static IODotVell *handler = new IODotVell();
  return handler;
}

std::string IODotVell::formatTag(const std::string &line) {
  size_t open = line.find('"');
  if (open == std::string::npos) return std::string();
  size_t close = line.find('"', open + 1);
  return line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

VellDesign *IODotVell::readContents(VellRepository *repository, FILE *file, const char *name) {
  std::string line;
  bool tooLong = false;
  int c;
  // The whole line is consumed even when it is too long, so that the
  // stream never stops inside it.
  while (file && (c = std::fgetc(file)) != EOF && c != '\n') {
    if (line.size() < kMaxFirstLine) {
      line += char(c);
    } else {
      tooLong = true;
    }
  }
  IORoot *handler = tooLong ? nullptr : IORoot::formatTags().find(formatTag(line).c_str());
  if (!handler || handler == this) {
    VELL.error("Problems reading format");
    return nullptr;
  }
  VellDesign *design = handler->read(file, repository, name);
  if (design) design->setFormatName(handler->format());
  return design;
}
