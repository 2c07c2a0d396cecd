// The full ISO 10303-21 handler: it takes the skeleton's place while static
// objects are initialised, so that IOSTEP::instance(), the registries and the
// server use it.
#include <cstdio>

#include "exchange/IOHandlers.h"
#include "exchange/StepWriter.h"

namespace {

class IOStepHandler : public IOSTEP {
 public:
  bool write(FILE *file, VellDesign *design) override {
    if (!file || !design) return false;
    StepWriter writer(file);
    return writer.write(design) == 0;
  }
};

IOStepHandler *handler() {
  static IOStepHandler *instance = new IOStepHandler();
  return instance;
}

[[maybe_unused]] const bool installed = (IOSTEP::install(handler()), true);

}  // namespace
