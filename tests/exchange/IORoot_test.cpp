/*
 * Checks the base of the exchange-file handlers: how formats are found by name and tag, how values
 * pass through an entry chosen by kind, how block numbers become handles, and how references to
 * objects not yet read are filled in later. The value tests need no file, because a small handler
 * moves values between its own fields and the given place while the base's entries do the
 * conversions. The shared fixture swaps in a recording reporter and makes a design for the
 * objects; errors are then checked as text, and those that give up the file as IOAbandon.
 * Reference tests first register waiting places, then call resolve and look at what was stored.
 * The select tests also build a schema, which has to outlive the design whose objects use its
 * domains.
 */
#include "exchange/IORoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/BINARY.h"
#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellOID.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "core/VellValueTypes.h"
#include "exchange/IOHandlers.h"
#include "exchange/VellServer.h"
#include "tests/exchange/ExchangeTestSupport.h"

namespace {

using velltest::Recorder;

// A handler whose int and text entries take their values from, and give
// them to, its fields.
class ValueFormat : public IORoot {
 public:
  // Entries are stored as pointers to members of the base, hence the casts; calling them is valid
  // because they sit in the table of a ValueFormat object. Kinds not set here keep the base's
  // entries, which convert and then use one of these: a short goes through the int entry, a bit
  // string through the text entry.
  ValueFormat() {
    setKindHandlers(kVellInt, static_cast<IOEntry>(&ValueFormat::readInt),
                    static_cast<IOEntry>(&ValueFormat::writeInt));
    setKindHandlers(kVellString, static_cast<IOEntry>(&ValueFormat::readText),
                    static_cast<IOEntry>(&ValueFormat::writeText));
    setKindHandlers(kVellDouble, static_cast<IOEntry>(&ValueFormat::readDouble),
                    static_cast<IOEntry>(&ValueFormat::writeDouble));
  }
  // Copies a full eight bytes, so `place` must have room for a double. For a float member the
  // base's converting entry therefore has to pass a place of its own, not the member.
  void readDouble(IOFileContext &, void *place, VellAttribute *, VellObject *, int) {
    std::memcpy(place, &doubleIn, sizeof doubleIn);
  }
  void writeDouble(IOFileContext &, void *place, VellAttribute *, VellObject *, int) {
    std::memcpy(&doubleOut, place, sizeof doubleOut);
  }
  double doubleIn = 0;
  double doubleOut = 0;
  void readInt(IOFileContext &, void *place, VellAttribute *, VellObject *, int) {
    std::memcpy(place, &intIn, sizeof intIn);
  }
  void writeInt(IOFileContext &, void *place, VellAttribute *, VellObject *, int) {
    std::memcpy(&intOut, place, sizeof intOut);
  }
  // Stores the pointer and not the characters, so the text must live as long as the place is used.
  // The tests set string literals, which last for the whole run.
  void readText(IOFileContext &, void *place, VellAttribute *, VellObject *, int) {
    std::memcpy(place, &textIn, sizeof textIn);
  }
  void writeText(IOFileContext &, void *place, VellAttribute *, VellObject *, int) {
    const char *text;
    std::memcpy(&text, place, sizeof text);
    // A marker text keeps a null apart from an empty string.
    textOut = text ? text : "<null>";
  }
  int32_t intIn = 0;
  int32_t intOut = 0;
  const char *textIn = nullptr;
  std::string textOut;
};

// A two-byte enumeration known to the process's registry.
VellTypePtr shadeType;

// Fills in the type with its super and two named values. The enumeration test below relies on
// these numbers: DARK reads as 1 and 0 is written as LIGHT.
VellType *describeShade(VellTypePtr *handle) {
  return resolveTypePtr(handle)
      ->setSchemaName("runtimeonly")
      ->addSuper(handle, &vellEnumType, 0)
      ->addImmediateSuper(&vellEnumType)
      ->addEnumerator("LIGHT", 0)
      ->addEnumerator("DARK", 1);
}

// Adds the registration while the program's static objects are initialised; the bool exists just
// to run that call. The size 2 given to the registry is the slot width that the enumeration test
// checks.
[[maybe_unused]] const bool shadeRegistered =
    VellTypeRegistry::global().addFamily(kVellProgramFamily, [](VellTypeRegistry &registry) {
      registry.registerPrimitiveType(&shadeType, "IOTestShade", 2, describeShade, nullptr);
    });

class IORootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    VELL.setErrorReporter(&recorder_);
    VellServer::prototype()->activate();
    design_ = new VellDesign();
    design_->setName("io_root_test");
    // Drops what activating the server and making the design may have reported, so a test finds
    // its own messages.
    recorder_.lines.clear();
  }
  void TearDown() override {
    for (VellAttribute *a : attributes_) delete a;
    // A derived fixture may have deleted the design already and set the pointer to null, which
    // delete accepts.
    delete design_;
    VELL.setErrorReporter(saved_);
  }
  // A bare attribute whose domain is that of a built-in type.
  VellAttribute *attributeOf(VellTypePtr *type) {
    // The attribute belongs to no entity, which is why messages about it say <no-object>. The
    // fixture keeps it and deletes it in TearDown, so tests must not.
    VellType *resolved = resolveTypePtr(type);
    VellAttribute *attribute = new VellAttribute("value", resolved->findDomain());
    attributes_.push_back(attribute);
    return attribute;
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  VellDesign *design_ = nullptr;
  std::vector<VellAttribute *> attributes_;
};

TEST_F(IORootTest, FormatNamesAndTagsNameTheirHandlers) {
  struct Case {
    const char *name;
    IORoot *handler;
  } names[] = {
      {"unknown", IORoot::baseInstance()},
      {"vell_r3.0", IOVell::instance()},
      {"vell", IOVell::instance()},
      {"standard_3.0", IOStandard::instance()},
      {"standard", IOStandard::instance()},
      {"binary", IOStandard::instance()},
      {"step", IOSTEP::instance()},
      {"Binary", nullptr},
      {"stp", nullptr},
  };
  // Several names may lead to one handler, as "standard" and "binary" do. Case counts: "Binary"
  // finds nothing.
  for (const Case &c : names) EXPECT_EQ(IORoot::formatNames().find(c.name), c.handler) << c.name;
  Case tags[] = {
      {"unknown", IORoot::baseInstance()},
      {"vell_r3.0", IOVell::instance()},
      {"standard_3.0", IOStandard::instance()},
      {"step", IOSTEP::instance()},
      {"vell", nullptr},
  };
  // Tags are the texts found in files and have no short forms: "vell" is a format name but not a
  // tag.
  for (const Case &c : tags) EXPECT_EQ(IORoot::formatTags().find(c.name), c.handler) << c.name;
  EXPECT_EQ(VellServer::current()->findFormat("binary"), IOStandard::instance());
  EXPECT_EQ(VellServer::current()->findFormatByTag("step"), IOSTEP::instance());
  // The handler classes are known to the type registry by their names.
  for (const char *name : {"IORoot", "IOVell", "IOSTEP", "IOStandard", "IODotVell"}) {
    EXPECT_NE(findVellType(name), nullptr) << name;
  }
}

TEST_F(IORootTest, HandlersAnswerTheirFormatsAndExtensions) {
  IOVell vell;
  IOStandard standard;
  IOSTEP step;
  IODotVell dotVell;
  EXPECT_STREQ(vell.format(), "vell_r3.0");
  EXPECT_STREQ(standard.format(), "standard_3.0");
  EXPECT_STREQ(step.format(), "step");
  EXPECT_STREQ(vell.extension(), "vell");
  // Shared with two other handlers, so an extension of "vell" does not tell which format a file
  // has; the tag in its first line does.
  EXPECT_STREQ(standard.extension(), "vell");
  EXPECT_STREQ(step.extension(), "stp");
  EXPECT_STREQ(dotVell.extension(), "vell");
  EXPECT_EQ(vell.preWrite(), 1);
  EXPECT_EQ(standard.preWrite(), 1);
  EXPECT_EQ(step.preWrite(), 0);
  EXPECT_EQ(dotVell.preWrite(), 0);
}

TEST_F(IORootTest, TheBaseAsksForWhatOnlyAFormatKnows) {
  IORoot base;
  EXPECT_EQ(base.format(), nullptr);
  EXPECT_TRUE(recorder_.saw("format() is not defined!"));
  // Nulls are enough here, since the base answers with a message and a null before it would need a
  // file or a repository.
  EXPECT_EQ(base.readContents(nullptr, nullptr, "x"), nullptr);
  EXPECT_TRUE(recorder_.saw("readContents(FILE*,STR) is not defined!"));
  EXPECT_FALSE(base.write(nullptr, design_));
  EXPECT_EQ(base.read(nullptr, nullptr, "x"), nullptr);
  EXPECT_EQ(base.spare(), 0);
}

TEST_F(IORootTest, KindEntriesAreSetOnlyForKindsOneToThirtyOne) {
  ValueFormat format;
  IOEntry mine = static_cast<IOEntry>(&ValueFormat::readInt);
  // The nearest numbers outside the range, and a negative one. Setting them is ignored without an
  // error, so the test compares the entry instead of looking for a message.
  for (int kind : {0, 32, -1}) {
    format.setKindHandlers(kind, mine, mine);
    EXPECT_NE(format.readEntry(kind), mine) << kind;
  }
  format.setKindHandlers(31, mine, mine);
  EXPECT_EQ(format.readEntry(31), mine);
  EXPECT_EQ(format.writeEntry(31), mine);
  // Asking for a kind past the end answers null instead of reading beyond the table.
  EXPECT_EQ(format.readEntry(32), nullptr);
  // The base's carriers stay where a handler sets nothing.
  EXPECT_EQ(format.readEntry(kVellOid), &IORoot::readAsString);
  EXPECT_EQ(format.readEntry(kVellShort), &IORoot::readAsInt);
  EXPECT_EQ(format.readEntry(kVellEnumeration), &IORoot::readEnum);
  EXPECT_EQ(format.readEntry(kVellMismatch), &IORoot::readConverted);
  // This kind has no carrier: its entry reports the problem and abandons the file, as the next
  // test shows.
  EXPECT_EQ(format.readEntry(kVellEntity), &IORoot::readUnknown);
}

TEST_F(IORootTest, AKindWithoutEntryAbandonsTheFile) {
  ValueFormat format;
  // The file and the repository can be null because the entries used in this test do not touch
  // them; the same holds for the other value tests.
  IOFileContext context(nullptr, nullptr, design_);
  int place = 0;
  // With neither attribute nor object the message falls back to placeholder names, and reading and
  // writing use different ones, so the two texts are checked separately.
  EXPECT_THROW(format.readValue(kVellEntity, context, &place, nullptr, nullptr, 0), IOAbandon);
  EXPECT_TRUE(recorder_.saw("Unknown primitive type '(<Null-Type>) <Null-Object>.Null-Name' (0)"));
  EXPECT_THROW(format.writeValue(kVellEntity, context, &place, nullptr, nullptr, 0), IOAbandon);
  EXPECT_TRUE(recorder_.saw("Unknown primitive type '(<no-type>) <no-object>.<no-name>' (0)"));
  // Exchange-file errors never end the process.
  EXPECT_TRUE(recorder_.exits.empty());
}

TEST_F(IORootTest, SmallIntegersTravelAsInt) {
  ValueFormat format;
  IOFileContext context(nullptr, nullptr, design_);
  VellAttribute *attribute = attributeOf(&vellShortType);
  ASSERT_EQ(attribute->domainNodeType(), kVellShort);
  format.intIn = 1234;
  int16_t value = 0;
  // The int entry writes four bytes but the value has two, so the base reads into an int of its
  // own and then narrows it. Writing straight to the place would overrun it.
  format.readValue(kVellShort, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(value, 1234);
  // A negative number shows that the sign survives widening: taken as unsigned, the same 16 bits
  // would come out as 65459.
  value = -77;
  format.writeValue(kVellShort, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(format.intOut, -77);
}

TEST_F(IORootTest, BitStringsTravelAsTextIntoTheLiveValue) {
  ValueFormat format;
  IOFileContext context(nullptr, nullptr, design_);
  VellAttribute *attribute = attributeOf(&vellBinaryType);
  ASSERT_EQ(attribute->domainNodeType(), kVellBinary);
  // The place is a constructed object that already holds a value, so reading has to replace its
  // contents through the type, not copy bytes over it.
  BINARY value(uint32_t(3));
  format.textIn = "0A5";
  format.readValue(kVellBinary, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(value.toText(), "0A5");
  // The digits A and 5 give four bits each; the leading 0 adds none.
  EXPECT_EQ(value.bits(), 8u);
  format.writeValue(kVellBinary, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(format.textOut, "0A5");
}

TEST_F(IORootTest, AMemberOfAnotherTypeIsConvertedWithAWarning) {
  ValueFormat format;
  IOFileContext context(nullptr, nullptr, design_);
  // A double attribute bound to a float member.
  VellAttribute *attribute = attributeOf(&vellDoubleType);
  VellVarInfo member;
  member.name = "narrow";
  member.type = &vellFloatType;
  // Binding the member changes the attribute's kind from that of its domain to the mismatch kind,
  // and this is what selects the converting entry.
  attribute->setVarInfo(&member);
  ASSERT_EQ(attribute->nodeType(), kVellMismatch);
  float value = 0;
  // 2.5, like 0.75 below, is exact in both float and double, so plain equality can be used after
  // the conversion.
  format.doubleIn = 2.5;
  format.readValue(kVellMismatch, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(value, 2.5f);
  EXPECT_TRUE(recorder_.saw(
      "Reading '(double) <no-object>.value':  Converting to '(float) <no-object>.narrow'"));
  value = 0.75f;
  format.writeValue(kVellMismatch, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(format.doubleOut, 0.75);
  EXPECT_TRUE(recorder_.saw(
      "Writing '(double) <no-object>.value':  Converting to '(float) <no-object>.narrow'"));
  // The member record is local to this test while the attribute lives until TearDown, so the
  // binding is taken away before the record goes.
  attribute->setVarInfo(nullptr);
}

TEST_F(IORootTest, EnumerationsNeedAnAttributeAndASlotOfOneTwoOrFourBytes) {
  ValueFormat format;
  IOFileContext context(nullptr, nullptr, design_);
  format.textIn = "RED";
  int32_t place = 0;
  // The width of an enumeration comes from its attribute, so without one nothing can be stored and
  // the file is abandoned.
  EXPECT_THROW(format.readValue(kVellEnumeration, context, &place, nullptr, nullptr, 0), IOAbandon);
  EXPECT_TRUE(recorder_.saw("Attribute not specified"));
  EXPECT_THROW(format.writeValue(kVellEnumeration, context, &place, nullptr, nullptr, 0),
               IOAbandon);
  recorder_.lines.clear();
  double wide = 0;
  // A double's slot is eight bytes wide, which is none of the widths an enumeration may have. The
  // entry gives up instead of writing part of it.
  EXPECT_THROW(
      format.readValue(kVellEnumeration, context, &wide, attributeOf(&vellDoubleType), nullptr, 0),
      IOAbandon);
  EXPECT_TRUE(recorder_.saw("Found enum of size (8).  Expected: 1 2 or 4"));
}

TEST_F(IORootTest, AnEnumerationTravelsByNameInTheWidthOfItsSlot) {
  ValueFormat format;
  IOFileContext context(nullptr, nullptr, design_);
  VellAttribute *attribute = attributeOf(&vellIntType);
  // The slot type takes precedence over the attribute's int domain, so the value is stored in two
  // bytes and not four.
  attribute->setSlotType(&shadeType);
  // Filled with a pattern so that a write past the second byte would show.
  unsigned char place[4] = {0x77, 0x77, 0x77, 0x77};
  format.textIn = "DARK";
  format.readValue(kVellEnumeration, context, place, attribute, nullptr, 0);
  int16_t value;
  std::memcpy(&value, place, 2);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(place[2], 0x77);  // two bytes only
  format.textIn = "PURPLE";
  format.readValue(kVellEnumeration, context, place, attribute, nullptr, 0);
  std::memcpy(&value, place, 2);
  // An unknown name does not abandon the file; the slot receives -1, which neither enumerator
  // uses.
  EXPECT_EQ(value, -1);
  value = 0;
  format.writeValue(kVellEnumeration, context, &value, attribute, nullptr, 0);
  EXPECT_EQ(format.textOut, "LIGHT");
}

// A key text of 40 hexadecimal digits naming one block.
const char *const kKey = "0x00112233445566778899AABBCCDDEEFF01020000";

TEST_F(IORootTest, TheBlockTableGrowsAndAnswersZeroForUnboundNumbers) {
  IOFileContext context(nullptr, nullptr, design_);
  EXPECT_EQ(context.blockCapacity(), 400);
  // Number 500 does not fit the first 400 places, so the table grows by half as much again as
  // double: 400 times 2.5 is 1000. The count is the highest bound number plus one, hence 501.
  OIDBlock *block = context.addOidBlock(500, kKey);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(context.blockCapacity(), 1000);
  EXPECT_EQ(context.blockCount(), 501);
  // The higher bit of 0x1005 is dropped, so the object number within the block is 5 and is joined
  // to the block's base.
  EXPECT_EQ(context.handle(500, 0x1005), block->base | 5);
  // 501 lies within the capacity but has no block yet. It answers 0 just as a negative number
  // does, so callers can test for one value.
  EXPECT_EQ(context.handle(501, 5), 0u);
  EXPECT_EQ(context.handle(-1, 5), 0u);
  // The next free number follows the highest bound.
  EXPECT_EQ(context.nextOidBlock(kKey), block);
  EXPECT_EQ(context.blockCount(), 502);
  EXPECT_EQ(context.addOidBlock(2600, kKey), block);
  // Growing is repeated until the number fits: 2500 places are still too few for 2600.
  EXPECT_EQ(context.blockCapacity(), 6250);  // 1000, 2500, 6250
  // A text that is not a key gives null and a message, without an exception, so the caller has to
  // check the result.
  EXPECT_EQ(context.addOidBlock(3, "0xnot-a-key"), nullptr);
  EXPECT_TRUE(recorder_.saw("Bad OID prefix"));
}

TEST_F(IORootTest, ObjectsAndTextsForReadingComeFromTheDesign) {
  IOFileContext context(nullptr, nullptr, design_);
  VellDomain *listDomain = resolveTypePtr(&ListOfString::classHandle)->findDomain();
  ASSERT_NE(listDomain, nullptr);
  // Remembered so that the check below can show that making an object leaves the reading state as
  // it was found.
  bool wasReading = vellIsReading();
  VellObject *list = createObjectForRead(context, listDomain, 0, 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->design(), design_);
  // The last argument reserves room for five elements.
  EXPECT_EQ(list->capacity(), 5u);
  EXPECT_EQ(vellIsReading(), wasReading);
  char *text = allocateText(context, 10);
  EXPECT_NE(text, nullptr);

  // A missing domain ends in the same message and exception as a failed creation, so the caller
  // gets no null object in this case.
  EXPECT_THROW(createObjectForRead(context, nullptr, 0, 0), IOAbandon);
  EXPECT_TRUE(recorder_.saw("Out of memory. Could not create objects."));
  // Text for reading is taken from the design, so a context without one cannot supply it.
  IOFileContext nowhere(nullptr, nullptr, nullptr);
  EXPECT_THROW(allocateText(nowhere, 4), IOAbandon);
}

class ForwardReferenceTest : public IORootTest {};

TEST_F(ForwardReferenceTest, PendingPlacesAreFilledOnceWhenTheObjectArrives) {
  VellAttribute *refersToDesign = attributeOf(&vellDesignType);
  VellDesign *later = new VellDesign();
  // The marker differs from null, so a place still waiting can be told from one that was read as
  // empty.
  void *slot = vellUnresolvedMarker();
  vell_ioref reference(7);
  EXPECT_FALSE(reference.isResolved());
  // The last two arguments are the element index, used for aggregates, and the line of the
  // reference, used in messages.
  reference.addPending(&slot, refersToDesign, design_, 0, 3);
  // Without an attribute there is no type to check the object against, so the place is not
  // recorded and the count stays at one.
  reference.addPending(&slot, nullptr, design_, 0, 3);  // no attribute: nothing
  EXPECT_EQ(reference.pendingCount(), 1);
  reference.resolve(later);
  EXPECT_EQ(slot, static_cast<void *>(later));
  EXPECT_EQ(reference.object(), later);
  EXPECT_EQ(reference.pendingCount(), 0);
  // Resolved once only.
  slot = nullptr;
  reference.addPending(&slot, refersToDesign, design_, 0, 3);
  // The first object stays: a later call with another one does not replace it.
  reference.resolve(design_);
  EXPECT_EQ(reference.object(), later);
  delete later;
}

TEST_F(ForwardReferenceTest, AggregateElementsGrowTheAggregate) {
  ListOfVellDesign *list = new (design_) ListOfVellDesign(0);
  VellAttribute *element = attributeOf(&vellDesignType);
  VellDesign *later = new VellDesign();
  vell_ioref reference(9);
  // An element is named by its aggregate and index in place of an address. Index 2 in an empty
  // list makes resolve grow it to three elements before storing.
  reference.addPending(nullptr, element, list, 2, 1);
  reference.resolve(later);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(list->get(2), later);
  delete later;
}

TEST_F(ForwardReferenceTest, AnIncompatibleObjectLeavesThePlaceAndIsReported) {
  VellAttribute *refersToDomain = attributeOf(&vellDomainType);
  VellDesign *notADomain = new VellDesign();
  void *slot = vellUnresolvedMarker();
  vell_ioref reference(4);
  // The line number 12 is kept with the place, so the message can point to the reference even
  // though the mismatch is found later.
  reference.addPending(&slot, refersToDomain, design_, 0, 12);
  reference.resolve(notADomain);
  EXPECT_TRUE(vellIsUnresolved(slot));
  EXPECT_TRUE(recorder_.saw("Bad reference on line 12 (#4 not compatable with VellDomain)"));
  delete notADomain;
}

TEST_F(ForwardReferenceTest, AReadThatEndsWithoutTheObjectFillsNothing) {
  VellAttribute *refersToDesign = attributeOf(&vellDesignType);
  void *slot = vellUnresolvedMarker();
  vell_ioref reference(5);
  reference.addPending(&slot, refersToDesign, design_, 0, 1);
  // A null object drops the waiting places without filling them, and the marker stays in the slot.
  reference.resolve(nullptr);
  EXPECT_TRUE(vellIsUnresolved(slot));
  EXPECT_EQ(reference.object(), nullptr);
  EXPECT_EQ(reference.pendingCount(), 0);
}

}  // namespace

namespace {

// A select "Pick" of a design, in a schema design of its own, and the
// finder's answer for it: Pick holds a design directly.
std::vector<VellDomain *> pickPath(VellDomain *select, VellDomain *) { return {select}; }

class SelectReferenceTest : public IORootTest {
 protected:
  void SetUp() override {
    IORootTest::SetUp();
    VellDesign *builtin = VellServer::current()->builtinSchema();
    schema_ = new VellDesign();
    schema_->setName("select_reference_test");
    // The domain is placed in the test's own schema, so it goes when that schema is deleted and
    // the built-in one gains nothing.
    pick_ = new (schema_->dflt_section()) VellDomain("Pick", builtin->findDomain("VellUnion"));
    pick_->addAttribute("design", builtin->findDomain("VellDesign"));
    pick_->activate();
    // A fatal failure in SetUp keeps the test body from running, so tests can use the domain and
    // its member without checking them.
    ASSERT_TRUE(pick_->isActive());
    member_ = pick_->findAttribute("design");
    ASSERT_NE(member_, nullptr);
  }
  void TearDown() override {
    // The finder is shared by the whole process; left in place, it would give later tests a path
    // where they expect none.
    setSelectPathFinder(nullptr);
    delete design_;  // its objects are of the schema's domains
    // The base TearDown deletes this pointer too, so it must be null by then.
    design_ = nullptr;
    delete schema_;
    IORootTest::TearDown();
  }
  VellDesign *schema_ = nullptr;
  VellDomain *pick_ = nullptr;
  VellAttribute *member_ = nullptr;
};

TEST_F(SelectReferenceTest, ASelectValueTakesTheMemberOfTheObjectsDomain) {
  VellUnion *value = new (design_->dflt_section(), pick_) VellUnion();
  VellDesign *later = new VellDesign();
  vell_ioref reference(11);
  // With a null attribute the waiting place is the select itself: resolve chooses the member whose
  // domain fits the object, here "design", and stores the object in it.
  reference.addPendingSelect(value, nullptr, 0, 2);
  reference.resolve(later);
  EXPECT_EQ(value->selected(), member_);
  void *stored;
  // value() gives the address of the storage, so the object pointer is copied out of it.
  std::memcpy(&stored, value->value(), sizeof stored);
  EXPECT_EQ(stored, static_cast<void *>(later));
  delete later;
}

TEST_F(SelectReferenceTest, ASelectTypedPlaceGetsANewSelectAlongThePath) {
  // The owner is itself a select whose member holds a Pick.
  VellDesign *builtin = VellServer::current()->builtinSchema();
  VellDomain *outer =
      new (schema_->dflt_section()) VellDomain("Outer", builtin->findDomain("VellUnion"));
  // This member holds a Pick and not a design, so a design can be stored only inside another
  // select.
  outer->addAttribute("pick", pick_);
  outer->activate();
  VellAttribute *pickMember = outer->findAttribute("pick");
  ASSERT_NE(pickMember, nullptr);
  VellUnion *owner = new (design_->dflt_section(), outer) VellUnion();
  // The member has to be selected first, so that the owner's value is a place for a Pick when the
  // reference is resolved.
  ASSERT_TRUE(owner->selectType(pickMember));
  VellDesign *later = new VellDesign();

  vell_ioref unreachable(12);
  unreachable.addPendingSelect(owner, pickMember, 0, 8);
  unreachable.resolve(later);  // no select-type tree: no path
  EXPECT_TRUE(recorder_.saw("Bad reference on line 8 (#12 not compatible with Pick)"));

  setSelectPathFinder(pickPath);
  // The owner is used again with a new reference, because the one before has been resolved and
  // keeps its object.
  vell_ioref reference(13);
  reference.addPendingSelect(owner, pickMember, 0, 9);
  // The finder's path has one step, Pick, so one new select is made: the owner holds it, and it
  // holds the design.
  reference.resolve(later);
  VellObject *stored;
  std::memcpy(&stored, owner->value(), sizeof stored);
  // The cast gives null if the design itself had been stored in the owner without a select between
  // them.
  auto *inner = dynamic_cast<VellUnion *>(stored);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->domain(), pick_);
  // The new select is made in the owner's design, so TearDown deletes it with that design, before
  // the schema.
  EXPECT_EQ(inner->design(), design_);
  void *held;
  std::memcpy(&held, inner->value(), sizeof held);
  EXPECT_EQ(held, static_cast<void *>(later));
  delete later;
}

}  // namespace
