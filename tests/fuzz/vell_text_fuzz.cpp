// Feeds arbitrary bytes to the working text format's reader as a design file
// (after its first line, as the first-line dispatch hands it over), writes
// back whatever design it read, and deletes it again: nothing may crash,
// hang, read out of bounds or grow without bound.  Errors are reported to a
// reporter that neither prints nor ends the process.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "exchange/IOVell.h"

namespace {

class SilentReporter : public VellErrorReporter {
 public:
  void writeMessage(const std::string &, const VellErrorEntry *, va_list) override {}
  void writeLog(const std::string &, const VellErrorEntry *, va_list) override {}
  void exit(int) override {}
};

std::vector<VellDesign *> designs;
VellDesign *builtin = nullptr;
VellDesign *schema = nullptr;

void enterDesign(VellDesign *design) {
  for (VellDesign *d : designs)
    if (d == design) return;
  designs.push_back(design);
}
void leaveDesign(VellDesign *design) {
  for (size_t i = 0; i < designs.size(); ++i) {
    if (designs[i] == design) {
      designs.erase(designs.begin() + long(i));
      return;
    }
  }
}
VellDesign *findDesign(const char *name) {
  for (VellDesign *d : designs)
    if (name && d->name() && std::strcmp(d->name(), name) == 0) return d;
  return nullptr;
}
std::vector<VellDesign *> inMemory() { return designs; }
VellDesign *builtinSchema() { return builtin; }

// The schema of the seeds: a diagram-shaped root with lists, texts, numbers,
// booleans, references and a select.
void setUp() {
  static SilentReporter reporter;
  VELL.setErrorReporter(&reporter);
  VellDesignHooks hooks = VellDesign::hooks();
  hooks.enterDesign = enterDesign;
  hooks.leaveDesign = leaveDesign;
  hooks.findDesign = findDesign;
  hooks.designsInMemory = inMemory;
  hooks.builtinSchema = builtinSchema;
  VellDesign::setHooks(hooks);
  builtin = new VellDesign();
  builtin->setName("lintel3_0");
  schema = new VellDesign();
  schema->setName("wstest");
  std::map<std::string, VellDomain *> d;
  for (const char *name :
       {"VellStructure", "VellUnion", "VellDesign", "int", "STR", "double", "float", "VellBoolean",
        "VellLogical", "VellOID", "ListOfVellObject", "ListOfSTR", "ListOfVellDesign", "short"}) {
    d[name] = builtin->findDomain(name);
  }
  auto make = [&](const char *name, const char *super) {
    auto *domain = new (schema->dflt_section()) VellDomain(name);
    domain->addSupertype(d[super]);
    d[name] = domain;
  };
  auto add = [&](const char *owner, const char *name, const char *type) {
    d[owner]->addAttribute(name, d[type]);
  };
  make("Workspace", "VellStructure");
  add("Workspace", "objects", "ListOfVellObject");
  add("Workspace", "sourceexpress", "ListOfSTR");
  add("Workspace", "fontname", "STR");
  add("Workspace", "fontsize", "int");
  add("Workspace", "pagesizex", "double");
  add("Workspace", "pagesizey", "double");
  add("Workspace", "landscapemode", "VellBoolean");
  make("Box", "VellStructure");
  add("Box", "name", "STR");
  add("Box", "x", "double");
  add("Box", "f", "float");
  add("Box", "t", "VellLogical");
  add("Box", "o", "VellOID");
  add("Box", "h", "short");
  add("Box", "next", "Box");
  make("Choice", "VellUnion");
  add("Choice", "box", "Box");
  add("Choice", "k", "int");
  add("Box", "choice", "Choice");
  for (auto &entry : d) entry.second->activate();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  FILE *in = fmemopen(bytes.empty() ? nullptr : &bytes[0], bytes.size(), "r");
  if (!in) return 0;
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
  }
  VellDesign *design = IOVell::instance()->read(in, nullptr, "fuzz");
  std::fclose(in);
  if (design) {
    FILE *out = std::fopen("/dev/null", "w");
    if (out) {
      IOVell::instance()->write(out, design);
      std::fclose(out);
    }
  }
  // A design abandoned half-read stays with the server, under the name the
  // file gave it: drop every design the input made.
  for (size_t i = designs.size(); i-- > 0;) {
    VellDesign *left = i < designs.size() ? designs[i] : nullptr;
    if (!left || left == builtin || left == schema) continue;
    delete left;
    leaveDesign(left);
  }
  return 0;
}
