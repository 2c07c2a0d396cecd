// The working text format: exact layout, escapes, number and reference
// forms against golden files, round trips through files on disk, a
// hand-written file with comments, instance numbers and forward references,
// and crafted bad files.  The schema (a Workspace-like root with lists,
// strings, numbers, booleans, references and a select) is built at run time
// in a small in-memory design server.
#include "exchange/IOVell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellTraversal.h"
#include "core/VellUnion.h"
#include "exchange/VellServer.h"
#include "tests/exchange/SearchPathGuard.h"
#include "tests/support/TestEnv.h"

namespace {

// ---- Reporter that keeps lines and does not end the process ----

class RecordingReporter : public VellErrorReporter {
 public:
  // The text is formatted into a fixed buffer, so vsnprintf cuts a message longer than 4095
  // characters. The tests therefore search the collected lines for a substring and do not rely on
  // unlimited length. The newline added here keeps successive messages apart.
  void writeMessage(const std::string &head, const VellErrorEntry *entry, va_list args) override {
    char text[4096];
    std::vsnprintf(text, sizeof text, entry->format, args);
    lines += head + text + "\n";
  }
  // Returns to the caller where a normal reporter would end the process. That is what lets a
  // refused read go on to hand back a null design, which the tests of bad files then check.
  void exit(int status) override { exits.push_back(status); }
  std::string lines;
  std::vector<int> exits;
};

// ---- In-memory design server and run-time schema ----

std::vector<VellDesign *> &served() {
  // Held through a pointer that is not freed, so the list has no destructor at process exit and a
  // design going away that late can still be taken out of it.
  static auto *designs = new std::vector<VellDesign *>;
  return *designs;
}
// Entering a design twice leaves one entry, so one call of leaveDesign is enough to remove it.
// buildSchema counts on this when it enters the built-in schema in a list that may already hold
// it.
void enterDesign(VellDesign *design) {
  auto &list = served();
  if (std::find(list.begin(), list.end(), design) == list.end()) list.push_back(design);
}
// A design that is not in the list is ignored. TearDown uses the list to tell designs still in
// memory from those a test has deleted.
void leaveDesign(VellDesign *design) {
  auto &list = served();
  list.erase(std::remove(list.begin(), list.end(), design), list.end());
}
// The text of a design that findDesign reads on demand, as the server reads a
// schema named in a design being read.
std::string *onDemandText = nullptr;
const char kOnDemandName[] = "ondemand";

// Designs in memory are tried first, and an unnamed design or a null name matches nothing. The
// text in onDemandText is parsed only when that search fails, so once the design read from it has
// been entered, a later lookup answers with the same object and does not read it again.
VellDesign *findDesign(const char *name) {
  for (VellDesign *design : served())
    if (design->name() && name && std::strcmp(design->name(), name) == 0) return design;
  if (onDemandText && name && std::strcmp(name, kOnDemandName) == 0) {
    FILE *stream = fmemopen(&(*onDemandText)[0], onDemandText->size(), "r");
    int c;
    // IOVell::read expects a stream that stands just after the format line, so that line is
    // consumed here, up to and including its newline.
    while ((c = std::getc(stream)) != EOF && c != '\n') {
    }
    VellDesign *design = IOVell::instance()->read(stream, nullptr, name);
    std::fclose(stream);
    return design;
  }
  return nullptr;
}
// Hands out a copy, so a caller can walk the result while designs enter or leave the list.
std::vector<VellDesign *> designsInMemory() { return served(); }

// These three are set up once by buildSchema and shared by the tests of the fixture for the rest
// of the process. A test must not delete them or change the domains they hold.
VellDesign *builtin = nullptr;
VellDesign *schema = nullptr;
std::map<std::string, VellDomain *> *domains = nullptr;
VellDesign *builtinSchema() { return builtin; }

// Starts from the hooks in force and replaces five of them, so the others keep the behaviour they
// had.
void installHooks() {
  VellDesignHooks hooks = VellDesign::hooks();
  hooks.enterDesign = enterDesign;
  hooks.leaveDesign = leaveDesign;
  hooks.findDesign = findDesign;
  hooks.designsInMemory = designsInMemory;
  hooks.builtinSchema = builtinSchema;
  VellDesign::setHooks(hooks);
}

// The super domain must already be in the map: operator[] on an unknown name would add a null
// entry, and the activation loop of buildSchema goes through the map entries without a null check.
VellDomain *makeDomain(const char *name, const char *super) {
  auto *domain = new (schema->dflt_section()) VellDomain(name);
  if (super) domain->addSupertype((*domains)[super]);
  (*domains)[name] = domain;
  return domain;
}
// Both the owner and the type are looked up by name, so both must have been entered in the map
// before the call.
void attribute(const char *owner, const char *name, const char *type) {
  (*domains)[owner]->addAttribute(name, (*domains)[type]);
}

// The hooks are installed on each call because TearDown puts the earlier ones back after a test.
// The domains are built on the first call alone, with a non-null schema as the sign that this is
// done.
void buildSchema() {
  installHooks();
  if (schema) return;
  domains = new std::map<std::string, VellDomain *>;
  // The domains of the library's types are bound to their types for the
  // whole process, so they must come from the server's own built-in schema:
  // a second "lintel3_0" made here would keep them from every later test.
  builtin = VellServer::current()->builtinSchema();
  // The built-in schema existed before these hooks were installed, so it did not pass through
  // enterDesign by itself and is entered by hand.
  enterDesign(builtin);
  schema = new VellDesign();
  schema->setName("wstest");
  // The library's own domains go into the same map under their own names, so that attribute() and
  // makeDomain() can refer to them just as to the domains made below.
  for (const char *name :
       {"VellObject", "VellStructure", "VellUnion", "VellAggregate", "VellDesign", "int", "STR",
        "double", "float", "VellBoolean", "VellLogical", "VellOID", "ListOfVellObject", "ListOfSTR",
        "ListOfVellDesign", "short"}) {
    (*domains)[name] = builtin->findDomain(name);
  }
  makeDomain("Workspace", "VellStructure");
  attribute("Workspace", "objects", "ListOfVellObject");
  attribute("Workspace", "sourceexpress", "ListOfSTR");
  attribute("Workspace", "fontname", "STR");
  attribute("Workspace", "fontsize", "int");
  attribute("Workspace", "pagesizex", "double");
  attribute("Workspace", "pagesizey", "double");
  attribute("Workspace", "landscapemode", "VellBoolean");
  makeDomain("Box", "VellStructure");
  attribute("Box", "name", "STR");
  attribute("Box", "x", "double");
  attribute("Box", "f", "float");
  attribute("Box", "t", "VellLogical");
  attribute("Box", "o", "VellOID");
  attribute("Box", "h", "short");
  // Box may name itself as a type here because makeDomain has already put it in the map.
  attribute("Box", "next", "Box");
  makeDomain("Choice", "VellUnion");
  attribute("Choice", "box", "Box");
  attribute("Choice", "k", "int");
  // Box and Choice refer to each other. Choice needs Box for its own attribute, so this last
  // attribute of Box has to wait until Choice exists.
  attribute("Box", "choice", "Choice");
  // Activation comes after the last attribute is added. The map is walked in name order, so Box is
  // activated before its supertype VellStructure; the order of activation does not follow the
  // inheritance.
  for (auto &entry : *domains) entry.second->activate();
}

// Masks the block keys, which depend on the clock and the process.
std::string masked(const std::string &text) {
  // The pattern takes exactly forty upper-case hexadecimal digits, that is a key of 20 bytes. A
  // key written shorter or in lower case stays unmasked and makes the comparison with the golden
  // file fail. The regex is static so that it is compiled once.
  static const std::regex key("0x[0-9A-F]{40}");
  return std::regex_replace(text, key, "0x<KEY>");
}

// Gives each test the run-time schema, a reporter that records messages, and hooks that keep
// designs in a plain list. Designs a test makes or reads are collected in made and deleted at the
// end, after which the reporter and the hooks found at the start are put back.
class IOVellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vellSetFixedTime(1700000000);
    // Started before the hooks are saved: starting installs the server's
    // hooks, which the tests after this one rely on.
    VellServer::prototype()->activate();
    savedHooks = VellDesign::hooks();
    previous = VELL.errorReporter();
    recorder = new RecordingReporter();
    // The recorder must be in place before buildSchema runs, so that warnings raised while the
    // domains are activated land in it and can be cleared.
    VELL.setErrorReporter(recorder);
    buildSchema();
    recorder->lines.clear();  // the schema's generation warnings
  }
  // Designs are deleted while the hooks of the test are still installed, so that they leave the
  // served list. The hooks and the reporter are given back only afterwards.
  void TearDown() override {
    // Goes backwards, so a design made later, which may refer to an earlier one, is deleted first.
    // An entry may point to a design the test has deleted itself; its address is only compared
    // with the served list and is not followed unless found there.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (std::find(served().begin(), served().end(), *it) != served().end()) delete *it;
    }
    VELL.setErrorReporter(previous);
    delete recorder;
    VellDesign::setHooks(savedHooks);
  }

  // The design is put in made at once, so it is deleted in TearDown even when an assertion ends
  // the test early.
  VellDesign *newDesign(const char *name) {
    auto *design = new VellDesign(name, schema);
    made.push_back(design);
    design->setModified(false);
    return design;
  }
  VellObject *newObject(VellDesign *design, const char *domain) {
    return (*domains)[domain]->createObject(design, 0);
  }
  // Answers the list already in the attribute, or creates one of the attribute's own domain and
  // stores it. Repeated calls for the same owner and name therefore give the same aggregate, and
  // tests may call this just to fetch it.
  VellAggregate *list(VellObject *owner, const char *name) {
    auto *aggregate = dynamic_cast<VellAggregate *>(owner->getObject(name, 0));
    if (!aggregate) {
      VellAttribute *a = owner->getAttribute(name);
      aggregate = dynamic_cast<VellAggregate *>(a->domain()->createObject(owner->design(), 0));
      owner->putObject(aggregate, name, 0);
    }
    return aggregate;
  }

  // The small diagram-shaped design of the golden file.
  VellDesign *workspaceDesign(const char *name) {
    VellDesign *design = newDesign(name);
    VellObject *root = newObject(design, "Workspace");
    design->setRoot(root);
    // Called for its effect: the attribute gets an empty list, which is not the same as leaving it
    // null.
    list(root, "objects");
    VellAggregate *sources = list(root, "sourceexpress");
    const char *text = "wstest";
    // putValue takes the address of the value, so for a string element it is given a pointer to
    // the character pointer and not the text itself.
    sources->putValue(sources->elementAttribute(), 0, &text,
                      sources->elementAttribute()->slotType());
    // These values appear in the golden files and in the round trip checks, so a change here has
    // to be made there too.
    root->putString("Helvetica", "fontname", 0);
    root->putInteger(10, "fontsize", 0);
    root->putDouble(8.5, "pagesizex", 0);
    root->putDouble(11, "pagesizey", 0);
    root->putBoolean(1, "landscapemode", 0);
    return design;
  }

  std::string writeToText(VellDesign *design, bool *ok = nullptr) {
    char *buffer = nullptr;
    size_t size = 0;
    // The buffer and its size are settled only once the stream is closed, so the text is copied
    // after fclose. The buffer belongs to the caller and is freed by hand.
    FILE *stream = open_memstream(&buffer, &size);
    bool written = IOVell::instance()->write(stream, design);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    if (ok) *ok = written;
    return text;
  }

  // Reads the text after its first line, as the first-line dispatch does.
  VellDesign *readText(const std::string &text, const char *name) {
    // fmemopen takes a non-const pointer, but the stream is opened for reading, so the bytes of
    // the string are not changed through it. The name passed to read is the one that messages
    // quote, even when the file gives another.
    FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    int c;
    while ((c = std::getc(stream)) != EOF && c != '\n') {
    }
    VellDesign *design = IOVell::instance()->read(stream, nullptr, name);
    std::fclose(stream);
    if (design) made.push_back(design);
    // A design abandoned half-read stays with the server under its name.
    if (VellDesign *left = findDesign(name)) {
      // A successful read has already put the design in made; the search keeps it from being
      // listed twice.
      if (std::find(made.begin(), made.end(), left) == made.end()) made.push_back(left);
    }
    return design;
  }

  std::string golden(const char *file) {
    return velltest::readFile(velltest::sourceDir() + "/tests/exchange/golden/" + file);
  }

  std::string lines() const { return recorder->lines; }

  VellDesignHooks savedHooks;
  VellErrorReporter *previous = nullptr;
  RecordingReporter *recorder = nullptr;
  // Pointers here may be stale, because tests delete designs themselves. Check against the served
  // list before following one.
  std::vector<VellDesign *> made;
};

// Five lines long, which matters to tests that expect a line number in a message. Its table
// defines block 0 alone, so identities in the texts that follow it are written as <0-n>.
const char kHead[] =
    "Format = \"vell_r3.0\"\n\nVELL_OIDS (\n\t(0 = "
    "0x01000004D2000035A4E9000000162E0000000000)\n)\n";

// ---- Writing ----

TEST_F(IOVellTest, WorkspaceDesignIsWrittenInTheExactLayout) {
  VellDesign *design = workspaceDesign("ws");
  bool ok = false;
  std::string text = writeToText(design, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(masked(text), golden("workspace.vell"));
  // The nesting count must be back at zero after a write, otherwise the next one would start as if
  // it were already inside an object.
  EXPECT_EQ(IOVell::instance()->depth(), 0);
}

// The second write is compared with the first without masking, so the block keys have to survive
// the trip as well: the reader must take them from the file and not make new ones.
TEST_F(IOVellTest, WorkspaceDesignRoundTripsThroughAFile) {
  VellDesign *design = workspaceDesign("wsfile");
  std::string path = velltest::tempDir() + "/wsfile.vell";
  FILE *out = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(IOVell::instance()->write(out, design));
  // Buffered bytes may reach the disk only at fclose, so its result is checked before the file is
  // read again.
  ASSERT_EQ(std::fclose(out), 0);
  std::string first = velltest::readFile(path);
  // The design must be gone before the read, so that the new one does not meet another of the same
  // name in memory. Clearing made drops the pointer that is now stale.
  delete design;
  made.clear();

  FILE *in = std::fopen(path.c_str(), "r");
  char line[64];
  // Consumes the format line, which is 21 characters with its newline and so fits the buffer in
  // one call.
  ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
  VellDesign *again = IOVell::instance()->read(in, nullptr, "wsfile");
  std::fclose(in);
  ASSERT_NE(again, nullptr) << lines();
  made.push_back(again);
  VellObject *root = again->root();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getString("fontname", 0), "Helvetica");
  EXPECT_EQ(root->getInteger("fontsize", 0), 10);
  EXPECT_EQ(root->getDouble("pagesizey", 0), 11.0);
  EXPECT_EQ(root->getBoolean("landscapemode", 0), 1);
  // The file holds just the name of its schema. Getting the very same object back shows that the
  // reader resolved the name to the design in memory.
  EXPECT_EQ(again->schemaAt(0), schema);
  EXPECT_EQ(writeToText(again), first);
  EXPECT_EQ(lines(), "");
}

TEST_F(IOVellTest, EveryValueKindHasItsFormat) {
  VellDesign *design = workspaceDesign("kinds");
  VellObject *root = design->root();
  VellAggregate *objects = list(root, "objects");
  VellObject *box = newObject(design, "Box");
  VellObject *other = newObject(design, "Box");
  objects->append(box);
  objects->append(box);  // the second element is a reference
  objects->append(other);
  // The backslash before "nl" must come out doubled, or a reader would take it for a newline
  // escape. In the last part the byte 1 is followed by the character '1', which must not be
  // mistaken for one more octal digit.
  box->putString("tab\tquote\"back\\nl\n\001\351\0011", "name", 0);
  box->putDouble(1.0 / 3.0, "x", 0);
  box->putFloat(0.1, "f", 0);
  box->putLogical(3, "t", 0);
  box->putShort(-7, "h", 0);
  box->putObject(other, "next", 0);
  other->putDouble(1e300, "x", 0);
  other->putLogical(2, "t", 0);
  std::string text = writeToText(design);
  EXPECT_EQ(masked(text), golden("kinds.vell"));
}

TEST_F(IOVellTest, TextsAreQuotedWithTheirEscapes) {
  // An octal escape is as short as it can be when no digit follows: byte 1 before 'f' becomes \1f.
  // Before a digit that would be ambiguous, so byte 1 before '7' becomes \0017, which reads back
  // as the byte and then the digit.
  const struct {
    const char *text;
    const char *quoted;
  } cases[] = {
      {"a\nb\tc\"d\\e\001f\351", "\"a\\nb\\tc\\\"d\\\\e\\1f\\351\""},
      {"\b\v\f\033\177", "\"\\b\\v\\f\\33\\177\""},
      // A digit after an octal escape gets all three digits.
      {"\0017\0331\3519x", "\"\\0017\\0331\\3519x\""},
      {"", "\"\""},
  };
  for (const auto &c : cases) EXPECT_EQ(vellTextQuote(c.text), c.quoted) << c.quoted;
  // A null text and an empty text stay distinct in the file: the first is a bare dollar sign, the
  // second a pair of quotes.
  EXPECT_EQ(vellTextQuote(nullptr), "$");
}

TEST_F(IOVellTest, EscapesAndLongTextsReadBackAsTheSameBytes) {
  VellDesign *design = workspaceDesign("texts");
  VellObject *box = newObject(design, "Box");
  list(design->root(), "objects")->append(box);
  // Holds a real backslash before a '1', which must not come back as the byte 1, next to real
  // control bytes with and without a digit after them.
  std::string escaped = "n\nt\tq\"b\\1\001e\351z\0017\0331";
  // Longer than the 64 KiB block the reader works with, so the text cannot lie within a single
  // block. The quote near its end checks that escapes are still handled after the crossing.
  std::string longText(100000, 'x');
  longText += "\"end";
  box->putString(escaped.c_str(), "name", 0);
  VellObject *second = newObject(design, "Box");
  second->putString(longText.c_str(), "name", 0);
  box->putObject(second, "next", 0);
  std::string text = writeToText(design);
  delete design;
  made.clear();
  VellDesign *again = readText(text, "texts");
  ASSERT_NE(again, nullptr) << lines();
  auto *objects = dynamic_cast<VellAggregate *>(again->root()->getObject("objects", 0));
  ASSERT_NE(objects, nullptr);
  VellObject *box2 = objects->getObject(0);
  ASSERT_NE(box2, nullptr);
  EXPECT_EQ(std::string(box2->getString("name", 0)), escaped);
  VellObject *next = box2->getObject("next", 0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(std::string(next->getString("name", 0)), longText);
}

TEST_F(IOVellTest, SharedObjectsSelectsAndLogicalsReadBack) {
  VellDesign *design = workspaceDesign("shared");
  VellAggregate *objects = list(design->root(), "objects");
  VellObject *box = newObject(design, "Box");
  objects->append(box);
  objects->append(box);
  // The value 3 is not kept as such: it is written as unknown and reads back as 2, which is
  // checked below. The final comparison still holds because both values are written alike.
  box->putLogical(3, "t", 0);
  VellObject *unset = newObject(design, "Choice");
  // A union with no type selected. It must be written as an object with no value, and read back
  // with selected() still null.
  box->putObject(unset, "choice", 0);
  VellObject *other = newObject(design, "Box");
  objects->append(other);
  auto *chosen = dynamic_cast<VellUnion *>(newObject(design, "Choice"));
  chosen->selectTypeNamed("k");
  // The member k is an int, so its storage takes the four bytes of an int32_t. The value is copied
  // in bytes because value() gives untyped storage.
  int32_t k = 42;
  std::memcpy(chosen->value(), &k, sizeof k);
  other->putObject(chosen, "choice", 0);
  std::string text = writeToText(design);
  EXPECT_NE(text.find("choice: (<0-0> Choice)"), std::string::npos) << text;
  delete design;
  made.clear();

  VellDesign *again = readText(text, "shared");
  ASSERT_NE(again, nullptr) << lines();
  auto *list2 = dynamic_cast<VellAggregate *>(again->root()->getObject("objects", 0));
  ASSERT_NE(list2, nullptr);
  ASSERT_EQ(list2->count(), 3u);
  // Compares addresses: the list must hold one object twice, not two equal copies.
  EXPECT_EQ(list2->getObject(0), list2->getObject(1));
  VellObject *box2 = list2->getObject(0);
  EXPECT_EQ(box2->getLogical("t", 0), 2);
  auto *unset2 = dynamic_cast<VellUnion *>(box2->getObject("choice", 0));
  ASSERT_NE(unset2, nullptr);
  EXPECT_EQ(unset2->selected(), nullptr);
  auto *chosen2 = dynamic_cast<VellUnion *>(list2->getObject(2)->getObject("choice", 0));
  ASSERT_NE(chosen2, nullptr);
  ASSERT_NE(chosen2->selected(), nullptr);
  EXPECT_STREQ(chosen2->selected()->name(), "k");
  int32_t k2 = 0;
  std::memcpy(&k2, chosen2->value(), sizeof k2);
  EXPECT_EQ(k2, 42);
  EXPECT_EQ(writeToText(again), text);
}

TEST_F(IOVellTest, ReferencesToOtherDesignsAndToDesigns) {
  VellDesign *target = workspaceDesign("target");
  VellDesign *design = workspaceDesign("holder");
  VellObject *box = newObject(design, "Box");
  list(design->root(), "objects")->append(box);
  // The box belongs to the other design although only this one refers to it. It must therefore be
  // written as a reference with the name of its design, not in full at the place where it is met.
  VellObject *far = newObject(target, "Box");
  box->putObject(far, "next", 0);
  std::string text = writeToText(design);
  EXPECT_NE(text.find("next: <\"target\" 0-0>"), std::string::npos) << text;
  EXPECT_NE(text.find("\t(0 = 0x"), std::string::npos) << text;
  EXPECT_NE(text.find("<\"wstest\">"), std::string::npos) << text;
}

TEST_F(IOVellTest, ExternalReferencesWhoseTargetIsMissingAreWrittenAgain) {
  // No design called "nowhere" can be found, so the reference cannot be turned into an object. The
  // root is null too, so the box is not reachable from it and still has to be written.
  std::string file = std::string(kHead) +
                     "\nVELL_DESIGN (VellDesign\n\tname: \"lost\"\n\troot: $\n"
                     "\tschemas: (<0-1> ListOfVellDesign <\"wstest\">)\n)\n\n"
                     "STEP_OBJECTS (\n\t(<0-2> Box next: <\"nowhere\" 0-7>)\n)\n";
  VellDesign *design = readText(file, "lost");
  ASSERT_NE(design, nullptr) << lines();
  // The handle of the target stays 7, while its block number goes from 0 in the text that was read
  // to 1 in the text that is written.
  bool ok = false;
  std::string text = writeToText(design, &ok);
  EXPECT_TRUE(ok) << lines();
  // The target's block is numbered in the file's own table.
  EXPECT_NE(text.find("next: <\"nowhere\" 1-7>"), std::string::npos) << text;
  EXPECT_EQ(lines().find("Corrupted Object Identifier"), std::string::npos) << lines();
}

TEST_F(IOVellTest, DeepChainsAreWrittenWithBoundedNestingAndReadBack) {
  VellDesign *design = workspaceDesign("chain");
  VellObject *first = newObject(design, "Box");
  list(design->root(), "objects")->append(first);
  VellObject *at = first;
  const int kLength = 700;
  // Starts at 1 because the first box already exists, so the chain has 700 boxes in all. If a link
  // were lost where the writer stops nesting and goes on elsewhere, the count after reading would
  // be lower.
  for (int i = 1; i < kLength; ++i) {
    VellObject *next = newObject(design, "Box");
    next->putInteger(i, "h", 0);
    at->putObject(next, "next", 0);
    at = next;
  }
  std::string text = writeToText(design);
  delete design;
  made.clear();
  VellDesign *again = readText(text, "chain");
  ASSERT_NE(again, nullptr) << lines();
  auto *objects = dynamic_cast<VellAggregate *>(again->root()->getObject("objects", 0));
  int length = 0;
  for (VellObject *o = objects->getObject(0); o; o = o->getObject("next", 0)) ++length;
  EXPECT_EQ(length, kLength);
}

TEST_F(IOVellTest, StaleMarksOfAWrappedGenerationDoNotHideObjects) {
  VellDesign *design = workspaceDesign("stale");
  VellObject *box = newObject(design, "Box");
  list(design->root(), "objects")->append(box);
  // Written before the marks are forged, so the traversal generation read next already counts this
  // write and its successor is the one the second write will use.
  std::string expected = writeToText(design);
  // The marks a traversal 65536 generations ago would have left.
  uint16_t next = uint16_t(traversalGeneration() + 1);
  // Generation 0 is skipped: after 65535 the sum wraps to 0 in 16 bits, and the next mark in use
  // is 1.
  if (next == 0) next = 1;
  design->root()->setVisitMark(next);
  box->setVisitMark(next);
  design->setVisitMark(next);
  // Blocks are looked up by the first identifier in them, block number times block size. A number
  // may have no block, hence the test for null.
  for (int n = 0; n < vellOidIndex()->blockCount(); ++n) {
    if (OIDBlock *block = vellOidIndex()->blockOf(uint32_t(n) * kOidBlockSize)) block->pass = next;
  }
  EXPECT_EQ(writeToText(design), expected);
}

TEST_F(IOVellTest, WriteObjectPrintsOneObjectAndWhatItReaches) {
  VellDesign *design = workspaceDesign("print");
  VellObject *box = newObject(design, "Box");
  VellObject *next = newObject(design, "Box");
  box->putObject(next, "next", 0);
  // writeObject prints identities, and neither box has been through a full write, so numbers are
  // assigned first. They show in the output as 0-0 for box and 0-1 for next.
  vellOidIndex()->assignOids(design);
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  IOVell::instance()->writeObject(stream, next);
  IOVell::instance()->writeObject(stream, box);
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  // A print starts with a newline and ends with a parenthesis and two newlines, so three newlines
  // stand between the two prints.
  EXPECT_EQ(text.substr(0, 12), "\n(<0-1> Box\n");
  // Each print is a pass of its own: the object comes out in full again.
  EXPECT_NE(text.find(")\n\n\n(<0-0> Box\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tnext: (<0-1> Box\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 3), ")\n\n");
}

// ---- Reading ----

TEST_F(IOVellTest, HandWrittenFileWithCommentsInstancesAndForwardReferences) {
  std::string file = std::string(kHead) +
                     "/* a comment\n spanning lines **/ still a comment */\n"
                     "VELL_DESIGN (VellDesign\n\tname: \"hand\"\n\troot: <#1>\n"
                     "\tschemas: (<0-1> ListOfVellDesign <\"wstest\">)\n)\n\n"
                     "STEP_OBJECTS ( /* objects follow */\n"
                     "\t(<#1> Workspace objects: (<#2> ListOfVellObject <#3> <0-9> <#3> $)\n"
                     "\t\tfontsize: 012 pagesizex: +2.5e1 pagesizey: 3 landscapemode: true)\n"
                     "\t(<#3> Box name: \"three\" x: -1.5E+2.9 h: 0x)\n"
                     "\t(<0-9> Box name: \"nine\" next: <#3> t: unknown zzz: (1 2) o: <0-9>)\n"
                     ")\nanything after the section is not read (((\n";
  VellDesign *design = readText(file, "hand");
  ASSERT_NE(design, nullptr) << lines();
  VellObject *root = design->root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->getInteger("fontsize", 0), 10);  // octal
  EXPECT_EQ(root->getDouble("pagesizex", 0), 25.0);
  EXPECT_EQ(root->getDouble("pagesizey", 0), 3.0);
  EXPECT_EQ(root->getBoolean("landscapemode", 0), 1);
  auto *objects = dynamic_cast<VellAggregate *>(root->getObject("objects", 0));
  ASSERT_NE(objects, nullptr);
  // The null written as $ takes a place in the list like the references do, so the count is 4.
  ASSERT_EQ(objects->count(), 4u);
  VellObject *three = objects->getObject(0);
  VellObject *nine = objects->getObject(1);
  ASSERT_NE(three, nullptr);
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(objects->getObject(2), three);
  EXPECT_EQ(objects->getObject(3), nullptr);
  EXPECT_STREQ(three->getString("name", 0), "three");
  // The exponent ends at the point: -1.5E+2.9 is read as -1.5E+2, which is -150, and the rest of
  // the token is dropped.
  EXPECT_EQ(three->getDouble("x", 0), -150.0);
  EXPECT_EQ(nine->getObject("next", 0), three);
  EXPECT_EQ(nine->getLogical("t", 0), 2);
  EXPECT_EQ(nine->getOID("o", 0), nine->oid());
  // An object known in the file only by an instance number is given a real identifier on reading.
  EXPECT_NE(three->oid(), 0u);
  EXPECT_NE(
      lines().find("\"hand\", line 18: \"zzz\" is not an attribute in \"Box\", skipping value"),
      std::string::npos)
      << lines();
  EXPECT_NE(lines().find("Problems reading integer in attribute \"h\"."), std::string::npos)
      << lines();
}

// Records of one domain naming their attributes in changing orders and
// cases, with an unknown name among them, read every value where it
// belongs and report the unknown name each time; reals take the value
// strtod gives them, out of range and at the edges of the subnormals too.
TEST_F(IOVellTest, AttributesInAnyOrderAndRealsAtTheirEdgesReadAsWritten) {
  // The expected real is kept as text and converted by strtod in the test, so it is compared with
  // the library's own rounding. Where the record has trailing characters, as in 12.e2.5, the text
  // here stops at the part that counts, 12.e2.
  struct Case {
    const char *record;
    const char *name;
    const char *x;  // as strtod reads it
    int h;
  };
  const Case cases[] = {
      {"name: \"a\" x: 1.5 h: 1", "a", "1.5", 1},
      {"h: 2 name: \"b\" x: +2.5", "b", "2.5", 2},
      {"NAME: \"c\" zzz: 1 x: 1e999 H: 3", "c", "1e999", 3},
      {"x: -1e999 name: \"d\" zzz: (1 2) h: 4", "d", "-1e999", 4},
      {"name: \"e\" x: 1e-999 h: 5", "e", "1e-999", 5},
      {"name: \"f\" x: 4.9406564584124654e-324 h: 6", "f", "4.9406564584124654e-324", 6},
      {"name: \"g\" x: 2.2250738585072011e-308 h: 7", "g", "2.2250738585072011e-308", 7},
      {"x: 0.1000000000000000055511151231257827021181583404541015625 h: 8 name: \"h\"", "h",
       "0.1000000000000000055511151231257827021181583404541015625", 8},
      {"name: \"i\" x: -0.0 h: 9", "i", "-0.0", 9},
      {"name: \"j\" x: 12.e2.5 h: 10", "j", "12.e2", 10},
      {"name: \"k\" x: 7E h: 11", "k", "7", 11},
  };
  // The schema list is numbered 99 to keep clear of the records, which are numbered from 1 in the
  // order of the table.
  std::string file = std::string(kHead) +
                     "\nVELL_DESIGN (VellDesign\n\tname: \"orders\"\n\troot: <0-1>\n"
                     "\tschemas: (<0-99> ListOfVellDesign <\"wstest\">)\n)\n\n"
                     "STEP_OBJECTS (\n";
  int block = 1;
  for (const Case &c : cases) {
    file += "\t(<0-" + std::to_string(block++) + "> Box " + c.record + ")\n";
  }
  file += ")\n";
  VellDesign *design = readText(file, "orders");
  ASSERT_NE(design, nullptr) << lines();
  // The low twelve bits of an identifier are the handle within its block, so clearing them gives
  // the start of the block. Adding the number from a record then gives the identifier of its
  // object.
  uint32_t base = design->root()->oid() & ~0xfffu;
  block = 1;
  for (const Case &c : cases) {
    VellObject *box = vellOidIndex()->findObject(base | uint32_t(block++), design);
    ASSERT_NE(box, nullptr) << c.record;
    EXPECT_STREQ(box->getString("name", 0), c.name) << c.record;
    const double x = box->getDouble("x", 0);
    const double expected = std::strtod(c.x, nullptr);
    // Compares bytes because == holds -0.0 and 0.0 to be equal, and the sign of zero has to
    // survive.
    EXPECT_EQ(std::memcmp(&x, &expected, sizeof x), 0) << c.record << ": " << x;
    EXPECT_EQ(box->getShort("h", 0), c.h) << c.record;
  }
  int unknown = 0;
  const std::string message = "\"zzz\" is not an attribute in \"Box\", skipping value";
  for (size_t at = lines().find(message); at != std::string::npos;
       at = lines().find(message, at + 1)) {
    ++unknown;
  }
  // Two of the records contain the unknown name. The second must be reported again although the
  // first has already been met for the same domain.
  EXPECT_EQ(unknown, 2) << lines();
}

// The reader takes its file in blocks of 64 KiB: records that straddle the
// end of a block, at every byte of them, read as anywhere else, messages
// name the right line, and the stream is left just after the last
// parenthesis read.
TEST_F(IOVellTest, RecordsAcrossTheReadersBlocksReadAsAnywhereElse) {
  const std::string records =
      "\t(<0-2> Box name: \"a\\tb\" x: -12.75e1 h: 012 t: UNKNOWN next: <0-3> zzz: 1)\n"
      "\t(<0-3> Box name: \"c\" x: 3 /* a\ncomment */ h: 4)\n";
  // After the first line, the text up to the closing comment mark takes 65536 bytes when shift is
  // 0, so the block ends right there. Each step moves that end one byte further through the
  // records, and the last one puts it just after the final parenthesis.
  for (size_t shift = 0; shift <= records.size() + 2; ++shift) {
    std::string head = std::string(kHead) +
                       "\nVELL_DESIGN (VellDesign\n\tname: \"blocks\"\n\troot: <0-2>\n"
                       "\tschemas: (<0-1> ListOfVellDesign <\"wstest\">)\n)\n\n"
                       "STEP_OBJECTS (\n/*";
    const size_t firstLine = head.find('\n') + 1;
    // The first block ends `shift` bytes into the records.
    const size_t padding = 65534 - shift - head.size() + firstLine;
    // A newline after every 60 dashes makes the padding many lines long, so a wrong line count
    // across the block would show in the message checked below.
    for (size_t i = 0; i < padding; ++i) head += i % 61 == 60 ? '\n' : '-';
    const std::string file = head + "*/\n" + records + ")after";
    // Designs of earlier rounds stay in memory until TearDown, so each round reads under a name of
    // its own.
    const std::string name = "blocks" + std::to_string(shift);
    SCOPED_TRACE(name);

    recorder->lines.clear();
    FILE *stream = fmemopen(const_cast<char *>(file.data()), file.size(), "r");
    ASSERT_NE(stream, nullptr);
    int c;
    while ((c = std::getc(stream)) != EOF && c != '\n') {
    }
    VellDesign *design = IOVell::instance()->read(stream, nullptr, name.c_str());
    const long left = std::ftell(stream);
    std::fclose(stream);
    ASSERT_NE(design, nullptr) << lines();
    made.push_back(design);
    // The reader takes in more than it needs, so it has to put the stream back to the byte after
    // the last parenthesis. That leaves the five bytes of "after" unread.
    EXPECT_EQ(left, long(file.size() - std::strlen("after")));

    VellObject *a = design->root();
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getString("name", 0), "a\tb");
    EXPECT_EQ(a->getDouble("x", 0), -127.5);
    EXPECT_EQ(a->getShort("h", 0), 10);
    EXPECT_EQ(a->getLogical("t", 0), 2);
    VellObject *b = a->getObject("next", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getString("name", 0), "c");
    EXPECT_EQ(b->getDouble("x", 0), 3.0);
    EXPECT_EQ(b->getShort("h", 0), 4);
    const size_t zzz = file.find("zzz");
    // Lines are counted from the start of the whole text, the format line included, although the
    // reader does not see that line.
    const long line = 1 + std::count(file.begin(), file.begin() + long(zzz), '\n');
    EXPECT_NE(lines().find("\"" + name + "\", line " + std::to_string(line) +
                           ": \"zzz\" is not an attribute in \"Box\", skipping value"),
              std::string::npos)
        << lines();
  }
}

// Integers read as written, in decimal and in octal, up to the limits of
// 32 bits; a token that is no integer is reported and reads as 0.
TEST_F(IOVellTest, IntegersReadToTheirLimitsAndBadOnesAreReported) {
  // A leading zero means octal, so 012 is 10 and 09 is an error because 9 is no octal digit. A
  // fraction is cut, 1.9 giving 1, and an exponent is applied, 1e3 giving 1000. One past the
  // largest value, 2147483648, is reported and does not wrap.
  struct Case {
    const char *value;
    int32_t expected;
    bool reported;
  };
  const Case cases[] = {
      {"7", 7, false},         {"0", 0, false},
      {"00", 0, false},        {"012", 10, false},
      {"09", 0, true},         {"2147483647", 2147483647, false},
      {"2147483648", 0, true}, {"-2147483648", -2147483647 - 1, false},
      {"+12", 12, false},      {"99999999999999999999", 0, true},
      {"1.9", 1, false},       {"1e3", 1000, false},
      {"0x1F", 0, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "integer" + std::to_string(n++);
    SCOPED_TRACE(c.value);
    recorder->lines.clear();
    std::string file = std::string(kHead) + "\nVELL_DESIGN (VellDesign\n\tname: \"" + name +
                       "\"\n\troot: <0-1>\n\tschemas: (<0-2> ListOfVellDesign <\"wstest\">)\n)\n\n"
                       "STEP_OBJECTS (\n\t(<0-1> Workspace\n\t\tfontsize: " +
                       c.value + "\n\t\tpagesizey: 3)\n)\n";
    VellDesign *design = readText(file, name.c_str());
    ASSERT_NE(design, nullptr) << lines();
    ASSERT_NE(design->root(), nullptr);
    EXPECT_EQ(design->root()->getInteger("fontsize", 0), c.expected);
    // The attribute after the bad one must still get its value: a failed integer costs that value
    // alone, not the rest of the record.
    EXPECT_EQ(design->root()->getDouble("pagesizey", 0), 3.0) << lines();
    EXPECT_EQ(
        lines().find("Problems reading integer in attribute \"fontsize\".") != std::string::npos,
        c.reported)
        << lines();
  }
}

TEST_F(IOVellTest, DuplicatesExternalIdentitiesAndMissingInstances) {
  std::string file = std::string(kHead) +
                     "\nVELL_DESIGN (VellDesign\n\tname: \"dups\"\n\troot: <0-2>\n"
                     "\tschemas: (<0-1> ListOfVellDesign <\"wstest\">)\n)\n\n"
                     "STEP_OBJECTS (\n"
                     "\t(<0-2> Box name: \"first\" next: <0-8>)\n"
                     "\t(<0-2> Box name: \"second\")\n"
                     "\t(<\"elsewhere\" 0-3> Box name: \"far\")\n"
                     "\t(<0-4> Box next: <#77>)\n"
                     "\t(<0-5> Box name \"no colon\" h: 3)\n"
                     "\t(<0-6> Box h: 4)\n"
                     ")\n";
  VellDesign *design = readText(file, "dups");
  ASSERT_NE(design, nullptr) << lines();
  // The first record with an identity wins. The second is skipped as a whole, so its name does not
  // replace the one already read.
  EXPECT_STREQ(design->root()->getString("name", 0), "first");
  EXPECT_NE(lines().find("Object <0-2> already defined, skipping."), std::string::npos) << lines();
  EXPECT_NE(lines().find("OID <\"elsewhere\" 0-3> is an external reference, skipping."),
            std::string::npos)
      << lines();
  // The handle that never arrived is not left reserved in the index.
  uint32_t base = design->root()->oid() & ~0xfffu;
  // Handle 8 was only referred to, in the first record, and no record defines it. The reference
  // itself is left null, as the next check shows.
  EXPECT_EQ(vellOidIndex()->findObject(base | 8, design), nullptr);
  EXPECT_EQ(design->root()->getObject("next", 0), nullptr);
  // A missing colon drops the rest of that record only.
  EXPECT_NE(lines().find("Separating colon missing."), std::string::npos) << lines();
  VellObject *five = vellOidIndex()->findObject(base | 5, design);
  VellObject *six = vellOidIndex()->findObject(base | 6, design);
  ASSERT_NE(five, nullptr);
  ASSERT_NE(six, nullptr);
  // The missing colon comes before h in this record, so the 3 is not stored and h keeps its zero.
  EXPECT_EQ(five->getShort("h", 0), 0);
  EXPECT_EQ(six->getShort("h", 0), 4);
}

TEST_F(IOVellTest, AReadStartedDuringAReadLeavesTheOuterReadIntact) {
  std::string inner = std::string(kHead) +
                      "\nVELL_DESIGN (VellDesign\n\tname: \"ondemand\"\n\troot: <0-2>\n)\n\n"
                      "STEP_OBJECTS (\n\t(<0-2> VellObject)\n)\n";
  // The text is a local string, so the pointer has to be cleared again before the test ends. From
  // here on, looking up the name "ondemand" starts a read.
  onDemandText = &inner;
  // Looking up "Box" resolves the schema list, which reads "ondemand".
  std::string outer = std::string(kHead) +
                      "\nVELL_DESIGN (VellDesign\n\tname: \"outer\"\n\troot: <#1>\n"
                      "\tschemas: (<0-1> ListOfVellDesign <\"ondemand\"> <\"wstest\">)\n)\n\n"
                      "STEP_OBJECTS (\n\t(<#1> Box name: \"outer box\" next: <#2>)\n"
                      "\t(<#2> Box name: \"second\")\n)\n";
  // The inner read happens while this one is under way. The instance numbers <#1> and <#2>, the
  // position in the text and the open lists of the outer read must all survive it.
  VellDesign *design = readText(outer, "outer");
  onDemandText = nullptr;
  // The hook made this design, not readText, so it is added to the list by hand. The pointer has
  // been cleared first, so this only looks in memory, and it comes before the assertions because a
  // failing one returns at once.
  if (VellDesign *read = findDesign(kOnDemandName)) made.push_back(read);
  ASSERT_NE(design, nullptr) << lines();
  ASSERT_NE(findDesign(kOnDemandName), nullptr) << lines();
  VellObject *root = design->root();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->getString("name", 0), "outer box");
  ASSERT_NE(root->getObject("next", 0), nullptr);
  EXPECT_STREQ(root->getObject("next", 0)->getString("name", 0), "second");
}

TEST_F(IOVellTest, AFailedWriteAnswersFalse) {
  VellDesign *design = workspaceDesign("full");
  // This device opens normally but fails on writing. A short text may sit in the stream's buffer
  // until it is flushed, so the writer cannot judge success by the calls that fill the buffer
  // alone.
  FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(IOVell::instance()->write(full, design));
  std::fclose(full);
  EXPECT_EQ(IOVell::instance()->depth(), 0);
}

// The message is compared as a substring. A text that does not begin with the format line gets one
// added before it is read.
struct BadFile {
  const char *name;
  std::string text;
  const char *message;
};

TEST_F(IOVellTest, BadFilesAreRefusedWithTheirMessage) {
  const std::string design =
      "\nVELL_DESIGN (VellDesign\n\tname: \"bad\"\n\troot: $\n"
      "\tschemas: (<0-1> ListOfVellDesign <\"wstest\">)\n)\n";
  const std::string objects = "\nSTEP_OBJECTS (\n";
  const std::string head = kHead;
  // The cases stop the reader at successive stages: the identity table, the design record, the
  // section keyword, and single records. In "gap" the table has blocks 0 and 2 and the record uses
  // block 1. In "deep" the first parenthesis without an identity must end the read, so the other
  // 4999 are not followed.
  const BadFile cases[] = {
      {"no oids", "VELL_OID (\n)\n", "\"VELL_OIDS\" keyword missing."},
      {"no paren", "VELL_OIDS\n", "Opening paren missing."},
      {"negative", "VELL_OIDS (\n\t(-1 = 0x01000004D2000035A4E9000000162E0000000000)\n)\n",
       "Bad oid definition."},
      {"absurd", "VELL_OIDS (\n\t(99999999 = 0x01000004D2000035A4E9000000162E0000000000)\n)\n",
       "Bad oid definition."},
      {"short key", "VELL_OIDS (\n\t(0 = 0x0100)\n)\n", "Bad oid definition."},
      {"gap",
       "VELL_OIDS (\n\t(0 = 0x01000004D2000035A4E9000000162E0000000000)\n"
       "\t(2 = 0x01000004D2000035A4E9000000162F0000000000)\n)\n" +
           design + objects + "\t(<1-3> Box)\n)\n",
       "Bad Object Identifier."},
      {"keyword prefix", head + design + "\nSTEP_OBJECTSX (\n)\n",
       "\"STEP_OBJECTS\" keyword missing."},
      {"design domain", head + "\nVELL_DESIGN (ListOfSTR\n)\n",
       "Domain \"ListOfSTR\" is not a type of VellDesign."},
      {"design domain unknown", head + "\nVELL_DESIGN (Box\n)\n", "Domain \"Box\" not found."},
      {"unknown domain", head + design + objects + "\t(<0-2> Nothing)\n)\n",
       "Unknown domain \"Nothing\"."},
      {"not a record", head + design + objects + "\t<0-2>\n)\n", "Must be an object definition."},
      {"no identity", head + design + objects + "\t(Box)\n)\n", "Object identifier missing."},
      {"unclosed", head + design + objects + "\t(<0-2> Box)\n", "Closing parenthesis not found."},
      {"unterminated string", head + design + objects + "\t(<0-2> Box name: \"abc",
       "Closing parenthesis not found."},
      {"deep", head + design + objects + "\t(<0-2> Box next: " + std::string(5000, '('),
       "Object identifier missing."},
      {"bad value", head + design + objects + "\t(<0-2> Box next: 12)\n)\n",
       "Expecting an object type"},
  };
  for (const BadFile &c : cases) {
    recorder->lines.clear();
    std::string text =
        c.text.rfind("Format", 0) == 0 ? c.text : "Format = \"vell_r3.0\"\n" + c.text;
    // The distance from the start of the array is the index of the case, which gives each its own
    // design name.
    std::string name = std::string("bad_") + std::to_string(&c - cases);
    VellDesign *read = readText(text, name.c_str());
    // The recorder's exit returns, so the reader itself has to give up and answer null after it
    // has reported the error.
    EXPECT_EQ(read, nullptr) << c.name;
    EXPECT_NE(lines().find(c.message), std::string::npos) << c.name << "\n" << lines();
  }
}

TEST_F(IOVellTest, AnErrorEndsTheProcessAtTheDefaultExitLevel) {
  // The recording reporter does not end the process, so the real one is needed here. The statement
  // runs in a child process, so the exit and the changed message stream do not touch this one.
  VELL.setErrorReporter(previous);
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        readText("Format = \"vell_r3.0\"\nVELL_OIDS (\n\t(0 = 0x12)\n)\n", "ends");
      },
      ::testing::ExitedWithCode(1), "\"ends\", line 3: error: Bad oid definition.");
  VELL.setErrorReporter(recorder);
}

// ---- Through the design server ----

// Stands in for the first-line dispatch of the system's own extensions:
// consumes the format line and hands the rest to the text reader.
class FirstLineDispatch : public IORoot {
 public:
  // Drops the format line without looking at it, so whatever follows is taken as the text format.
  VellDesign *readContents(VellRepository *repository, FILE *file, const char *name) override {
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
    }
    return IOVell::instance()->read(file, repository, name);
  }
};

TEST(IOVellServerTest, DesignsAreSavedAndReadThroughTheServer) {
  vellSetFixedTime(1700000000);
  VellErrorReporter *previous = VELL.errorReporter();
  RecordingReporter recorder;
  VELL.setErrorReporter(&recorder);
  VellServer *server = VellServer::prototype();
  ASSERT_NE(server, nullptr);
  server->activate();
  // The one text handler is the one its format tag names.
  EXPECT_EQ(server->findFormatByTag("vell_r3.0"), IOVell::instance());
  // Static because the registration is not undone at the end of the test, so the object has to
  // outlive it.
  static FirstLineDispatch dispatch;
  IORoot::registerExtension(&dispatch, "vtx");
  velltest::SearchPathGuard pathGuard(server);
  // The design is saved in the same directory, so that looking it up by name later finds the file.
  server->setSearchPath(velltest::tempDir().c_str());

  VellDesign *builtinDesign = server->builtinSchema();
  ASSERT_NE(builtinDesign, nullptr);
  // Builds a schema of its own and does not use the one of the fixture, so this test can run alone
  // or in any order.
  auto *schemaDesign = new VellDesign();
  schemaDesign->setName("srvtest");
  auto *workspace = new (schemaDesign->dflt_section()) VellDomain("Workspace");
  workspace->addSupertype(builtinDesign->findDomain("VellStructure"));
  workspace->addAttribute("objects", builtinDesign->findDomain("ListOfVellObject"));
  workspace->addAttribute("fontname", builtinDesign->findDomain("STR"));
  workspace->addAttribute("pagesizex", builtinDesign->findDomain("double"));
  workspace->addAttribute("landscapemode", builtinDesign->findDomain("VellBoolean"));
  workspace->activate();

  auto *design = new VellDesign("srvdata", schemaDesign);
  design->setDirectory(velltest::tempDir().c_str());
  schemaDesign->setModified(false);
  // The save format is changed for this one save and put back before the result is asserted, since
  // a failed assertion would return and leave it changed for later tests.
  IORoot *previousFormat = server->saveFormat();
  server->setSaveFormat(IOVell::instance());
  VellObject *root = workspace->createObject(design, 0);
  design->setRoot(root);
  root->putString("Helvetica", "fontname", 0);
  root->putDouble(8.5, "pagesizex", 0);
  root->putBoolean(0, "landscapemode", 0);
  bool saved_ok = server->save(design, nullptr, "vtx");
  server->setSaveFormat(previousFormat);
  ASSERT_TRUE(saved_ok) << recorder.lines;
  std::string path = velltest::tempDir() + "/srvdata.vtx";
  std::string saved = velltest::readFile(path);
  EXPECT_EQ(saved.rfind("Format = \"vell_r3.0\"\n", 0), 0u) << saved;
  // With the design gone from memory, the lookup that follows has to find and read the file.
  delete design;

  VellDesign *again = server->findDesign("srvdata");
  ASSERT_NE(again, nullptr) << recorder.lines;
  ASSERT_NE(again->root(), nullptr);
  EXPECT_STREQ(again->root()->getString("fontname", 0), "Helvetica");
  EXPECT_EQ(again->root()->getDouble("pagesizex", 0), 8.5);
  EXPECT_EQ(again->root()->getBoolean("landscapemode", 0), 0);
  char *buffer = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&buffer, &size);
  EXPECT_TRUE(IOVell::instance()->write(stream, again));
  std::fclose(stream);
  // The written text equals the file from its first byte, so write puts out the format line
  // itself, while read expects it to be consumed already.
  EXPECT_EQ(std::string(buffer, size), saved);
  std::free(buffer);
  // The design goes before the schema, whose domain its root object was made from.
  delete again;
  delete schemaDesign;
  // The recorder is a local object, so the earlier reporter must be back in place before the
  // function returns.
  VELL.setErrorReporter(previous);
}

}  // namespace
