// The run-time schema the exchange-file tests write and read: an entity with
// one attribute of every value form, a subtype, a list of
// entities and a select over an entity and two defined types, plus helpers
// that write a design to text and read text back.  Built in a started
// library, so each test that uses it runs in a process of its own
// (IN_FRESH_PROCESS).  Header-only.  (A started library binds enumerations
// made at run time to the common enumeration type, which names no
// enumerators, so enumerations are tested on the compiled diagram schema.)
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellInterface.h"
#include "core/VellUnion.h"
#include "exchange/VellDefType.h"
#include "tests/exchange/ExchangeTestSupport.h"

// IN_FRESH_PROCESS, except that with VELL_TEST_INLINE set in the
// environment the body runs in the test process itself, where gtest prints
// what fails (run one test at a time then).
#define STEP_IN_FRESH_PROCESS(body)        \
  do {                                     \
    if (std::getenv("VELL_TEST_INLINE")) { \
      ::velltest::useOwnDesignDirectory(); \
      body;                                \
    } else {                               \
      IN_FRESH_PROCESS(body);              \
    }                                      \
  } while (0)

namespace velltest {

struct StepSchema {
  StepSchema() {
    vellSetFixedTime(1700000000);
    VELL.quiet(true);
    VELL.initialize();
    builtin = VELL.builtinSchema();
    schema = VELL.newDesign("steptest", builtin);
    part = entity("Part", library("VellStructure"));
    parts = new (schema->dflt_section()) VellDomain("ListOfPart", library("VellPtrList"));
    parts->addAttribute("element", part);
    new (schema) VellDefType("LENGTH", library("double"), nullptr);
    new (schema) VellDefType("LABEL", library("STR"), nullptr);
    choice = entity("Choice", library("VellUnion"));
    choice->addAttribute("part", part);
    choice->addAttribute("_LENGTH", library("double"));
    choice->addAttribute("_LABEL", library("STR"));
    for (auto [name, type] : std::initializer_list<std::pair<const char *, VellDomain *>>{
             {"name", library("STR")},
             {"count", library("int")},
             {"weight", library("double")},
             {"ratio", library("float")},
             {"flag", library("VellBoolean")},
             {"state", library("VellLogical")},
             {"bits", library("BINARY")},
             {"next", part},
             {"tags", library("ListOfSTR")},
             {"choice", choice}}) {
      part->addAttribute(name, type);
    }
    assembly = entity("Assembly", part);
    assembly->addAttribute("members", parts);
    schema->activate();
    schema->setModified(false);
  }

  VellDomain *library(const char *name) { return builtin->findDomain(name); }
  VellDomain *entity(const char *name, VellDomain *super) {
    auto *domain = new (schema->dflt_section()) VellDomain(name);
    domain->addSupertype(super);
    return domain;
  }

  // A design of this schema, not modified.
  VellDesign *newDesign(const char *name) {
    VellDesign *design = VELL.newDesign(name, schema);
    design->setModified(false);
    return design;
  }
  // A Part (or `domain`) in the design with every value null or unset.
  VellObject *newPart(VellDesign *design, VellDomain *domain = nullptr) {
    return (domain ? domain : part)->createObject(design, 0);
  }
  // An aggregate of `domain` in the design, holding nothing.
  VellAggregate *newAggregate(VellDesign *design, VellDomain *domain) {
    return dynamic_cast<VellAggregate *>(domain->createObject(design, 0));
  }
  VellUnion *newChoice(VellDesign *design) {
    return dynamic_cast<VellUnion *>(choice->createObject(design, 0));
  }

  VellDesign *builtin = nullptr;
  VellDesign *schema = nullptr;
  VellDomain *part = nullptr;
  VellDomain *parts = nullptr;
  VellDomain *choice = nullptr;
  VellDomain *assembly = nullptr;
};

// The text `write` puts on a memory stream, and its answer.
template <class Write>
std::string writtenText(Write write, int *answer = nullptr) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  int result = write(stream);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  if (answer) *answer = result;
  return text;
}

}  // namespace velltest
