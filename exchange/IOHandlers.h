// The four exchange-format handlers: IOVell (the working text format),
// IOStandard (the binary format), IODotVell (the handler of the system's own
// extensions, which picks the format by the tag on a file's first line) and
// IOSTEP (ISO 10303-21).  Each exists as one instance for the whole process.
//
// Their readers and writers are not part of this build yet: asked to read or
// write, a handler reports that its format is not available and answers
// failure (null or false), so that nothing is ever taken for read or saved
// that was not.
#pragma once

#include "exchange/IORoot.h"

class IOStandard : public IORoot {
 public:
  static IOStandard *instance();
  const char *format() override { return "standard_3.0"; }
  bool write(FILE *file, VellDesign *design) override;
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  void writeObject(FILE *, VellObject *) override {}
  int preWrite() override { return 1; }
};

class IOVell : public IOStandard {
 public:
  static IOVell *instance();
  const char *format() override { return "vell_r3.0"; }
  bool write(FILE *file, VellDesign *design) override;
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  void writeObject(FILE *file, VellObject *object) override;
  int preWrite() override { return 1; }
};

class IOSTEP : public IORoot {
 public:
  static IOSTEP *instance();
  const char *format() override { return "step"; }
  const char *extension() override { return "stp"; }
  bool write(FILE *file, VellDesign *design) override;
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  VellDesign *readContents(VellRepository *repository, FILE *file, const char *name) override;
};

class IODotVell : public IORoot {
 public:
  static IODotVell *instance();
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
