// Feeds arbitrary bytes to the binary design reader (as the rest of a file
// after its first line), then writes whatever was read back out: nothing may
// crash, hang, leak or read out of bounds.
//
// The inputs are read against a small run-time schema "bintest" whose
// objects have fixed identities, so that the seed files stay meaningful from
// one run to the next.  Run with VELL_FUZZ_WRITE_SEEDS=<directory> once to
// write the seeds, made by the library's own writer, into that directory.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/VellAggregate.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellOID.h"
#include "core/VellObject.h"
#include "core/VellUnion.h"
#include "exchange/IOHandlers.h"
#include "exchange/VellServer.h"

namespace {

// Keeps the fuzzer's output clean and the process alive: the library's
// errors end the process by default.
class SilentReporter : public VellErrorReporter {
 public:
  void writeMessage(const std::string &, const VellErrorEntry *, va_list) override {}
  // Returns instead of ending the process, so library code after a fatal error runs on with
  // whatever state it had.
  void exit(int) override {}
};

// Gives the same block for the same number: the key is constant except for the byte taken from the
// argument, and an existing block is found again rather than made twice. Schema objects, two
// built-in domains and seed objects use different numbers, which keeps their identities apart.
OIDBlock *fixedBlock(uint8_t which) {
  OIDKey key{};
  key[0] = 0x01;
  key[1] = which;
  key[5] = 0xB1;
  key[15] = 0x2E;
  return vellOidIndex()->findOrCreateBlock(key);
}

// Filled once by buildSchema and read by writeSeeds. The list domain belongs to the built-in
// schema; the other two belong to the design made here.
struct Schema {
  VellDesign *design = nullptr;
  VellDomain *kinds = nullptr;
  VellDomain *choice = nullptr;
  VellDomain *list = nullptr;
};

Schema schema;

// Kinds and Choice have attributes of each other's type, so both domains are created before either
// gets its attributes, and both are activated only when complete.
void buildSchema() {
  VellDesign *builtin = VellServer::current()->builtinSchema();
  schema.design = new VellDesign();
  schema.design->setName("bintest");
  schema.kinds = new (schema.design->dflt_section()) VellDomain("Kinds");
  schema.kinds->addSupertype(builtin->findDomain("VellStructure"));
  schema.choice = new (schema.design->dflt_section()) VellDomain("Choice");
  schema.choice->addSupertype(builtin->findDomain("VellUnion"));
  schema.list = builtin->findDomain("ListOfVellObject");
  const char *const simple[][2] = {{"f", "float"},   {"t", "VellBoolean"}, {"l", "VellLogical"},
                                   {"o", "VellOID"}, {"s", "STR"},         {"y", "byte"},
                                   {"c", "char"},    {"d", "double"},      {"i", "int"},
                                   {"g", "long"},    {"h", "short"},       {"u", "uint"},
                                   {"v", "ulong"},   {"w", "ushort"},      {"bits", "BINARY"}};
  for (const auto &k : simple) schema.kinds->addAttribute(k[0], builtin->findDomain(k[1]));
  schema.kinds->addAttribute("ref", schema.kinds);
  schema.kinds->addAttribute("items", schema.list);
  schema.kinds->addAttribute("choice", schema.choice);
  schema.choice->addAttribute("k", schema.kinds);
  schema.choice->addAttribute("n", builtin->findDomain("int"));
  schema.kinds->activate();
  schema.choice->activate();
  // Identities follow the order in which the cursor visits the objects, from base | 0 upward.
  // Adding, removing or reordering schema objects can shift them, and seeds written earlier would
  // then no longer match.
  OIDBlock *block = fixedBlock(0x11);
  uint32_t index = 0;
  VellCursor cursor;
  cursor.traverse(schema.design);
  cursor.sectionKind(0);
  while (VellObject *object = cursor.next()) object->setOid(block->base | index++);
  // These two domains live in the built-in design, which the traversal above does not visit, so
  // they are pinned by hand in a block of their own.
  builtin->findDomain("VellDesign")->setOid(fixedBlock(0x10)->base | 7);
  schema.list->setOid(fixedBlock(0x10)->base | 8);
}

// Numbers the design's objects in cursor order from 1: the first gets base | 1, the second base |
// 2.
void pinOids(VellDesign *design, uint8_t which) {
  OIDBlock *block = fixedBlock(which);
  uint32_t index = 1;
  VellCursor cursor;
  cursor.traverse(design);
  cursor.sectionKind(0);
  while (VellObject *object = cursor.next()) object->setOid(block->base | index++);
}

// Pins the identities first, because the writer must see the final ones. The file is then read
// back and rewritten without its first line.
void writeSeed(const std::string &directory, const char *name, VellDesign *design) {
  pinOids(design, 0x20);
  std::string path = directory + "/" + name;
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  IOStandard::instance()->write(file, design);
  std::fclose(file);
  // The reader is handed what follows the first line.
  std::string bytes;
  if (FILE *in = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(in)) != EOF) bytes += char(c);
    std::fclose(in);
  }
  // For example, "head\nrest" becomes "rest"; without a newline the bytes stay whole.
  size_t newline = bytes.find('\n');
  if (newline != std::string::npos) bytes.erase(0, newline + 1);
  if (FILE *out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

void writeSeeds(const std::string &directory) {
  {
    VellDesign *d = new VellDesign("seed_small", schema.design);
    VellObject *root = schema.kinds->createObject(d, 0);
    VellObject *child = schema.kinds->createObject(d, 0);
    root->putInteger(-2, "i", 0);
    root->putString("ab", "s", 0);
    root->putDouble(1.5, "d", 0);
    root->putLogical(3, "l", 0);
    root->putObject(child, "ref", 0);
    // Closes a cycle between the two objects.
    child->putObject(root, "ref", 0);
    d->setRoot(root);
    writeSeed(directory, "small", d);
    delete d;
  }
  {
    VellDesign *d = new VellDesign("seed_graph", schema.design);
    VellObject *a = schema.kinds->createObject(d, 0);
    VellObject *b = schema.kinds->createObject(d, 0);
    auto *list = dynamic_cast<VellAggregate *>(schema.list->createObject(d, 0));
    // The list holds the same object twice and then a null entry.
    list->append(b);
    list->append(b);
    list->append(nullptr);
    a->putObject(list, "items", 0);
    a->putObject(a, "ref", 0);
    auto *chosen = dynamic_cast<VellUnion *>(schema.choice->createObject(d, 0));
    chosen->selectTypeNamed("k");
    VellObject *inner = schema.kinds->createObject(d, 0);
    // With "k" selected the value is a reference to a Kinds object, so the pointer itself is
    // copied, not the object.
    std::memcpy(chosen->value(), &inner, sizeof inner);
    a->putObject(chosen, "choice", 0);
    // This union is left with nothing selected.
    b->putObject(schema.choice->createObject(d, 0), "choice", 0);
    b->putOID(a->oid(), "o", 0);
    d->setRoot(a);
    // Nothing refers to this object, so it cannot be reached from the root.
    VellObject *stray = schema.kinds->createObject(d, 0);
    stray->putString("stray\n\"text\"", "s", 0);
    // Above 2147483647, so it fits only as an unsigned 32-bit number.
    stray->putUInt(4000000000u, "u", 0);
    writeSeed(directory, "graph", d);
    delete d;
  }
}

// The reporter goes in before anything can fail, and the schema must exist before the seeds that
// use it. The reporter is static because the library keeps using it after this returns.
bool initialize() {
  static SilentReporter reporter;
  VELL.setErrorReporter(&reporter);
  VellServer::prototype()->activate();
  buildSchema();
  const char *seeds = vellGetEnv("VELL_FUZZ_WRITE_SEEDS");
  if (seeds && *seeds) writeSeeds(seeds);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = initialize();
  (void)ready;
  // The stream is opened for reading only, so casting away const never leads to a write into the
  // input. An empty input may be refused here, which ends the run.
  FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!file) return 0;
  VellDesign *design = IOStandard::instance()->read(file, VellServer::current(), "fuzz_input");
  std::fclose(file);
  if (design) {
    // The output is thrown away; the point is to run the writer over whatever graph the reader
    // accepted.
    if (FILE *sink = std::fopen("/dev/null", "wb")) {
      IOStandard::instance()->write(sink, design);
      std::fclose(sink);
    }
    // Each run frees its design, so that designs do not pile up in the long-lived process.
    delete design;
  }
  return 0;
}
