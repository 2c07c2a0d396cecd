// The four exchange-format handlers: IOVell (the working text format),
// IOStandard (the binary format, exchange/IOStandard.h), IODotVell (the
// handler of the system's own extensions, which picks the format by the tag
// on a file's first line, exchange/IODotVell.h) and IOSTEP (ISO 10303-21).
// Each exists as one instance for the whole process.
//
// IOVell here is a skeleton: asked to read or write, it reports that its
// format is not available and answers failure (null or false), so that
// nothing is ever taken for read or saved that was not.  The full handler
// derives from it and installs itself (install()) while static objects are
// initialised; from then on instance() answers it, and the registries and
// the server use it.
#pragma once

#include "exchange/IODotVell.h"
#include "exchange/IORoot.h"
#include "exchange/IOStandard.h"

class IOVell : public IOStandard {
 public:
  // The installed handler, else the skeleton.
  static IOVell *instance();
  // Makes `handler` (not owned; it lives for the process) the instance.
  static void install(IOVell *handler);
  const char *format() override { return "vell_r3.0"; }
  bool write(FILE *file, VellDesign *design) override;
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  void writeObject(FILE *file, VellObject *object) override;
  int preWrite() override { return 1; }
};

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

// The warning of a format whose reader or writer is not available.
void reportFormatNotAvailable(const char *format, const char *what);

class VellTypeRegistry;
// The handlers' type handles ("IORoot", "IOVell", "IOSTEP", "IOStandard",
// "IODotVell") and their registration step in the exchange family.
extern VellTypePtr ioRootType;
extern VellTypePtr ioVellType;
extern VellTypePtr ioStandardType;
extern VellTypePtr ioStepType;
extern VellTypePtr ioDotVellType;
void registerFormatHandlerTypes(VellTypeRegistry &registry);
