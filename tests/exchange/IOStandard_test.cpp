// The binary format: golden bytes of a small design, round trips of every
// kind of value, and crafted files that the reader must refuse without
// crashing, hanging or keeping half a design.
#include "exchange/IOStandard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/BINARY.h"
#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellManager.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellObject.h"
#include "core/VellPlacement.h"
#include "core/VellUnion.h"
#include "exchange/IOHandlers.h"
#include "exchange/VellServer.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::Recorder;

// A block of fixed key, so that the bytes written do not depend on the
// clock: byte 0 says which.
OIDBlock *fixedBlock(uint8_t which) {
  OIDKey key{};
  key[0] = 0x01;
  key[1] = which;
  key[5] = 0xB1;
  key[15] = 0x2E;
  return vellOidIndex()->findOrCreateBlock(key);
}

// The run-time schema "bintest": Kinds holds one attribute of every kind,
// Choice selects a Kinds object or an int.
struct Schema {
  VellDesign *design = nullptr;
  VellDomain *kinds = nullptr;
  VellDomain *choice = nullptr;
  VellDomain *list = nullptr;
};

const char *const kSimpleKinds[][2] = {
    {"f", "float"}, {"t", "VellBoolean"}, {"l", "VellLogical"}, {"o", "VellOID"},
    {"s", "STR"},   {"y", "byte"},        {"c", "char"},        {"d", "double"},
    {"i", "int"},   {"g", "long"},        {"h", "short"},       {"u", "uint"},
    {"v", "ulong"}, {"w", "ushort"},      {"e", "STR"},         {"bits", "BINARY"}};

Schema &schema() {
  static Schema s;
  if (s.design) return s;
  VellDesign *builtin = VellServer::current()->builtinSchema();
  s.design = new VellDesign();
  s.design->setName("bintest");
  s.kinds = new (s.design->dflt_section()) VellDomain("Kinds");
  s.kinds->addSupertype(builtin->findDomain("VellStructure"));
  s.choice = new (s.design->dflt_section()) VellDomain("Choice");
  s.choice->addSupertype(builtin->findDomain("VellUnion"));
  s.list = builtin->findDomain("ListOfVellObject");
  for (const auto &k : kSimpleKinds) s.kinds->addAttribute(k[0], builtin->findDomain(k[1]));
  s.kinds->addAttribute("ref", s.kinds);
  s.kinds->addAttribute("items", s.list);
  s.kinds->addAttribute("choice", s.choice);
  s.choice->addAttribute("k", s.kinds);
  s.choice->addAttribute("n", builtin->findDomain("int"));
  s.kinds->activate();
  s.choice->activate();
  // Fixed identities for everything the files name in this schema.
  OIDBlock *block = fixedBlock(0x11);
  uint32_t index = 0;
  VellCursor cursor;
  cursor.traverse(s.design);
  while (VellObject *object = cursor.next()) object->setOid(block->base | index++);
  // The built-in domains keep the type ids they carry as OIDs: they are the
  // same in every run, and other tests check them.
  s.design->setModified(false);
  return s;
}

std::string writeToString(VellDesign *design, bool *ok = nullptr) {
  std::string path = velltest::tempDir() + "/out.bin";
  FILE *file = std::fopen(path.c_str(), "wb");
  bool written = IOStandard::instance()->write(file, design);
  std::fclose(file);
  if (ok) *ok = written;
  return velltest::readFile(path);
}

// Reads bytes (after the first line) as the design `name`.
VellDesign *readFromString(const std::string &bytes, const char *name) {
  FILE *file = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
  if (!file) file = std::tmpfile();
  VellDesign *design = IOStandard::instance()->read(file, VellServer::current(), name);
  std::fclose(file);
  return design;
}

std::string afterFirstLine(const std::string &bytes) {
  size_t newline = bytes.find('\n');
  return newline == std::string::npos ? bytes : bytes.substr(newline + 1);
}

std::string u32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// The first-use form of a handle: 02 and its block's key with the index.
std::string firstUse(uint32_t handle) {
  OIDBlock *block = vellOidIndex()->blockOf(handle);
  std::string bytes(1, '\x02');
  bytes.append(reinterpret_cast<const char *>(block->key.data()), block->key.size());
  bytes[19] = char((bytes[19] & 0xf0) | ((handle >> 8) & 0x0f));
  bytes[20] = char(handle & 0xff);
  return bytes;
}

std::string text(const std::string &t) { return u32(uint32_t(t.size())) + t; }

class BinaryFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    VELL.setErrorReporter(&recorder_);
    VellServer::prototype()->activate();
    schema();
  }
  void TearDown() override {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) delete *it;
    VELL.setErrorReporter(saved_);
  }

  VellDesign *design(const char *name) {
    VellDesign *d = new VellDesign(name, schema().design);
    made_.push_back(d);
    return d;
  }
  VellDesign *keep(VellDesign *d) {
    if (d) made_.push_back(d);
    return d;
  }
  VellObject *kinds(VellDesign *d) { return schema().kinds->createObject(d, 0); }
  // Gives every object of the design a fixed identity in the block.
  void pinOids(VellDesign *d, uint8_t which) {
    OIDBlock *block = fixedBlock(which);
    uint32_t index = 1;
    VellCursor cursor;
    cursor.traverse(d);
    cursor.sectionKind(0);
    while (VellObject *object = cursor.next()) object->setOid(block->base | index++);
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  std::vector<VellDesign *> made_;
};

// A design whose root holds every marker: a domain named in its schema
// (04 07), an object of the attribute's own domain (05), a back reference
// (08), a null (03) and a whole-design reference (07 with the handle 0).
VellDesign *goldenDesign(BinaryFormat *, VellDesign *d, VellObject **rootOut) {
  VellObject *root = schema().kinds->createObject(d, 0);
  VellObject *child = schema().kinds->createObject(d, 0);
  root->putInteger(-2, "i", 0);
  root->putString("ab", "s", 0);
  root->putDouble(1.5, "d", 0);
  root->putLogical(3, "l", 0);
  root->putObject(child, "ref", 0);
  child->putObject(root, "ref", 0);
  d->setRoot(root);
  *rootOut = root;
  return d;
}

TEST_F(BinaryFormat, WritesTheGoldenBytesOfASmallDesign) {
  VellObject *root = nullptr;
  VellDesign *d = goldenDesign(this, design("golden"), &root);
  pinOids(d, 0x20);
  bool ok = false;
  std::string bytes = writeToString(d, &ok);
  ASSERT_TRUE(ok) << recorder_.all();
  std::string golden =
      velltest::readFile(velltest::sourceDir() + "/tests/exchange/golden/standard_small.bin");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(bytes, golden);
}

TEST_F(BinaryFormat, ABlockIsWrittenByKeyOnFirstUseAndByLocalNumberLater) {
  VellDesign *d = design("blocks");
  pinOids(d, 0x31);  // the design's own list of schemas
  VellObject *a = kinds(d);
  VellObject *b = kinds(d);
  a->setOid(fixedBlock(0x30)->base | 0x123);
  b->setOid(fixedBlock(0x30)->base | 0x124);
  a->putOID(b->oid(), "o", 0);
  std::string bytes = writeToString(d);
  // Blocks get local numbers in the order of first use: the design
  // domain's 0, the schema list's 1, bintest's 2 (the domain of a), a's 3.
  const std::string first = firstUse(a->oid());
  size_t at = bytes.find(first);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.find(first, at + 1), std::string::npos);
  const std::string later = std::string("\x01", 1) + std::string({0, 0, '\x31', '\x24'});
  size_t ref = bytes.find(later, at);
  ASSERT_NE(ref, std::string::npos);
  // a's OID value names b in the bound block; b's own record does again.
  EXPECT_NE(bytes.find(later, ref + 1), std::string::npos);
}

// The built-in domains carry their type ids as OIDs, in the reserved block of
// the all-zero key; the header's design domain uses it first, so a later OID
// value in it is written by local number 0 and must read back as itself, and
// the handle 0 must still read back as no OID.
TEST_F(BinaryFormat, ReferencesIntoTheReservedBlockReadBack) {
  VellDesign *builtin = VellServer::current()->builtinSchema();
  const uint32_t domainOid = builtin->findDomain("VellDomain")->oid();
  ASSERT_EQ(domainOid, 610u);
  struct Case {
    const char *name;
    uint32_t value;
  };
  for (const Case &c : {Case{"reserved_610", domainOid}, Case{"reserved_0", 0}}) {
    SCOPED_TRACE(c.name);
    VellDesign *d = design(c.name);
    VellObject *root = kinds(d);
    root->putOID(c.value, "o", 0);
    d->setRoot(root);
    bool ok = false;
    std::string bytes = writeToString(d, &ok);
    ASSERT_TRUE(ok) << recorder_.all();
    const std::string header = std::string("\x01\x04\x07", 3) + text("lintel3_0") +
                               firstUse(builtin->findDomain("VellDesign")->oid());
    EXPECT_EQ(afterFirstLine(bytes).rfind(header, 0), 0u);
    EXPECT_NE(bytes.find(std::string("\x01", 1) + u32(c.value)), std::string::npos);
    std::string copyName = std::string(c.name) + "_copy";
    VellDesign *copy = keep(readFromString(afterFirstLine(bytes), copyName.c_str()));
    ASSERT_NE(copy, nullptr) << recorder_.all();
    ASSERT_NE(copy->root(), nullptr);
    EXPECT_EQ(copy->root()->getOID("o", 0), c.value);
  }
}

// Compares two objects of Kinds attribute by attribute.
void expectSameKinds(VellObject *a, VellObject *b) {
  EXPECT_EQ(a->getFloat("f", 0), b->getFloat("f", 0));
  EXPECT_EQ(a->getBoolean("t", 0), b->getBoolean("t", 0));
  EXPECT_EQ(a->getOID("o", 0), b->getOID("o", 0));
  EXPECT_EQ(a->getByte("y", 0), b->getByte("y", 0));
  EXPECT_EQ(a->getChar("c", 0), b->getChar("c", 0));
  EXPECT_EQ(a->getDouble("d", 0), b->getDouble("d", 0));
  EXPECT_EQ(a->getInteger("i", 0), b->getInteger("i", 0));
  EXPECT_EQ(a->getLong("g", 0), b->getLong("g", 0));
  EXPECT_EQ(a->getShort("h", 0), b->getShort("h", 0));
  EXPECT_EQ(a->getUInt("u", 0), b->getUInt("u", 0));
  EXPECT_EQ(a->getULong("v", 0), b->getULong("v", 0));
  EXPECT_EQ(a->getUShort("w", 0), b->getUShort("w", 0));
  EXPECT_TRUE(a->getBinary("bits", 0) == b->getBinary("bits", 0));
  const char *sa = a->getString("s", 0);
  const char *sb = b->getString("s", 0);
  // A null text comes back as the empty text.
  EXPECT_EQ(std::string(sa ? sa : ""), std::string(sb ? sb : "<null>"));
}

TEST_F(BinaryFormat, RoundTripsEveryKindOfValue) {
  VellDesign *d = design("kinds_source");
  VellObject *root = kinds(d);
  VellObject *other = kinds(d);
  // Extremes of each encoding: sign bits, the null values, texts with
  // every byte value that a terminator-free encoding must carry.
  root->putFloat(-0.1f, "f", 0);
  root->putBoolean(1, "t", 0);
  root->putLogical(2, "l", 0);
  root->putOID(other->oid() ? other->oid() : vellOidIndex()->ensureOid(other), "o", 0);
  root->putString("tab\t\"quote\"\\ \x01\xe9", "s", 0);
  root->putByte(255, "y", 0);
  root->putChar(-5, "c", 0);
  root->putDouble(-DBL_MIN, "d", 0);
  root->putInteger(INT32_MIN, "i", 0);
  root->putLong(-70000, "g", 0);
  root->putShort(-300, "h", 0);
  root->putUInt(4000000000u, "u", 0);
  root->putULong(7u, "v", 0);
  root->putUShort(65535, "w", 0);
  BINARY bits(13);
  bits.setBit(0, 1);
  bits.setBit(12, 1);
  root->putBinary(bits, "bits", 0);
  other->putDouble(1e300, "d", 0);
  other->putInteger(7, "i", 0);
  root->putObject(other, "ref", 0);
  d->setRoot(root);

  bool ok = false;
  std::string bytes = writeToString(d, &ok);
  ASSERT_TRUE(ok) << recorder_.all();
  EXPECT_EQ(bytes.rfind("Format = \"standard_3.0\"\n\x01\x04\x07", 0), 0u);
  VellDesign *copy = keep(readFromString(afterFirstLine(bytes), "kinds_copy"));
  ASSERT_NE(copy, nullptr) << recorder_.all();
  EXPECT_STREQ(copy->name(), "kinds_copy");
  VellObject *root2 = copy->root();
  ASSERT_NE(root2, nullptr);
  EXPECT_EQ(root2->design(), copy);
  EXPECT_EQ(root2->domain(), schema().kinds);
  EXPECT_EQ(root2->oid(), root->oid());
  expectSameKinds(root, root2);
  VellObject *other2 = root2->getObject("ref", 0);
  ASSERT_NE(other2, nullptr);
  expectSameKinds(other, other2);
  EXPECT_EQ(other2->design(), copy);
  // Null texts come back empty; the other null values come back as stored.
  const char *empty = other2->getString("s", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(other2->getObject("ref", 0), nullptr);
}

TEST_F(BinaryFormat, LogicalValuesAreWrittenAsZeroOneOrTwo) {
  const struct {
    VellLogical value;
    VellLogical readBack;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.value));
    VellDesign *d = design("logicals");
    VellObject *o = kinds(d);
    o->putLogical(c.value, "l", 0);
    o->putBoolean(c.value, "t", 0);
    d->setRoot(o);
    VellDesign *copy = keep(readFromString(afterFirstLine(writeToString(d)), "logicals_copy"));
    ASSERT_NE(copy, nullptr) << recorder_.all();
    EXPECT_EQ(copy->root()->getLogical("l", 0), c.readBack);
    EXPECT_EQ(copy->root()->getBoolean("t", 0), c.readBack);
    delete copy;
    made_.pop_back();
    delete d;
    made_.erase(std::find(made_.begin(), made_.end(), d));
  }
}

TEST_F(BinaryFormat, SharedObjectsSelectsAggregatesAndExternalsRoundTrip) {
  VellDesign *d = design("graph_source");
  VellDesign *elsewhere = design("graph_elsewhere");
  VellObject *a = kinds(d);
  VellObject *b = kinds(d);
  VellObject *far = kinds(elsewhere);
  vellOidIndex()->ensureOid(far);
  auto *list = dynamic_cast<VellAggregate *>(schema().list->createObject(d, 0));
  ASSERT_NE(list, nullptr);
  list->append(b);
  list->append(b);  // written in full once, then as a back reference
  list->append(nullptr);
  list->append(far);
  a->putObject(list, "items", 0);
  a->putObject(a, "ref", 0);  // itself: a back reference inside its own body
  auto *chosen = dynamic_cast<VellUnion *>(schema().choice->createObject(d, 0));
  auto *unset = dynamic_cast<VellUnion *>(schema().choice->createObject(d, 0));
  ASSERT_NE(chosen, nullptr);
  ASSERT_NE(unset, nullptr);
  ASSERT_TRUE(chosen->selectTypeNamed("n"));
  int32_t n = 42;
  std::memcpy(chosen->value(), &n, sizeof n);
  a->putObject(chosen, "choice", 0);
  b->putObject(unset, "choice", 0);
  d->setRoot(a);
  VellObject *stray = kinds(d);  // reached from nothing: a top-level record
  stray->putInteger(99, "i", 0);

  bool ok = false;
  std::string bytes = writeToString(d, &ok);
  ASSERT_TRUE(ok) << recorder_.all();
  VellDesign *copy = keep(readFromString(afterFirstLine(bytes), "graph_copy"));
  ASSERT_NE(copy, nullptr) << recorder_.all();
  VellObject *a2 = copy->root();
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->getObject("ref", 0), a2);
  auto *list2 = dynamic_cast<VellAggregate *>(a2->getObject("items", 0));
  ASSERT_NE(list2, nullptr);
  ASSERT_EQ(list2->count(), 4u);
  VellAttribute *element = list2->elementAttribute();
  VellObject *b2 = list2->getObject(element, 0);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->design(), copy);
  EXPECT_EQ(list2->getObject(element, 1), b2);
  EXPECT_EQ(list2->getObject(element, 2), nullptr);
  // The element in the other design is held as an external reference
  // until first use, and then resolves to the very object.
  VellExternal *external = list2->findExternal(element, 3);
  ASSERT_NE(external, nullptr);
  EXPECT_STREQ(external->designName(), "graph_elsewhere");
  EXPECT_EQ(external->targetOid(), far->oid());
  EXPECT_EQ(list2->getObject(element, 3), far);
  auto *chosen2 = dynamic_cast<VellUnion *>(a2->getObject("choice", 0));
  ASSERT_NE(chosen2, nullptr);
  ASSERT_NE(chosen2->selected(), nullptr);
  EXPECT_STREQ(chosen2->selected()->name(), "n");
  int32_t n2 = 0;
  std::memcpy(&n2, chosen2->value(), sizeof n2);
  EXPECT_EQ(n2, 42);
  auto *unset2 = dynamic_cast<VellUnion *>(b2->getObject("choice", 0));
  ASSERT_NE(unset2, nullptr);
  EXPECT_EQ(unset2->selected(), nullptr);
  // The stray object is there as well, with its OID.
  VellObject *stray2 = copy->findObjectByOid(stray->oid());
  ASSERT_NE(stray2, nullptr);
  EXPECT_EQ(stray2->getInteger("i", 0), 99);
  // The design's schema list names the schema design as a whole.
  EXPECT_EQ(copy->schemaCount(), d->schemaCount());
  EXPECT_EQ(copy->primarySchema(), schema().design);
}

TEST_F(BinaryFormat, TheReaderSkipsBytesBeforeTheHeaderAndNeedsOne) {
  VellDesign *d = design("skip_source");
  d->setRoot(kinds(d));
  std::string body = afterFirstLine(writeToString(d));
  VellDesign *copy = keep(readFromString(std::string("\n\xff\x00junk", 7) + body, "skip_copy"));
  ASSERT_NE(copy, nullptr) << recorder_.all();
  EXPECT_NE(copy->root(), nullptr);
  recorder_.lines.clear();
  EXPECT_EQ(readFromString(std::string("no header here\n\x02\x03", 17), "skip_none"), nullptr);
  EXPECT_EQ(readFromString("", "skip_none"), nullptr);
  EXPECT_TRUE(recorder_.lines.empty()) << recorder_.all();
}

TEST_F(BinaryFormat, TextToBinaryToTextGivesTheSameText) {
  VellDesign *d = design("text_trip");
  VellObject *root = kinds(d);
  VellObject *other = kinds(d);
  root->putString("both \"quoted\"\n", "s", 0);
  root->putDouble(0.1, "d", 0);
  root->putObject(other, "ref", 0);
  other->putString("", "s", 0);
  other->putString("", "e", 0);
  root->putString("", "e", 0);
  d->setRoot(root);
  auto textOf = [](VellDesign *design) {
    std::string path = velltest::tempDir() + "/text.vell";
    FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(IOVell::instance()->write(file, design));
    std::fclose(file);
    return velltest::readFile(path);
  };
  std::string text = textOf(d);
  std::string binary = afterFirstLine(writeToString(d));
  made_.erase(std::find(made_.begin(), made_.end(), d));
  delete d;
  VellDesign *copy = keep(readFromString(binary, "text_trip"));
  ASSERT_NE(copy, nullptr) << recorder_.all();
  EXPECT_EQ(textOf(copy), text);
}

TEST_F(BinaryFormat, NestingIsBoundedWhenWriting) {
  // A chain of objects each first reached from the one before is nested
  // one level deeper per object.
  const struct {
    int length;
    bool written;
  } cases[] = {{IOStandard::kMaxNesting - 1, true}, {IOStandard::kMaxNesting + 1, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    VellDesign *d = design("chain");
    VellObject *first = kinds(d);
    VellObject *last = first;
    for (int i = 1; i < c.length; ++i) {
      VellObject *next = kinds(d);
      last->putObject(next, "ref", 0);
      last = next;
    }
    d->setRoot(first);
    last->putInteger(7, "i", 0);
    recorder_.lines.clear();
    bool ok = false;
    std::string bytes = writeToString(d, &ok);
    EXPECT_EQ(ok, c.written);
    EXPECT_EQ(recorder_.saw("Objects nested too deeply."), !c.written);
    if (c.written) {
      VellDesign *copy = keep(readFromString(afterFirstLine(bytes), "chain_copy"));
      ASSERT_NE(copy, nullptr) << recorder_.all();
      VellObject *o = copy->root();
      for (int i = 1; o && i < c.length; ++i) o = o->getObject("ref", 0);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->getInteger("i", 0), 7);
      delete copy;
      made_.pop_back();
    }
    made_.erase(std::find(made_.begin(), made_.end(), d));
    delete d;
  }
}

// ---- Crafted files ----

class CraftedFiles : public BinaryFormat {
 protected:
  void SetUp() override {
    BinaryFormat::SetUp();
    VellDesign *d = design("crafted_source");
    d->setRoot(kinds(d));
    pinOids(d, 0x40);
    valid_ = afterFirstLine(writeToString(d));
    // The header and the design's name, as the writer made them.
    head_ = std::string("\x01\x04\x07", 3) + text("lintel3_0") +
            firstUse(VellServer::current()->builtinSchema()->findDomain("VellDesign")->oid()) +
            text("crafted_source");
    ASSERT_EQ(valid_.substr(0, head_.size()), head_);
  }
  // Expects the bytes to be refused with `message`, and nothing of the
  // design to be left behind.
  void expectRefused(const std::string &bytes, const char *message) {
    recorder_.lines.clear();
    VellDesign *design = readFromString(bytes, "crafted");
    EXPECT_EQ(design, nullptr);
    keep(design);
    EXPECT_TRUE(recorder_.saw(message)) << recorder_.all();
    EXPECT_EQ(VellServer::current()->loadedDesign("crafted"), nullptr);
  }
  // Marker 04 and a domain named in its schema design.
  static std::string domainOf(VellDomain *domain) {
    return std::string("\x04\x07", 2) + text(domain->design()->name()) +
           firstUse(vellOidIndex()->ensureOid(domain));
  }
  static std::string freshOid(uint32_t index) { return firstUse(fixedBlock(0x41)->base | index); }

  std::string valid_;
  std::string head_;
};

TEST_F(CraftedFiles, ATruncatedFileIsAbandonedAtEveryLength) {
  ASSERT_NE(keep(readFromString(valid_, "crafted_whole")), nullptr) << recorder_.all();
  // Every cut that leaves the header started ends inside a value.
  for (size_t cut = 1; cut < valid_.size(); ++cut) {
    SCOPED_TRACE(cut);
    expectRefused(valid_.substr(0, cut), "Unexpected end of file.");
  }
}

TEST_F(CraftedFiles, AReferenceToAnObjectOfAnotherTypeLeavesTheSlotNull) {
  VellDesign *d = design("crafted_types");
  VellObject *a = kinds(d);
  auto *list = dynamic_cast<VellAggregate *>(schema().list->createObject(d, 0));
  VellObject *c = kinds(d);
  a->putObject(list, "items", 0);
  c->putObject(a, "ref", 0);
  d->setRoot(a);
  pinOids(d, 0x51);
  OIDBlock *block = fixedBlock(0x50);
  a->setOid(block->base | 1);
  list->setOid(block->base | 2);
  c->setOid(block->base | 3);
  std::string bytes = afterFirstLine(writeToString(d));
  // Local blocks: the design domain's 0, bintest's 1, a's 2.  c's record
  // refers back to a; make it refer to the list instead.
  const std::string toA = std::string("\x08\x01", 2) + u32(2u << 12 | 1);
  size_t at = bytes.find(toA);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find(toA, at + 1), std::string::npos);
  bytes.replace(at, toA.size(), std::string("\x08\x01", 2) + u32(2u << 12 | 2));
  VellDesign *copy = keep(readFromString(bytes, "crafted_types_copy"));
  ASSERT_NE(copy, nullptr) << recorder_.all();
  VellObject *c2 = copy->findObjectByOid(c->oid());
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(c2->getObject("ref", 0), nullptr);
  EXPECT_TRUE(recorder_.saw("Cannot typecast")) << recorder_.all();
  EXPECT_NE(copy->root()->getObject("items", 0), nullptr);
}

TEST_F(CraftedFiles, AnErrorEndsTheProcessAtTheDefaultExitLevel) {
  VELL.setErrorReporter(saved_);
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        readFromString(valid_.substr(0, 10), "ends");
      },
      ::testing::ExitedWithCode(1), "ends: error: Unexpected end of file\\.");
  VELL.setErrorReporter(&recorder_);
}

TEST_F(CraftedFiles, BadValuesAbandonTheFile) {
  // The start of a Kinds body up to its text "s": f, t, l and o.
  const std::string kindsStart = u32(0) + std::string("\0\0\x01", 3) + u32(0);
  const std::string kindsRoot = domainOf(schema().kinds) + freshOid(1);
  const std::string choiceRoot = domainOf(schema().choice) + freshOid(2);
  const std::string listRoot = domainOf(schema().list) + freshOid(3);
  struct Case {
    const char *what;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"a text longer than the file", head_ + kindsRoot + kindsStart + u32(0xfffffff0u) + "abc",
       "Unexpected end of file."},
      {"an aggregate count beyond the bytes left", head_ + listRoot + u32(0xffffffffu) + "\x03",
       "Unexpected end of file."},
      {"a select member above the members", head_ + choiceRoot + u32(3) + u32(0),
       "Unknown type for OR Attribute."},
      {"a select member with the sign bit", head_ + choiceRoot + u32(0x80000001u) + u32(0),
       "Unknown type for OR Attribute."},
      {"a null after marker 04", head_ + "\x04\x03" + freshOid(4), "Domain not specified."},
      {"a design, not a domain, after marker 04",
       head_ + std::string("\x04\x07", 2) + text("bintest") + "\x01" + u32(0) + freshOid(5),
       "Domain not specified."},
      {"a reference into a design that is nowhere",
       head_ + std::string("\x04\x07", 2) + text("no_such_design") + freshOid(6),
       "Could not resolve reference to \"no_such_design\""},
      {"an unknown marker", head_ + "\x09", "Unknown object marker."},
      {"a local block never bound", head_ + domainOf(schema().kinds) + "\x01" + u32(9u << 12 | 1),
       "Bad Object Identifier."},
      {"an unknown OID marker", head_ + domainOf(schema().kinds) + "\x05",
       "Could not read object identifier."},
      {"a back reference to nothing", head_ + "\x08" + freshOid(7),
       "Could not resolve reference to \"\""},
      {"marker 05 without attribute", valid_ + "\x01\x05" + freshOid(8), "Domain not specified."},
      {"the design's domain written in full", std::string("\x01\x04\x04", 3) + valid_.substr(3),
       "Could not find the design's domain."},
      {"nesting without end", head_ + std::string(100000, '\x04'), "Objects nested too deeply."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(c.bytes, c.message);
  }
}

// ---- Writer failures ----

TEST_F(BinaryFormat, AFailedWriteToTheStreamIsAFailure) {
  VellDesign *d = design("full_disk");
  d->setRoot(kinds(d));
  FILE *file = std::fopen("/dev/full", "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IOStandard::instance()->write(file, d));
  std::fclose(file);
}

TEST_F(BinaryFormat, AnUnresolvedReferenceWithoutItsRecordAbandonsTheWrite) {
  VellDesign *d = design("unresolved");
  VellObject *root = kinds(d);
  d->setRoot(root);
  vellMarkUnresolved(schema().kinds->findAttribute("ref")->slotAddress(root));
  bool ok = true;
  writeToString(d, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(recorder_.saw("Could not find unresolved reference.")) << recorder_.all();
  std::memset(schema().kinds->findAttribute("ref")->slotAddress(root), 0, sizeof(void *));
}

// ---- Reading from files ----

// Reads a file as the server does once its first line has chosen the
// handler; `stream` answers whether the stream was left at its end.
VellDesign *readFromFile(const std::string &path, const char *name, bool *atEnd) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
  VellDesign *design = IOStandard::instance()->read(file, VellServer::current(), name);
  *atEnd = std::getc(file) == EOF;
  std::fclose(file);
  return design;
}

// Integer, text and the integer of the referred object of every data
// object in extent order, so that two reads can be compared.
std::string describe(VellDesign *design) {
  std::string out;
  VellCursor cursor;
  cursor.traverse(design);
  cursor.sectionKind(0);
  while (VellObject *o = cursor.next()) {
    const char *s = o->getString("s", 0);
    VellObject *ref = o->getObject("ref", 0);
    out += std::to_string(o->getInteger("i", 0)) + ":" + (s ? s : "<null>") + ">" +
           (ref ? std::to_string(ref->getInteger("i", 0)) : "-") + ";";
  }
  return out;
}

TEST_F(BinaryFormat, AFileReadsAsItsBytesReadFromAStream) {
  VellDesign *d = design("file_source");
  // Enough objects that the file spans many pages.
  VellObject *previous = nullptr;
  for (int i = 0; i < 3000; ++i) {
    VellObject *o = kinds(d);
    o->putInteger(i * 7 - 5, "i", 0);
    o->putString(("text " + std::to_string(i)).c_str(), "s", 0);
    // Each refers to one written before it, so that nothing nests deeply.
    if (previous) o->putObject(previous, "ref", 0);
    if (!previous) d->setRoot(o);
    previous = o;
  }
  const std::string expected = describe(d);
  const std::string bytes = writeToString(d);
  const std::string body = afterFirstLine(bytes);
  const std::string firstLine = bytes.substr(0, bytes.size() - body.size());
  struct Case {
    const char *what;
    std::string contents;
  };
  // The body starts wherever the first line and any bytes before the header
  // end: never at a page boundary of the file.
  const Case cases[] = {
      {"as written", bytes},
      {"with bytes before the header", firstLine + std::string(4099, '\xee') + body},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = velltest::tempDir() + "/file_source.vell";
    velltest::writeFile(path, c.contents);
    bool atEnd = false;
    VellDesign *copy = keep(readFromFile(path, "file_copy", &atEnd));
    ASSERT_NE(copy, nullptr) << recorder_.all();
    EXPECT_TRUE(atEnd);
    EXPECT_EQ(describe(copy), expected);
    VellDesign *fromStream = keep(readFromString(afterFirstLine(c.contents), "stream_copy"));
    ASSERT_NE(fromStream, nullptr) << recorder_.all();
    EXPECT_EQ(describe(fromStream), expected);
    made_.pop_back();
    made_.pop_back();
    delete fromStream;
    delete copy;
  }
  // A file cut short is refused from a file as from a stream.
  const std::string path = velltest::tempDir() + "/file_short.vell";
  velltest::writeFile(path, bytes.substr(0, bytes.size() - 3));
  bool atEnd = false;
  EXPECT_EQ(keep(readFromFile(path, "file_short", &atEnd)), nullptr);
  EXPECT_TRUE(recorder_.saw("Unexpected end of file.")) << recorder_.all();
}

// Domains are named by their schema design and handle; two schema designs
// may use the same handle for different domains, and each object must
// still get its own.
TEST_F(BinaryFormat, DomainsOfTwoSchemasUnderOneHandleStayApart) {
  VellDesign *builtin = VellServer::current()->builtinSchema();
  VellDesign *other = new VellDesign();
  other->setName("bintest_other");
  made_.push_back(other);
  auto *point = new (other->dflt_section()) VellDomain("Place");
  point->addSupertype(builtin->findDomain("VellStructure"));
  point->addAttribute("x", builtin->findDomain("double"));
  point->activate();
  const uint32_t shared = fixedBlock(0x61)->base | 5;
  const uint32_t kindsOid = schema().kinds->oid();
  schema().kinds->setOid(shared);
  point->setOid(shared);

  VellDesign *d = design("two_schemas");
  d->addSchema(other);
  struct Made {
    VellObject *object;
    VellDomain *domain;
  };
  std::vector<Made> objects;
  for (int i = 0; i < 4; ++i) {
    VellObject *k = kinds(d);
    k->putInteger(i, "i", 0);
    VellObject *p = point->createObject(d, 0);
    p->putDouble(i + 0.5, "x", 0);
    objects.push_back({k, schema().kinds});
    objects.push_back({p, point});
  }
  d->setRoot(objects[0].object);
  pinOids(d, 0x62);
  bool ok = false;
  std::string bytes = writeToString(d, &ok);
  VellDesign *copy = ok ? keep(readFromString(afterFirstLine(bytes), "two_schemas_copy")) : nullptr;
  // Other tests see the schema's own identities.
  schema().kinds->setOid(kindsOid);
  ASSERT_TRUE(ok) << recorder_.all();
  ASSERT_NE(copy, nullptr) << recorder_.all();
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(i);
    VellObject *read = copy->findObjectByOid(objects[i].object->oid());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->domain(), objects[i].domain);
    if (objects[i].domain == point)
      EXPECT_EQ(read->getDouble("x", 0), int(i / 2) + 0.5);
    else
      EXPECT_EQ(read->getInteger("i", 0), int(i / 2));
  }
}

// Designs read, thinned through the Trash and deleted one after another
// must leave the OID index as they found it: each new copy (often at the
// address of the one before) finds exactly its own objects.
TEST_F(BinaryFormat, CopiesReadDeletedAndReadAgainFindOnlyTheirOwnObjects) {
  VellDesign *d = design("again_source");
  std::vector<uint32_t> oids;
  std::vector<int> numbers;
  for (int i = 0; i < 300; ++i) {
    VellObject *o = kinds(d);
    o->putInteger(i, "i", 0);
    if (i == 0) d->setRoot(o);
  }
  pinOids(d, 0x70);
  VellCursor cursor;
  cursor.traverse(d);
  cursor.sectionKind(0);
  while (VellObject *o = cursor.next()) {
    oids.push_back(o->oid());
    numbers.push_back(o->getInteger("i", 0));
  }
  const std::string body = afterFirstLine(writeToString(d));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    VellDesign *copy = readFromString(body, "again_copy");
    ASSERT_NE(copy, nullptr) << recorder_.all();
    for (size_t i = 0; i < oids.size(); ++i) {
      VellObject *o = copy->findObjectByOid(oids[i]);
      ASSERT_NE(o, nullptr) << i;
      EXPECT_EQ(o->design(), copy);
      EXPECT_EQ(o->getInteger("i", 0), numbers[i]);
    }
    // Every other object goes through the Trash first.
    for (size_t i = 1; i < oids.size(); i += 2) moveToTrash(copy->findObjectByOid(oids[i]));
    emptyTrash();
    for (size_t i = 0; i < oids.size(); ++i) {
      VellObject *o = copy->findObjectByOid(oids[i]);
      EXPECT_EQ(o != nullptr, i % 2 == 0) << i;
    }
    delete copy;
    EXPECT_EQ(vellOidIndex()->findObject(oids[0], copy), nullptr);
  }
}

}  // namespace
