// The ISO 10303-21 handler.
#include <cstdio>

#include "core/VellDesign.h"
#include "exchange/IOHandlers.h"
#include "exchange/StepReader.h"
#include "exchange/StepWriter.h"

// Made on first use and never deleted: registries and designs keep
// pointers to it for the whole process.
IOSTEP *IOSTEP::instance() {
  static IOSTEP *handler = new IOSTEP();
  return handler;
}

bool IOSTEP::write(FILE *file, VellDesign *design) {
  if (!file || !design) return false;
  StepWriter writer(file);
  return writer.write(design) == 0;
}

VellDesign *IOSTEP::read(FILE *file, VellRepository *, const char *name) {
  if (!file) return nullptr;
  StepReader reader;
  return reader.read(file, name);
}

VellDesign *IOSTEP::readContents(VellRepository *repository, FILE *file, const char *name) {
  VellDesign *design = read(file, repository, name);
  if (design) design->setFormatName("step");
  return design;
}
