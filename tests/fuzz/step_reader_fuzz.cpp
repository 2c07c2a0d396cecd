// Feeds arbitrary bytes to the exchange-file reader as an ISO 10303-21 file of
// a small schema (one entity with every value form, a subtype, a list of
// entities and a select over an entity and two defined types): nothing may
// crash, hang, read out of bounds or grow without bound.  A design that is
// read is written again, and what is written must read back.  Errors go to a
// reporter that neither prints nor ends the process.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "exchange/StepReader.h"
#include "exchange/StepWriter.h"
#include "exchange/VellDefType.h"

namespace {

class SilentReporter : public VellErrorReporter {
 public:
  void writeMessage(const std::string &, const VellErrorEntry *, va_list) override {}
  void writeLog(const std::string &, const VellErrorEntry *, va_list) override {}
  void exit(int) override {}
};

void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "step_reader_fuzz: %s\n", what);
    std::abort();
  }
}

void setUp() {
  static SilentReporter reporter;
  VELL.setErrorReporter(&reporter);
  // Schema designs generated at start-up are saved in the first directory
  // of the path: give them a directory of their own.
  static char directory[] = "/tmp/step-reader-fuzz-XXXXXX";
  if (mkdtemp(directory)) setenv("VELL_DB", directory, 1);
  VELL.quiet(true);
  VELL.initialize();
  VellDesign *builtin = VELL.builtinSchema();
  VellDesign *schema = VELL.newDesign("steptest", builtin);
  auto library = [builtin](const char *name) { return builtin->findDomain(name); };
  auto entity = [schema](const char *name, VellDomain *super) {
    auto *domain = new (schema->dflt_section()) VellDomain(name);
    domain->addSupertype(super);
    return domain;
  };
  VellDomain *part = entity("Part", library("VellStructure"));
  VellDomain *parts = entity("ListOfPart", library("VellPtrList"));
  parts->addAttribute("element", part);
  new (schema) VellDefType("LENGTH", library("double"), nullptr);
  new (schema) VellDefType("LABEL", library("STR"), nullptr);
  VellDomain *choice = entity("Choice", library("VellUnion"));
  choice->addAttribute("part", part);
  choice->addAttribute("_LENGTH", library("double"));
  choice->addAttribute("_LABEL", library("STR"));
  const char *names[] = {"name",  "count", "weight", "ratio", "flag",
                         "state", "bits",  "next",   "tags",  "choice"};
  VellDomain *types[] = {library("STR"),         library("int"),
                         library("double"),      library("float"),
                         library("VellBoolean"), library("VellLogical"),
                         library("BINARY"),      part,
                         library("ListOfSTR"),   choice};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
    part->addAttribute(names[i], types[i]);
  VellDomain *assembly = entity("Assembly", part);
  assembly->addAttribute("members", parts);
  schema->activate();
}

std::string writeToText(VellDesign *design) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  int answer = StepWriter(stream).write(design);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  check(answer == 0, "writing a design that was read failed");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  StepReader reader;
  VellDesign *design = reader.read(reinterpret_cast<const char *>(data), size, "fuzzed");
  if (!design) return 0;
  std::string text = writeToText(design);
  delete design;
  StepReader again;
  VellDesign *reread = again.read(text.data(), text.size(), "fuzzed");
  check(reread != nullptr, "a written design does not read back");
  delete reread;
  return 0;
}
