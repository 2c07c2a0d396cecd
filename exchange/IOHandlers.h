// The four exchange-format handlers, one instance each for the whole
// process: IOVell (the working text format, exchange/IOVell.h), IOStandard
// (the binary format, exchange/IOStandard.h), IODotVell (the handler of the
// system's own extensions, which picks the format by the tag on a file's
// first line, exchange/IODotVell.h) and IOSTEP (ISO 10303-21), with their
// registration.
#pragma once

#include "exchange/IODotVell.h"
#include "exchange/IORoot.h"
#include "exchange/IOStandard.h"
#include "exchange/IOVell.h"

// ISO 10303-21 exchange files, through StepReader and StepWriter.
class IOSTEP : public IORoot {
 public:
  // The process's handler (made on first use, never deleted).
  static IOSTEP *instance();
  const char *format() override { return "step"; }
  const char *extension() override { return "stp"; }
  // The whole design as an exchange file; false when it was not all written.
  bool write(FILE *file, VellDesign *design) override;
  // The design read from the file, or null when the read failed.
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  // read(), with the design's format name set to "step".
  VellDesign *readContents(VellRepository *repository, FILE *file, const char *name) override;
};

// Enters the format tags and user format names of IORoot, IOVell, IOSTEP and
// IOStandard in their registries (again: entering is idempotent).  The
// handlers' type descriptions call it; so does the server's start-up.
void registerFormatHandlerNames();

class VellTypeRegistry;
// The handlers' type handles ("IORoot", "IOVell", "IOSTEP", "IOStandard",
// "IODotVell") and their registration step in the exchange family.
extern VellTypePtr ioRootType;
extern VellTypePtr ioVellType;
extern VellTypePtr ioStandardType;
extern VellTypePtr ioStepType;
extern VellTypePtr ioDotVellType;
void registerFormatHandlerTypes(VellTypeRegistry &registry);
