// The full ISO 10303-21 handler: it takes the skeleton's place while static
// objects are initialised, so that IOSTEP::instance(), the registries and the
// server use it.
#include <cstdio>

#include "core/VellDesign.h"
#include "exchange/IOHandlers.h"
#include "exchange/StepReader.h"
#include "exchange/StepWriter.h"

namespace {

class IOStepHandler : public IOSTEP {
 public:
  bool write(FILE *file, VellDesign *design) override {
    if (!file || !design) return false;
    StepWriter writer(file);
    return writer.write(design) == 0;
  }
  VellDesign *read(FILE *file, VellRepository *, const char *name) override {
    if (!file) return nullptr;
    StepReader reader;
    return reader.read(file, name);
  }
  VellDesign *readContents(VellRepository *repository, FILE *file, const char *name) override {
    VellDesign *design = read(file, repository, name);
    if (design) design->setFormatName("step");
    return design;
  }
};

IOStepHandler *handler() {
  static IOStepHandler *instance = new IOStepHandler();
  return instance;
}

[[maybe_unused]] const bool installed = (IOSTEP::install(handler()), true);

}  // namespace
