// OID handles, block keys and their text form, the index's hash, the
// per-design allocators, registration and block numbering.
#include "core/VellOID.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellMarker.h"
#include "core/VellObject.h"
#include "core/VellTraversal.h"

namespace vellobjtest {
VellDesign *schemaDesign();
VellDomain *domainNamed(const char *name);
VellDesign *newDesign(const char *name);
VellObject *newObject(VellDesign *design, const char *domain);
void startRecording();
std::string recorded();
int recordedExits();
void stopRecording();
}  // namespace vellobjtest

namespace {

using vellobjtest::domainNamed;
using vellobjtest::newDesign;
using vellobjtest::newObject;
using vellobjtest::recorded;

// 2020-09-13T12:26:40Z: 0x5F5E1000.
constexpr time_t kStampTime = 0x5F5E1000;
// After "0x" come 40 hex digits for 20 bytes. Bytes 7 to 10 hold the seconds, 5F5E1000; byte 15 is
// the sequence number within the second and byte 16 the kind. The last three digits are the slot
// within the block.
const char kFirstKeyText[] = "0x01000004D200005F5E10000000162E0000000000";

// SetUp() puts this back to kStampTime, so seconds used up by one test do not show in the keys of
// the next.
time_t pinnedTime = kStampTime;
int clockWaits = 0;
// Runs where the generator would wait for the next second. It moves the pinned time forward by
// one, so the wait ends at once and the resulting key is predictable.
void advancingClock() {
  ++clockWaits;
  vellSetFixedTime(++pinnedTime);
}
// Leaves the time where it is, so waiting brings no new second and the generator has to give up.
void stoppedClock() { ++clockWaits; }

std::string text(const OIDBlock *block) {
  char buffer[kOidTextSize];
  return OIDHash::prefixToText(block, buffer) ? std::string(buffer) : std::string("<none>");
}

std::string handleText(OIDHash &index, VellOID handle) {
  char buffer[kOidTextSize];
  return index.handleToText(handle, buffer) ? std::string(buffer) : std::string("<none>");
}

// The hooks, the fixed time and the OID stamp are shared by the whole process. The fixture saves
// or resets them around each test, so tests may run in any order and start from the same key.
class VellOIDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vellobjtest::schemaDesign();
    vellobjtest::startRecording();
    // The three sets of hooks must be read before installOidHooks() replaces them; otherwise
    // TearDown() would put back the test's own hooks.
    savedObjectHooks = vellOidHooks();
    savedTextHooks = vellOidTextHooks();
    savedDesignHooks = VellDesign::hooks();
    installOidHooks();
    pinnedTime = kStampTime;
    vellSetFixedTime(pinnedTime);
    clockWaits = 0;
    setOidClockWaitHook(advancingClock);
    // With the time already pinned, the next generated key starts at sequence number 0 of that
    // second. The comparisons with kFirstKeyText depend on this.
    resetOidStamp();
  }
  // Designs are deleted first, newest before oldest, while the OID hooks are still in place, so
  // the shared index can drop their entries. An OIDHash local to the test body is already gone by
  // then.
  void TearDown() override {
    for (auto it = designs.rbegin(); it != designs.rend(); ++it) delete *it;
    setOidClockWaitHook(nullptr);
    vellSetFixedTime(-1);
    setVellOidHooks(savedObjectHooks);
    setVellOidTextHooks(savedTextHooks);
    VellDesign::setHooks(savedDesignHooks);
    vellobjtest::stopRecording();
  }
  // The fixture owns the design and deletes it in TearDown(), so a test must not delete it. A test
  // that does so itself takes its design from newDesign() directly.
  VellDesign *design(const char *name) {
    designs.push_back(newDesign(name));
    return designs.back();
  }

  // In order of creation; TearDown() walks it backwards.
  std::vector<VellDesign *> designs;
  VellOidHooks savedObjectHooks;
  VellOidTextHooks savedTextHooks;
  VellDesignHooks savedDesignHooks;
};

// A handle is block number * 4096 + slot. Following one allocator through its first full block
// shows the slot counting and the change to a new block.
TEST_F(VellOIDTest, HandlesFillABlockThenOpenTheNext) {
  OIDHash index;
  VellDesign *d = design("oidtest_fill");
  ASSERT_EQ(index.blockCount(), 1);  // the reserved block of the all-zero key
  EXPECT_EQ(text(index.blockOf(0)), "0x" + std::string(40, '0'));

  // Block 0 is reserved, so the first handle is slot 0 of block 1. That keeps handle 0 free to
  // mean that there is no OID.
  EXPECT_EQ(index.nextOid(d), 4096u);
  VellOID last = 0;
  // 4095 more calls use up slots 1 to 4095: 4096 + 4095 = 8191. No second block may be made before
  // it is needed.
  for (int i = 1; i < 4096; ++i) last = index.nextOid(d);
  EXPECT_EQ(last, 8191u);
  EXPECT_EQ(index.blockCount(), 2);
  VellOID opened = index.nextOid(d);
  EXPECT_EQ(opened, 8192u);
  EXPECT_EQ(index.blockCount(), 3);

  OIDBlock *first = index.blockOf(4096);
  OIDBlock *second = index.blockOf(opened);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->number(), 1u);
  EXPECT_EQ(second->base, 8192u);
  // Block numbers in use are 0, 1 and 2, so a handle in block 3 has no block and gives null.
  EXPECT_EQ(index.blockOf(3 * 4096), nullptr);
  // Both blocks come from one stamp: sequence numbers 0 and 1.
  EXPECT_EQ(text(first), kFirstKeyText);
  std::string expectedSecond = kFirstKeyText;
  // Byte 15 takes digits 30 and 31, and "0x" shifts them to positions 32 and 33 of the text.
  // Sequence number 1 therefore changes just this character.
  expectedSecond[33] = '1';
  EXPECT_EQ(text(second), expectedSecond);
  EXPECT_EQ(clockWaits, 0);
}

TEST_F(VellOIDTest, AllocatorsOfTheThreeKindsWriteTheirKindIntoTheKey) {
  OIDHash index;
  VellDesign *d = design("oidtest_kinds");
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    // The first request for a design and kind makes the allocator and later ones return the same
    // one. A second allocator for the same pair would open a block of its own.
    VellOidAllocator *allocator = index.allocatorOf(d, kind);
    ASSERT_NE(allocator, nullptr);
    EXPECT_EQ(index.allocatorOf(d, kind), allocator);
    VellOID handle = index.allocate(allocator);
    OIDBlock *block = index.blockOf(handle);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->kind, kind);
    EXPECT_EQ(block->key[16], kind);
    EXPECT_EQ(allocator->currentBase(), block->base);
    // used() counts the slots taken from the current block, so it is 1 after a single allocation.
    EXPECT_EQ(allocator->used(), 1u);
  }
  // Kinds run from 0 to 2. An unknown kind or a null design gives null and not some default
  // allocator.
  EXPECT_EQ(index.allocatorOf(d, 3), nullptr);
  EXPECT_EQ(index.allocatorOf(nullptr, 0), nullptr);
}

TEST_F(VellOIDTest, TheBlockAfterSequence255WaitsForTheNextSecond) {
  OIDHash index;
  std::vector<OIDBlock *> blocks;
  // One byte holds the sequence number, so a second has room for 256 blocks and the 257th call has
  // to wait. The pointers are kept across the calls, so blocks must not move as the index fills.
  for (int i = 0; i < 257; ++i) blocks.push_back(index.makeBlock(0));
  ASSERT_NE(blocks[255], nullptr);
  ASSERT_NE(blocks[256], nullptr);
  EXPECT_EQ(blocks[0]->key[15], 0);
  EXPECT_EQ(blocks[255]->key[15], 255);
  EXPECT_EQ(blocks[255]->key[10], 0x00);  // still the first second
  // One wait is enough, because the hook moves the time from 0x5F5E1000 to 0x5F5E1001. Byte 10 is
  // the lowest byte of the seconds, and the sequence number starts again at 0.
  EXPECT_EQ(clockWaits, 1);
  EXPECT_EQ(blocks[256]->key[15], 0);
  EXPECT_EQ(blocks[256]->key[10], 0x01);  // one second later
}

TEST_F(VellOIDTest, AKeyThatExistsAlreadyIsSkippedWithoutAMessage) {
  OIDHash index;
  // Another file of the same second took the first two sequence numbers.
  OIDKey taken{};
  ASSERT_TRUE([&] {
    uint32_t ignored;
    return OIDHash::parseOidText(kFirstKeyText, &taken, &ignored);
  }());
  // Adds a block under a given key without touching the generator's stamp, so the generator will
  // run into this key later.
  index.findOrCreateBlock(taken);
  taken[15] = 1;
  index.findOrCreateBlock(taken);

  VellDesign *d = design("oidtest_clash");
  VellOID handle = index.nextOid(d);
  ASSERT_NE(handle, 0u);
  // Sequence numbers 0 and 1 are taken by the blocks entered above, so the generator passes over
  // both and uses 2.
  EXPECT_EQ(index.blockOf(handle)->key[15], 2);
  EXPECT_EQ(recorded(), "");

  // Every key of the second taken: the next second is used.
  for (int sequence = 0; sequence < 256; ++sequence) {
    // For the three sequence numbers already present this finds the existing block; the others are
    // new.
    taken[15] = uint8_t(sequence);
    index.findOrCreateBlock(taken);
  }
  // Sends the generator back to sequence number 0, so it has to pass over all 256 taken keys
  // before it moves on to the next second.
  resetOidStamp();
  OIDBlock *block = index.makeBlock(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->key[10], 0x01);
  EXPECT_EQ(block->key[15], 0);
  EXPECT_EQ(recorded(), "");
}

TEST_F(VellOIDTest, AClockThatDoesNotMoveEndsWithCouldNotGenerate) {
  // Both the output and the exit are checked in a child process. Recording is stopped there so
  // that the message reaches stderr and the error really ends the process.
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        vellobjtest::stopRecording();
        setOidClockWaitHook(stoppedClock);
        OIDHash index;
        VellDesign *d = new VellDesign();
        // 256 blocks fit into the pinned second; the next one cannot be had.
        for (int i = 0; i < 256 * 4096; ++i) index.nextOid(d);
        index.nextOid(d);
      },
      ::testing::ExitedWithCode(1), "^VELL: error: Could not generate unique OID.\n$");
}

TEST_F(VellOIDTest, TextFormsRoundTripAndRefuseMalformedTexts) {
  OIDHash index;
  VellDesign *d = design("oidtest_text");
  // The first handle is 4096, so this one is 4096 + 0xABC = 6844: block 1, slot 2748.
  VellOID handle = index.nextOid(d) + 0xABC;
  std::string upper = handleText(index, handle);
  ASSERT_EQ(upper.size(), 42u);
  // The text is "0x", 37 digits from the block's key and three digits for the slot, so the slot
  // starts at position 39.
  EXPECT_EQ(upper.substr(39), "ABC");
  EXPECT_EQ(upper.substr(0, 39), std::string(kFirstKeyText).substr(0, 39));
  // Block 5 has not been made, so there is no key to write and the conversion fails.
  EXPECT_EQ(handleText(index, 5 * 4096), "<none>");

  std::string lower = upper;
  for (size_t i = 2; i < lower.size(); ++i) lower[i] = char(std::tolower(lower[i]));
  struct Case {
    std::string text;
    bool valid;
  };
  // Leading white space and digits of either case are accepted. The prefix has to be "0x" with a
  // small x, and 40 hex digits have to follow it.
  const Case cases[] = {
      {upper, true},
      {lower, true},
      {" \t\n" + upper, true},
      {upper + "XYZ and more", true},  // nothing after the 40th digit is read
      {"0X" + upper.substr(2), false},
      {upper.substr(0, 41), false},  // 39 digits
      {upper.substr(0, 20) + "G" + upper.substr(21), false},
      {"x0" + upper.substr(2), false},
      {"", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // An arbitrary value that the handle cannot have. A refused text must leave the output as it
    // was, so 77 has to survive.
    VellOID parsed = 77;
    EXPECT_EQ(index.handleFromText(c.text.c_str(), &parsed), c.valid);
    EXPECT_EQ(parsed, c.valid ? handle : 77u);
    EXPECT_EQ(index.blockFromText(c.text.c_str()) != nullptr, c.valid);
  }
  EXPECT_FALSE(index.handleFromText(nullptr, &handle));
  EXPECT_EQ(index.blockCount(), 2);  // no valid text made a block of its own

  // An unknown key makes its block; looking an object up does not.
  std::string unknown = "0x" + std::string(36, '7') + "0123";
  // The text names a slot in a block the index does not hold. A mere lookup has to answer null
  // without adding that block, or searching for unknown OIDs would fill the index.
  EXPECT_EQ(index.findObjectByText(unknown.c_str(), d), nullptr);
  EXPECT_EQ(index.blockCount(), 2);
  VellOID made = 0;
  ASSERT_TRUE(index.handleFromText(unknown.c_str(), &made));
  // Blocks 0 and 1 exist, so the new one is block 2, and the last three digits give the slot: 8192
  // + 291 = 8483.
  EXPECT_EQ(made, 2u * 4096u + 0x123u);
  EXPECT_EQ(handleText(index, made), unknown);
}

TEST_F(VellOIDTest, HashSumsKeyBytesAndComparesAllTwenty) {
  OIDHash index;
  OIDKey zero{};
  OIDKey ones;
  ones.fill(0xFF);
  // Each byte adds its value * 12345 + 1. Twenty zero bytes give 20, and twenty bytes of 255 give
  // 20 * 3147976 = 62959520.
  EXPECT_EQ(index.hashKey(zero.data()), 20);
  EXPECT_EQ(index.hashKey(ones.data()), 20 * (255 * 12345 + 1));
  OIDKey other = zero;
  // The keys differ in the last byte alone, so a comparison that stops short of byte 19 would call
  // them equal.
  other[19] = 1;
  EXPECT_TRUE(index.sameKey(zero.data(), OIDKey{}.data()));
  EXPECT_FALSE(index.sameKey(zero.data(), other.data()));
  EXPECT_EQ(index.findBlock(zero), index.blockOf(0));
  EXPECT_EQ(index.findBlock(other), nullptr);
}

TEST_F(VellOIDTest, TheBlockTableGrowsByHalfAgainItsCapacity) {
  struct Case {
    int requested;
    std::vector<int> capacities;  // after 0, 1, 2 ... growths
  };
  // One and a half times the capacity is added and fractions are dropped: 200 + 300 = 500 and 500
  // + 750 = 1250, but 5 + 7 = 12. A requested size of 0 gives the default of 200.
  const Case cases[] = {{0, {200, 500, 1250}}, {2, {2, 5, 12}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.requested);
    OIDHash index(c.requested);
    for (size_t step = 0; step < c.capacities.size(); ++step) {
      // The reserved block counts too, so filling to capacity + 1 forces exactly one growth per
      // step. The larger case makes more than 256 blocks, so the clock hook has to supply further
      // seconds.
      EXPECT_EQ(index.capacity(), c.capacities[step]);
      while (index.blockCount() < c.capacities[step] + 1) ASSERT_NE(index.makeBlock(0), nullptr);
    }
    // Every block stays findable by its key after the growths.
    for (VellOID n = 0; n < VellOID(index.blockCount()); ++n)
      ASSERT_EQ(index.findBlock(index.blockOf(n * 4096)->key), index.blockOf(n * 4096));
  }
}

TEST_F(VellOIDTest, RegisteredEntriesAreKeptPerDesign) {
  OIDHash index;
  VellDesign *a = design("oidtest_reg_a");
  VellDesign *b = design("oidtest_reg_b");
  VellObject *object = newObject(a, "Foo");
  // The handle is 4096 + 7, slot 7 of block 1. nextOid() has used up slot 0 alone, so nothing is
  // registered under slot 7 yet.
  VellOID handle = index.nextOid(a) + 7;

  // The marker reserves the entry before the object exists. Registering the object under the same
  // handle then replaces it, and the count below is 1 and not 2.
  index.registerObject(handle, a, vellUnresolvedMarker<VellObject>());
  EXPECT_TRUE(vellIsUnresolved(index.findObject(handle, a)));
  // The result is the slot within the block, the handle modulo 4096, and not the handle itself.
  EXPECT_EQ(index.registerObject(handle, a, object), 7u);
  EXPECT_EQ(index.findObject(handle, a), object);
  EXPECT_EQ(index.findObject(handle, b), nullptr);
  EXPECT_EQ(index.findObject(handle + 1, a), nullptr);
  EXPECT_EQ(index.objectCount(index.allocatorOf(a, 0)), 1);

  // The same handle in another design is another entry.
  VellObject *twin = newObject(b, "Foo");
  index.registerObject(handle, b, twin);
  EXPECT_EQ(index.findObject(handle, a), object);
  EXPECT_EQ(index.findObject(handle, b), twin);

  // Clears the entry of design a; the object itself lives on and still belongs to its design.
  index.unregisterObject(handle, a);
  EXPECT_EQ(index.findObject(handle, a), nullptr);
  EXPECT_EQ(index.objectCount(index.allocatorOf(a, 0)), 0);
  // Handle 0 and blocks beyond the table are ignored.
  EXPECT_EQ(index.registerObject(0, a, object), 0u);
  // The slot is worked out from the handle alone, so 3 comes back although block 9 does not exist
  // and nothing is stored.
  EXPECT_EQ(index.registerObject(9 * 4096 + 3, a, object), 3u);
  EXPECT_EQ(index.findObject(9 * 4096 + 3, a), nullptr);
}

TEST_F(VellOIDTest, ObjectsGetOidsFromTheAllocatorOfTheirSectionsKind) {
  // The installed hooks work on the shared index, so a design's own lookups see the OIDs given out
  // here. A local OIDHash would be unknown to them.
  OIDHash &index = *vellOidIndex();
  VellDesign *d = design("oidtest_assign");
  VellObject *foo = newObject(d, "Foo");
  VellObject *baz = newObject(d, "Baz");
  VellObject *header = domainNamed("Baz")->createObjectIn(d->header_section(), 0);
  // Belongs to no design, so there is no allocator to take a handle from and ensureOid() returns
  // 0. It also has no owner, hence the delete further down.
  VellObject *loose = new VellObject();

  index.assignOids(d);
  for (VellObject *o : {foo, baz, header}) {
    ASSERT_NE(o->oid(), 0u);
    EXPECT_EQ(d->findObjectByOid(o->oid()), o);
  }
  // Both objects lie in data sections and share the design's allocator of kind 0. The header
  // object uses the allocator of kind 1 and so lies in a block of its own.
  EXPECT_EQ(index.blockOf(foo->oid()), index.blockOf(baz->oid()));
  EXPECT_EQ(index.blockOf(foo->oid())->kind, 0);
  EXPECT_EQ(index.blockOf(header->oid())->kind, 1);
  // An object that already has an OID keeps it; no further slot is used.
  EXPECT_EQ(index.ensureOid(foo), foo->oid());
  EXPECT_EQ(index.ensureOid(loose), 0u);
  delete loose;

  // The text hooks of the value types go through the index.
  char buffer[kOidTextSize];
  ASSERT_TRUE(vellOidTextHooks().toText(foo->oid(), buffer));
  VellOID back = 0;
  ASSERT_TRUE(vellOidTextHooks().fromText(buffer, &back));
  EXPECT_EQ(back, foo->oid());
}

TEST_F(VellOIDTest, NextOidTakesTheAllocatorOfTheDefaultSectionsKind) {
  OIDHash &index = *vellOidIndex();
  VellDesign *d = design("oidtest_default_kind");
  struct Case {
    const char *what;
    VellDesignSection *section;
    int kind;
  };
  // The sections are read here, before the loop changes the default section. The data row comes
  // last, so the design ends with its own default section again.
  const Case cases[] = {
      {"header", d->header_section(), 1},
      {"system", d->system_section(), 2},
      {"data", d->dflt_section(), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    d->dflt_section(c.section);
    VellOID handle = index.nextOid(d);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(index.blockOf(handle), nullptr);
    EXPECT_EQ(index.blockOf(handle)->kind, c.kind);
    EXPECT_EQ(index.blockOf(handle)->key[16], c.kind);
  }
  // A design that has no default section yet numbers its data.
  VellDesign *fresh = design("oidtest_default_none");
  // Without a default section the kind falls back to 0, the one for data, and a handle is still
  // given out.
  VellOID handle = index.nextOid(fresh);
  ASSERT_NE(index.blockOf(handle), nullptr);
  EXPECT_EQ(index.blockOf(handle)->kind, 0);
}

TEST_F(VellOIDTest, ADeletedDesignLeavesNothingInTheIndex) {
  OIDHash &index = *vellOidIndex();
  // Taken from newDesign() and not from the fixture, because the design is deleted below and
  // TearDown() would delete it a second time.
  VellDesign *doomed = newDesign("oidtest_doomed");
  VellObject *object = newObject(doomed, "Foo");
  VellOID handle = index.ensureOid(object);
  OIDBlock *block = index.blockOf(handle);
  ASSERT_NE(block, nullptr);
  // The block holds its entries per design in this chain. It must be non-empty first, or the check
  // after the deletion would prove nothing.
  ASSERT_NE(block->links, nullptr);
  delete doomed;
  // The block stays in the index and its handles stay taken; deleting the design removes just the
  // design's entries.
  EXPECT_EQ(block->links, nullptr);
  EXPECT_EQ(index.findObject(handle, doomed), nullptr);
}

TEST_F(VellOIDTest, AClashWarningDoesNotEndTheProcess) {
  VellDesign *d = design("oidtest_warn");
  warnOidClash(d);
  EXPECT_EQ(recorded(),
            "VELL: warning: Object with OID already exists in design 'oidtest_warn'.\n");
  // An error would be counted here as an exit; a warning is written and the caller goes on.
  EXPECT_EQ(vellobjtest::recordedExits(), 0);
}

TEST_F(VellOIDTest, NumberingCountsBlocksInTheOrderTheyAreMet) {
  OIDHash &index = *vellOidIndex();
  VellDesign *d = design("oidtest_number");
  VellObject *first = newObject(d, "Foo");
  VellObject *second = newObject(d, "Kinds");
  // Only these two: assignOids would also number the system section's block.
  index.ensureOid(first);
  index.ensureOid(second);
  OIDBlock *data = index.blockOf(first->oid());
  // Both objects share one block, so the counter below has to show one numbered block and not one
  // per object.
  ASSERT_EQ(index.blockOf(second->oid()), data);

  // The second argument identifies the pass. A block whose pass differs counts as not yet
  // numbered, so old numbers need no clearing between passes.
  index.numberBlocks(d, 41);
  EXPECT_EQ(data->pass, 41);
  // saveBase is the position in the order of numbering times 4096, so the first block met gets 0,
  // whatever its number in the index.
  EXPECT_EQ(data->saveBase, 0u);
  EXPECT_EQ(index.numberingCounter(), 1u);

  // A VellOID value of another block numbers that block first.
  OIDBlock *other = index.makeBlock(0);
  // Stores a handle as a plain attribute value. No object is registered under it, yet its block
  // has to be numbered because the value refers to it.
  ASSERT_TRUE(second->putOID(other->base + 5, "o", 0));
  index.numberBlocks(d, 42);
  EXPECT_EQ(other->pass, 42);
  EXPECT_EQ(other->saveBase, 0u);
  // The same block had 0 in pass 41. Now the block behind the value comes first, and this one gets
  // the second position, 1 * 4096.
  EXPECT_EQ(data->saveBase, 4096u);

  // An object of another design that is referred to gets an OID, and its
  // block a number, before the data block.
  VellDesign *elsewhere = design("oidtest_number_elsewhere");
  VellObject *target = newObject(elsewhere, "Foo");
  VellObject *holder = newObject(d, "Bar");
  index.ensureOid(holder);
  ASSERT_TRUE(holder->putObject(target, "ref", 0));
  ASSERT_EQ(target->oid(), 0u);
  // Takes away the one reference to the other block, so the next pass must not reach it.
  ASSERT_TRUE(second->putOID(0, "o", 0));
  index.numberBlocks(d, 43);
  ASSERT_NE(target->oid(), 0u);
  OIDBlock *targetBlock = index.blockOf(target->oid());
  EXPECT_EQ(targetBlock->pass, 43);
  EXPECT_EQ(targetBlock->saveBase, 0u);
  EXPECT_EQ(data->saveBase, 4096u);
  EXPECT_EQ(other->pass, 42);  // no longer referred to

  // numberBlock numbers a block once per pass.
  index.numberBlock(other->base);
  // Two blocks are numbered so far in pass 43, so this one becomes the third, and its saveBase is
  // 2 * 4096 = 8192.
  uint32_t once = other->saveBase;
  index.numberBlock(other->base + 1);
  EXPECT_EQ(other->saveBase, once);
  // The second call named another slot of the same block and changed nothing, so the counter
  // stands at three blocks.
  EXPECT_EQ(index.numberingCounter(), 3u);
}

TEST_F(VellOIDTest, CollectObjectsFiltersByDomainAndSubtypes) {
  OIDHash &index = *vellOidIndex();
  VellDesign *d = design("oidtest_collect");
  VellObject *foo = newObject(d, "Foo");
  VellObject *bar = newObject(d, "Bar");
  VellObject *baz = newObject(d, "Baz");
  index.assignOids(d);
  VellOidAllocator *data = index.allocatorOf(d, 0);

  // Subtypes are included: Bar counts as a Foo and Baz does not. The caller owns the list that
  // comes back.
  ListOfVellObject *foos = index.collectObjects(data, nullptr, domainNamed("Foo"));
  ASSERT_NE(foos, nullptr);
  // In slot order: the cursor gave the newest extent (Baz) its OIDs first.
  ASSERT_EQ(foos->count(), 2u);
  EXPECT_EQ(foos->get(0), bar);
  EXPECT_EQ(foos->get(1), foo);
  // VellObject is the common base domain, so asking for it takes in all three objects.
  ListOfVellObject *all = index.collectObjects(data, nullptr, domainNamed("VellObject"));
  EXPECT_EQ(all->count(), 3u);
  EXPECT_TRUE(all->contains(baz));
  EXPECT_EQ(index.objectCount(data), 3);
  delete foos;
  delete all;

  // Visit marks are compared with the current generation, so marking needs a running traversal.
  // The guard starts one here and holds it to the end of the test.
  VellTraversalGuard traversal;
  ASSERT_TRUE(traversal.started());
  VellDesign *schema = vellobjtest::schemaDesign();
  ASSERT_NE(schema->visitMark(), traversalGeneration());
  // Goes from the allocator's objects to the design that holds their domains and marks it. The
  // check before makes sure that the mark was not already current.
  index.markSchemasUsed(data);
  EXPECT_EQ(schema->visitMark(), traversalGeneration());
}

TEST_F(VellOIDTest, MovesBetweenDesignsReenterTheHandle) {
  OIDHash &index = *vellOidIndex();
  VellDesign *a = design("oidtest_move_a");
  VellDesign *b = design("oidtest_move_b");
  VellObject *mover = newObject(a, "Foo");
  VellOID handle = index.ensureOid(mover);
  // The object keeps its handle. The entry under design a is cleared and one under design b is
  // made, so each design finds exactly what it contains.
  VellExtent::moveToDesign(mover, b);
  EXPECT_EQ(index.findObject(handle, a), nullptr);
  EXPECT_EQ(index.findObject(handle, b), mover);
  EXPECT_EQ(b->findObjectByOid(handle), mover);

  // Back into a design where another object took the handle meanwhile: the
  // mover gets a fresh handle and the resident keeps its own.
  VellObject *resident = newObject(a, "Foo");
  // The handle is free in design a since the move, so the new object can take it there while the
  // mover still holds it in b.
  resident->setOid(handle);
  VellExtent::moveToDesign(mover, a);
  EXPECT_NE(recorded().find("Object with OID already exists in design 'oidtest_move_a'."),
            std::string::npos);
  EXPECT_EQ(index.findObject(handle, a), resident);
  ASSERT_NE(mover->oid(), handle);
  // The mover must not end up without an OID: it gets a new handle and is entered under that one,
  // while the warning tells of the change.
  ASSERT_NE(mover->oid(), 0u);
  EXPECT_EQ(index.findObject(mover->oid(), a), mover);
  // Leaving design b has to clear the old handle there, even though the object arrives in a under
  // another one.
  EXPECT_EQ(index.findObject(handle, b), nullptr);
}

}  // namespace

namespace {

TEST_F(VellOIDTest, EnteringAnObjectRefusesAHandleThatAnotherObjectHolds) {
  OIDHash index;
  VellDesign *a = design("oidtest_enter_a");
  VellDesign *b = design("oidtest_enter_b");
  VellObject *first = newObject(a, "Foo");
  VellObject *second = newObject(a, "Foo");
  VellObject *marker = vellUnresolvedMarker<VellObject>();
  struct Case {
    const char *what;
    VellObject *before;  // what the handle holds first (null: nothing)
    VellObject *entered;
    bool accepted;
    VellObject *after;
  };
  // An entry may be overwritten when it is empty, holds the same object or holds the unresolved
  // marker. An entry with another live object is refused and stays as it is, and that includes
  // clearing it with null.
  const Case cases[] = {
      {"a free handle", nullptr, first, true, first},
      {"the object already there", first, first, true, first},
      {"a reader's reservation", marker, first, true, first},
      {"another object's handle", second, first, false, second},
      {"clearing a free handle", nullptr, nullptr, true, nullptr},
      {"clearing a reservation", marker, nullptr, true, nullptr},
      {"clearing a live entry", second, nullptr, false, second},
  };
  VellOID handle = index.nextOid(a) + 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a slot of its own, 21 to 27 of the block, so what one case leaves behind
    // cannot affect the next.
    ++handle;
    // registerObject() writes without checking what is there, so it can set up the starting state
    // that enterObject() is then judged by.
    if (c.before) index.registerObject(handle, a, c.before);
    EXPECT_EQ(index.enterObject(handle, a, c.entered), c.accepted);
    EXPECT_EQ(index.findObject(handle, a), c.after);
    // Nothing leaks into the entry of another design under that handle.
    EXPECT_EQ(index.findObject(handle, b), nullptr);
  }
  // Handle 0 and blocks beyond the table enter nothing and refuse nothing.
  EXPECT_TRUE(index.enterObject(0, a, first));
  // Nothing can be held under a handle whose block does not exist, so there is no clash to report:
  // the answer is true, but the lookup still gives null.
  EXPECT_TRUE(index.enterObject(9 * 4096 + 3, a, first));
  EXPECT_EQ(index.findObject(9 * 4096 + 3, a), nullptr);
}

TEST_F(VellOIDTest, EntriesStayApartWhileTwoDesignsAreEnteredInTurn) {
  OIDHash index;
  VellDesign *a = design("oidtest_turn_a");
  VellDesign *b = design("oidtest_turn_b");
  const VellOID base = index.nextOid(a);
  std::vector<VellObject *> inA, inB;
  for (int i = 0; i < 6; ++i) {
    inA.push_back(newObject(a, "Foo"));
    inB.push_back(newObject(b, "Foo"));
    // The design changes with each call while the block stays the same, so anything remembered
    // from the previous lookup has to be checked against the design. Slots 1 to 6 are filled for
    // both.
    ASSERT_TRUE(index.enterObject(base + 1 + i, a, inA.back()));
    ASSERT_TRUE(index.enterObject(base + 1 + i, b, inB.back()));
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(index.findObject(base + 1 + i, a), inA[i]);
    EXPECT_EQ(index.findObject(base + 1 + i, b), inB[i]);
  }
  // Both designs have six entries in the same block; counting goes by design and not by block.
  EXPECT_EQ(index.objectCount(index.allocatorOf(a, 0)), 6);
  EXPECT_EQ(index.objectCount(index.allocatorOf(b, 0)), 6);

  // A released design starts again from nothing, even right after being
  // the design last looked up.
  index.unregisterObject(base + 1, a);
  // Drops the five entries left after the unregistering above. The block and the entries of the
  // other design must survive.
  index.releaseDesign(a);
  EXPECT_EQ(index.findObject(base + 2, a), nullptr);
  EXPECT_EQ(index.objectCount(index.allocatorOf(a, 0)), 0);
  // Slot 2 was filled when i was 1, hence inB[1].
  EXPECT_EQ(index.findObject(base + 2, b), inB[1]);
  index.unregisterObject(base + 2, b);
  EXPECT_EQ(index.objectCount(index.allocatorOf(b, 0)), 5);
  // Entering into the released design again, right after it, and into the
  // other one under the same block.
  ASSERT_TRUE(index.enterObject(base + 3, a, inA[2]));
  ASSERT_TRUE(index.enterObject(base + 7, b, inB[0]));
  EXPECT_EQ(index.findObject(base + 3, a), inA[2]);
  // Slot 7 has just been filled for b. Finding something here would mean that the entry went to
  // the design used a moment earlier.
  EXPECT_EQ(index.findObject(base + 7, a), nullptr);
  EXPECT_EQ(index.findObject(base + 7, b), inB[0]);
  // One entry was made after the release, and none of the old ones may come back with it.
  EXPECT_EQ(index.objectCount(index.allocatorOf(a, 0)), 1);
  // Five entries were left and slot 7 makes six. inB[0] now stands under slots 1 and 7 and is
  // counted twice, because entries are counted and not distinct objects.
  EXPECT_EQ(index.objectCount(index.allocatorOf(b, 0)), 6);
}

}  // namespace
