/*
 * Turns a design into an ISO 10303-21 clear-text file on an open stdio stream. A write first
 * numbers the instances, because a reference prints its target's number and the target may come
 * later in the file, then gathers the models that govern the data sections, and then puts out the
 * header and the sections. Each instance takes the internal or the external form, and both pass
 * their parameters to writeValue, which recurses through aggregates and selects. All text goes
 * through put, which keeps the column that line breaking depends on and falls silent once the
 * stream has failed. The settings and the section-to-model map are shared by the whole process,
 * not held by one writer.
 */
#include "exchange/StepWriter.h"

#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/BINARY.h"
#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellObject.h"
#include "core/VellTimeStamp.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "core/VellValueTypes.h"
#include "exchange/VellBuiltinSchema.h"
#include "exchange/VellDefType.h"
#include "exchange/typetree.h"
#include "header_section_schema/header_section_schema.h"

namespace {

// A soft limit: the column is tested after text has gone out, so lines can run past it. A comma
// that leaves the column at 71 brings a break, one that leaves it at 70 does not.
constexpr int kLineLimit = 70;
const char kMakerAddress[] = "http://www.halvorn.com";

// These are read at the moment of use, so a change made from a hook in the middle of a write would
// mix two forms in one file.
int conformance = 1;
int version = 2;
StepWriter::NumberingHook numberingHook = nullptr;
StepWriter::SchemaNameFunction schemaNameFunction = nullptr;
StepWriter::HeaderCommentHook headerCommentHook = nullptr;
StepWriter::ProgressHook progressHook = nullptr;
int progressEvery = 1;

// The map's key is only an address, so the section's name is stored beside the record to tell
// whether the section found there is still the same one.
struct SectionModel {
  std::string name;
  VellIntegratedModel *record;
};
// Made on first use and never deleted, so it stays usable while other static objects are being
// destroyed.
std::unordered_map<VellDesignSection *, SectionModel> &sectionModels() {
  static auto *map = new std::unordered_map<VellDesignSection *, SectionModel>();
  return *map;
}

// Changes only ASCII a to z, whatever the locale. Null gives an empty string.
std::string upper(const char *text) {
  std::string out = text ? text : "";
  for (char &c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

VellDesign *builtinDesign() {
  const VellDesignHooks &hooks = VellDesign::hooks();
  return hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
}

// Null when the type cannot be resolved; renumberInstances then leaves the numbers alone, and the
// data sections are written without instances.
VellDomain *structureDomain() {
  VellType *type = resolveTypePtr(&vellStructureType);
  return type ? type->findDomain() : nullptr;
}

// The object at an object-valued place, seen as its VellObject part; the
// unresolved marker passes unchanged.
VellObject *objectAt(void *place, VellAttribute *attribute) {
  // The slot holds a pointer of the attribute's own type, whose address may differ from that of
  // its VellObject part, so castToObject has to convert it. The marker must be caught first, since
  // it is not an object that can be cast.
  void *raw = place ? *static_cast<void **>(place) : nullptr;
  if (!raw || vellIsUnresolved(raw)) return static_cast<VellObject *>(raw);
  VellTypePtr *slot = attribute ? attribute->slotType() : nullptr;
  VellType *type = slot ? resolveTypePtr(slot) : nullptr;
  return type ? type->castToObject(raw) : static_cast<VellObject *>(raw);
}

std::string number(uint32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%u", n);
  return buffer;
}

// One encoded character of a string: what the reader decodes back to the
// byte.
std::string encodedByte(unsigned char c) {
  // A lone quote would end the string and a lone backslash would start a control directive, so
  // both are doubled. Bytes outside 32 to 126 become two hex digits: a newline (10) gives \X\0A
  // and byte 233 gives \X\E9.
  if (c == '\'') return "''";
  if (c == '\\') return "\\\\";
  if (c < 32 || c >= 127) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "\\X\\";
    out += digits[c >> 4];
    out += digits[c & 15];
    return out;
  }
  return std::string(1, char(c));
}

// Adds a text to an empty list of texts, so that the header shows ('').
void fillEmptyList(VellAggregate *list) {
  // A list that already has elements is left as it is. putValue takes the address of the value,
  // here the address of the pointer to the text.
  if (!list || list->count() > 0) return;
  VellAttribute *element = list->elementAttribute();
  if (!element) return;
  const char *empty = "";
  list->putValue(element, 0, &empty, element->slotType());
}

}  // namespace

// ---- Shared helpers ----

void setStepSectionModel(VellDesignSection *section, VellIntegratedModel *record) {
  // The name is copied at this call, so a section renamed afterwards no longer matches and must be
  // recorded again. A null record removes the entry.
  if (!section) return;
  if (!record) {
    sectionModels().erase(section);
    return;
  }
  sectionModels()[section] = SectionModel{section->name() ? section->name() : "", record};
}

VellIntegratedModel *stepSectionModel(VellDesignSection *section) {
  auto found = sectionModels().find(section);
  // Null sends the callers to the model of the whole design. An unnamed section gets null even if
  // it was recorded.
  if (found == sectionModels().end()) return nullptr;
  // A section made later at the same address is not the one recorded.
  if (!section->name() || found->second.name != section->name()) return nullptr;
  return found->second.record;
}

std::string stepReal(double value, int precision) {
  if (std::isnan(value) || std::isinf(value)) return "$ /* Inf or NaN */";
  // Catches negative zero too, which would otherwise come out as "-0.".
  if (value == 0) return "0.";
  // The decimal sign must be a point even where the program's locale uses a comma. uselocale
  // changes the calling thread only, and the previous locale is put back right after formatting.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", precision, value);
  if (cLocale) uselocale(previous);
  std::string text = buffer;
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-')) {
    return "$ /* Inf or NaN */";
  }
  // A real needs a decimal point in this encoding, but %G drops it from whole numbers. So 5
  // becomes "5." and 1E+20 becomes "1.E+20", with the point placed before the exponent.
  if (text.find('.') == std::string::npos) {
    size_t exponent = text.find('E');
    if (exponent == std::string::npos) {
      text += '.';
    } else {
      text.insert(exponent, ".");
    }
  }
  return text;
}

// Never breaks the line, unlike writeText, and gives '' for null where writeText gives $.
std::string stepQuote(const char *text) {
  std::string out = "'";
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p;
       ++p) {
    out += encodedByte(*p);
  }
  out += '\'';
  return out;
}

// ---- Settings ----

void StepWriter::setConformanceClass(int n) {
  // A refused value is reported and the earlier setting stays in force; setSpecVersion does the
  // same.
  if (n != 1 && n != 2) {
    VELL.error("Invalid Part 21 conformance class '%d'", n);
    return;
  }
  conformance = n;
}
int StepWriter::conformanceClass() { return conformance; }

void StepWriter::setSpecVersion(int n) {
  if (n < 1 || n > 3) {
    VELL.error("Invalid Part 21 spec version '%d'", n);
    return;
  }
  version = n;
}
int StepWriter::specVersion() { return version; }

void StepWriter::setNumberingHook(NumberingHook hook) { numberingHook = hook; }
void StepWriter::setSchemaNameFunction(SchemaNameFunction function) {
  schemaNameFunction = function;
}
void StepWriter::setHeaderCommentHook(HeaderCommentHook hook) { headerCommentHook = hook; }
void StepWriter::setProgressHook(ProgressHook hook, int every) {
  progressHook = hook;
  // writeDataSections takes a remainder by this number, so it must not be zero.
  progressEvery = every > 0 ? every : 1;
}

// ---- Output ----

StepWriter::StepWriter(FILE *file) : file_(file) {}

// The stream's error state persists, so after one failure the later puts do nothing. The callers
// can therefore skip checking each put and test at section, instance and file ends.
bool StepWriter::failed() const { return !file_ || std::ferror(file_); }

void StepWriter::put(const char *text, size_t length) {
  if (!length || failed()) return;
  if (std::fwrite(text, 1, length, file_) != length) return;
  // Counts bytes since the last newline. Text sent to the stream without put is not counted.
  for (size_t i = 0; i < length; ++i) {
    column_ = text[i] == '\n' ? 0 : column_ + 1;
  }
}

void StepWriter::put(const char *text) { put(text, std::strlen(text)); }

void StepWriter::breakAfterComma() {
  if (column_ > kLineLimit) put("\n");
}

// ---- Numbering ----

void StepWriter::renumberInstances(VellDesign *design) {
  if (!design) return;
  VellDomain *structure = structureDomain();
  if (!structure) return;
  VellCursor cursor;
  cursor.traverse(design);
  cursor.domain(structure);
  // One run of numbers covers the whole design, so the first instance is #10, the next #11, and no
  // number repeats between sections.
  int32_t next = 10;
  while (VellObject *object = cursor.next()) object->setInstanceNumber(next++);
}

// ---- The whole file ----

int StepWriter::write(VellDesign *design) {
  // Returns 0 on success, 1 for a missing design or stream or a failed write, and otherwise the
  // non-zero answer of the hook that stopped it.
  if (!design || !file_) return 1;
  // A numbering hook replaces renumberInstances entirely and has to leave each instance with the
  // number it should be written under.
  int numbered = numberingHook ? numberingHook(design) : (renumberInstances(design), 0);
  if (numbered != 0) return numbered;
  design_ = design;
  column_ = 0;

  // The records that govern the data sections, each once.
  schemaRecords_.clear();
  int sectionCount = 0;
  for (VellDesignSection *s = design->firstSection(); s; s = s->next()) {
    if (s->kind() != VellDesignSection::kData) continue;
    // A named section counts as two, so that even a single one passes the "more than 1" tests and
    // gets the extended DATA form, which can carry its name. One unnamed section counts 1 and gets
    // plain DATA.
    sectionCount += s->name() ? 2 : 1;
    VellIntegratedModel *record = s->name() ? stepSectionModel(s) : nullptr;
    if (!record) record = integratedModelOf(design);
    if (record &&
        std::find(schemaRecords_.begin(), schemaRecords_.end(), record) == schemaRecords_.end()) {
      schemaRecords_.push_back(record);
    }
  }

  VellErrorNamedTrace trace(design->name());
  VellTraceScope scope(&trace);
  put("ISO-10303-21;\n");
  writeHeader(sectionCount);
  int result = writeDataSections(sectionCount);
  // A stopped write leaves the file without its closing line.
  if (result != 0) return result;
  put("END-ISO-10303-21;\n");
  // Buffered text may fail only when it is flushed, so success is not known before this.
  if (std::fflush(file_) != 0) return 1;
  return failed() ? 1 : 0;
}

void StepWriter::writeHeader(int sectionCount) {
  if (failed()) return;
  design_->createHeader();
  auto *description = dynamic_cast<file_description *>(design_->fileDescription());
  auto *name = dynamic_cast<file_name *>(design_->fileName());
  if (name) {
    // These values are set in the design's own header objects, so writing changes the design and
    // not just the file.
    name->preprocessor_version("KORVANT v7");
    name->time_stamp(isoTimeStamp().c_str());
    fillEmptyList(name->author());
    fillEmptyList(name->organization());
  }
  if (description) {
    char level[32];
    if (version == 1) {
      std::snprintf(level, sizeof level, "%d", conformance);
    } else {
      // With conformance class 1, one unnamed section under version 2 gives "2;1", while one named
      // section gives "3;1". Version 1 writes the class alone, "1".
      std::snprintf(level, sizeof level, "%d;%d", sectionCount > 1 ? 3 : version, conformance);
    }
    description->implementation_level(level);
    fillEmptyList(description->description());
  }

  put("HEADER;\n");
  if (headerCommentHook) {
    // The hook gets the raw stream. Flushing first keeps the order right if it writes around the
    // buffer, and the newline put afterwards sets the column back to 0, since the hook's text was
    // not counted.
    std::fflush(file_);
    headerCommentHook(file_);
    put("\n");
  }
  put("/* Generated by software containing Korvant\n * from Halvorn, Inc. (");
  put(kMakerAddress);
  put(") \n */\n");
  if (numberingHook) put("/* OPTION: using custom renumber hook */\n");
  if (schemaNameFunction && writerUsesSchemaNameFunction()) {
    put("/* OPTION: using custom schema-name function */\n");
  }
  if (version == 1) put("/* OPTION: using older ISO 10303-21:1994 (E) spec */\n");
  if (conformance == 2) put("/* OPTION: using Part 21 CC2 (external mappings) */\n");
  put("\n");

  for (VellObject *object :
       {static_cast<VellObject *>(description), static_cast<VellObject *>(name)}) {
    if (!object) continue;
    writeInternal(object, true);
    put("\n");
  }
  writeFileSchema();
  put("ENDSEC;\n\n");
}

void StepWriter::writeFileSchema() {
  std::vector<std::string> names;
  // When models govern the sections, their names stand alone and the schema-name function is not
  // asked. Otherwise the design's schemas are listed, without the built-in one and the two named
  // below.
  if (!schemaRecords_.empty()) {
    for (VellIntegratedModel *record : schemaRecords_) names.push_back(upper(record->name.c_str()));
  } else {
    VellDesign *builtin = builtinDesign();
    bool named = schemaNameFunction && writerUsesSchemaNameFunction();
    for (int i = 0; i < design_->schemaCount(); ++i) {
      VellDesign *schema = design_->schemaAt(i);
      if (!schema || schema == builtin) continue;
      const char *name = schema->name() ? schema->name() : "";
      if (strcasecmp(name, "lintel_extensions") == 0 ||
          strcasecmp(name, "header_section_schema") == 0) {
        continue;
      }
      if (named) {
        name = schemaNameFunction(schema);
        // A null answer from the function leaves that schema out of the list.
        if (!name) continue;
      }
      names.push_back(upper(name));
    }
  }
  put("FILE_SCHEMA ((");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) put(",");
    // Quoted as any text, so that a name with a quote still reads back.
    put(stepQuote(names[i].c_str()));
  }
  put("));\n");
}

int StepWriter::writeDataSections(int sectionCount) {
  if (failed()) return 1;
  bool any = false;
  VellDomain *structure = structureDomain();
  // Runs on across sections: with a progress interval of 100 and 60 instances in the first
  // section, the hook is first called at the 40th instance of the second.
  int written = 0;
  for (VellDesignSection *s = design_->firstSection(); s; s = s->next()) {
    if (s->kind() != VellDesignSection::kData) continue;
    if (failed()) return 1;
    any = true;
    if (sectionCount > 1) {
      put("/* Part 21 AP Interoperability Extended Data Section\n *\n * The following DATA "
          "section definition uses the proposed\n * Part 21 interoperability extensions.  This "
          "file will contain\n * a separate data section for each AP or extension schema.\n "
          "*/\n");
      put("DATA(");
      put(s->name() ? stepQuote(s->name()) : std::string("''"));
      put(",(");
      VellIntegratedModel *record = s->name() ? stepSectionModel(s) : nullptr;
      // The same choice as in write, so the schema named here also stands in FILE_SCHEMA.
      if (!record) record = integratedModelOf(design_);
      put(stepQuote(record ? upper(record->name.c_str()).c_str() : ""));
      put("))");
    } else {
      put("DATA");
    }
    put(";\n");
    if (structure) {
      VellCursor cursor;
      cursor.traverse(s);
      cursor.domain(structure);
      while (VellObject *object = cursor.next()) {
        if (failed()) return 1;
        writeInstance(object);
        ++written;
        if (progressHook && written % progressEvery == 0) {
          int answer = progressHook(written);
          if (answer != 0) return answer;
        }
      }
    }
    put("ENDSEC;\n");
  }
  // The file must have a data section even when the design has none.
  if (!any) put("DATA;\nENDSEC;\n");
  return failed() ? 1 : 0;
}

// ---- Instances ----

std::string StepWriter::typeName(VellDomain *domain) {
  if (!domain) return "";
  if (VELL.useShortNames() && !domain->shortName().empty())
    return upper(domain->shortName().c_str());
  return upper(domain->name());
}

void StepWriter::writeInstance(VellObject *object) {
  put("#" + number(uint32_t(object->instanceNumber())) + "=");
  VellDomain *domain = object->domain();
  // A complex instance has no single type name to write, so it takes the external form whatever
  // the conformance class; class 2 puts the others in that form too.
  if (domain && (domain->isComplex() || conformance == 2)) {
    writeExternal(object);
  } else {
    writeInternal(object, false);
  }
}

void StepWriter::writeParameter(VellObject *object, VellAttribute *attribute) {
  // The asterisk holds the position of a derived attribute, whose value is not stored in the file.
  if (attribute->isDerived()) {
    put("*");
    return;
  }
  writeValue(attribute->nodeType(), attribute->slotAddress(object), attribute, object);
}

void StepWriter::writeInternal(VellObject *object, bool headerForm) {
  VellDomain *domain = object->domain();
  put(typeName(domain));
  put("(");
  bool first = true;
  if (domain) {
    // Parameters are matched by position alone, so each attribute, inherited ones included, must
    // yield exactly one parameter even when it has no value.
    for (VellAttribute *attribute : domain->allAttributes()) {
      if (!first) {
        put(",");
        breakAfterComma();
      }
      first = false;
      if (headerForm) {
        put("\n/* ");
        put(attribute->name() ? attribute->name() : "");
        put(" */ ");
      }
      writeParameter(object, attribute);
    }
  }
  put(");\n");
}

void StepWriter::writeExternal(VellObject *object) {
  VellDomain *domain = object->domain();
  VellDesign *builtin = builtinDesign();
  std::vector<VellDomain *> partials;
  for (VellDomain *super : domain->allSupertypes()) {
    if (super->design() != builtin) partials.push_back(super);
  }
  // allSupertypes supplies the other parts, so a simple domain is added itself; a complex one is
  // represented by its supertypes alone.
  if (!domain->isComplex()) partials.push_back(domain);
  // The external form lists its parts alphabetically. With A holding 1 and its subtype B holding
  // 2, the result is (A(1) B(2)), one part to a line.
  std::stable_sort(partials.begin(), partials.end(), [](VellDomain *a, VellDomain *b) {
    return strcasecmp(a->name() ? a->name() : "", b->name() ? b->name() : "") < 0;
  });
  put("(\n");
  for (VellDomain *partial : partials) {
    put(typeName(partial));
    put("(");
    for (int i = 0; i < partial->declaredAttributeCount(); ++i) {
      if (i) {
        put(",");
        breakAfterComma();
      }
      // Looks up the supertype's attribute as the object's own domain has it, so writeParameter
      // tests and reads that one. If there is none, $ keeps the position.
      VellAttribute *mine = domain->typeAttribute(partial->declaredAttribute(i));
      if (!mine) {
        put("$");
        continue;
      }
      writeParameter(object, mine);
    }
    put(")\n");
  }
  put(");\n");
}

// ---- Values ----

void StepWriter::writeValue(int kind, void *slot, VellAttribute *attribute, VellObject *owner) {
  // The slot is the address of the value and kind tells how to read it. Every path writes one
  // value, with $ for unset, so the surrounding commas stay right.
  if (!slot || vellIsSharedNullSlot(slot)) {
    put("$");
    return;
  }
  switch (kind) {
    case kVellInt: {
      int32_t value;
      std::memcpy(&value, slot, sizeof value);
      // INT_MIN marks an unset integer, as DBL_MIN does for a double below.
      if (value == INT_MIN) {
        put("$");
      } else {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%d", value);
        put(buffer);
      }
      return;
    }
    case kVellFloat: {
      float value;
      std::memcpy(&value, slot, sizeof value);
      // Seven digits are about what a float holds: 0.1 stored as a float prints as 0.1, where 15
      // digits would show 0.100000001490116.
      put(stepReal(double(value), 7));
      return;
    }
    case kVellDouble: {
      double value;
      std::memcpy(&value, slot, sizeof value);
      put(value == DBL_MIN ? std::string("$") : stepReal(value, 15));
      return;
    }
    case kVellBoolean:
    case kVellLogical: {
      char value = *static_cast<char *>(slot);
      if (value == 0) {
        put(".F.");
      } else if (value == 1) {
        // The value 2 means unknown for a logical only; in a boolean it is written as $.
        put(".T.");
      } else if (value == 2 && kind == kVellLogical) {
        put(".U.");
      } else {
        put("$");
      }
      return;
    }
    case kVellString: {
      const char *text;
      std::memcpy(&text, slot, sizeof text);
      writeText(text);
      return;
    }
    case kVellBinary: {
      const BINARY *bits = static_cast<const BINARY *>(slot);
      put("\"" + bits->toText() + "\"");
      return;
    }
    case kVellEnumeration:
      writeEnumeration(slot, attribute, owner);
      return;
    case kVellEntity:
      writeReference(objectAt(slot, attribute));
      return;
    case kVellAggregateKind:
      writeAggregate(objectAt(slot, attribute));
      return;
    case kVellSelect:
      writeSelect(objectAt(slot, attribute));
      return;
    default:
      put("$");
      return;
  }
}

void StepWriter::writeText(const char *text) {
  if (!text) {
    put("$");
    return;
  }
  std::vector<std::string> units;
  size_t length = 2;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
    units.push_back(encodedByte(*p));
    length += units.back().size();
  }
  // Moves the string to a fresh line if it would not fit. At column 50 a text of 30 plain
  // characters needs 32 with its quotes, and 82 is over 70.
  if (column_ > 0 &&
      (length > size_t(kLineLimit) || size_t(column_) + length > size_t(kLineLimit))) {
    put("\n");
  }
  put("'");
  for (const std::string &unit : units) {
    put(unit);
    // This raw newline is layout only, since a newline belonging to the text has already been
    // encoded as \X\0A.
    if (column_ > kLineLimit) put("\n");
  }
  put("'");
}

void StepWriter::writeReference(VellObject *object) {
  // An object of another design has no instance in this file, so its number would point at nothing
  // or at the wrong instance.
  if (!object || vellIsUnresolved(object) || object->design() != design_) {
    put("$");
    return;
  }
  put("#" + number(uint32_t(object->instanceNumber())));
}

void StepWriter::writeAggregate(VellObject *object) {
  // The unresolved marker must be replaced before dynamic_cast, which would read it as an object.
  // An empty aggregate gives (), which differs from the $ of a missing one.
  auto *aggregate = dynamic_cast<VellAggregate *>(vellIsUnresolved(object) ? nullptr : object);
  if (!aggregate) {
    put("$");
    return;
  }
  VellAttribute *element = aggregate->elementAttribute();
  put("(");
  uint32_t count = aggregate->count();
  for (uint32_t i = 0; element && i < count; ++i) {
    if (i) {
      put(",");
      breakAfterComma();
    }
    writeValue(element->nodeType(), aggregate->slotAddress(element, i), element, aggregate);
  }
  put(")");
}

void StepWriter::writeEnumeration(void *slot, VellAttribute *attribute, VellObject *owner) {
  VellTypePtr *slotHandle = attribute ? attribute->slotType() : nullptr;
  VellType *type = slotHandle ? resolveTypePtr(slotHandle) : nullptr;
  int width = type ? type->size() : 4;
  int32_t value = -1;
  // Narrow values are read as signed, so the unset mark -1 is recognised at each width: a one-byte
  // 0xFF widens to -1.
  if (width == 1) {
    value = *static_cast<int8_t *>(slot);
  } else if (width == 2) {
    int16_t narrow;
    std::memcpy(&narrow, slot, sizeof narrow);
    value = narrow;
  } else {
    std::memcpy(&value, slot, sizeof value);
  }
  if (value == -1) {
    put("$");
    return;
  }
  union {
    const char *text;
    unsigned char bytes[32];
  } scratch{};
  // The enumerators are those of the attribute's own domain; the slot may be
  // bound to the common enumeration type only.
  VellDomain *enumeration = attribute ? attribute->domain() : nullptr;
  VellType *named =
      enumeration && enumeration->boundType() ? resolveTypePtr(enumeration->boundType()) : nullptr;
  // The domain's own type knows the enumerator names, but it is used only if its size agrees with
  // the slot; otherwise the slot's type does the conversion.
  if (!named || named->size() != width) named = type;
  int32_t widened = value;
  void *result = named ? named->typecast(&widened, &vellStringType, &scratch) : nullptr;
  if (!result) {
    VellDomain *domain = attribute ? attribute->domain() : nullptr;
    VellDomain *ownerDomain = owner ? owner->domain() : nullptr;
    exchangeFileMessages()->error(2015,
                                  ownerDomain && ownerDomain->name() ? ownerDomain->name() : "",
                                  domain && domain->name() ? domain->name() : "", "string");
    put("$");
    return;
  }
  const char *name = *static_cast<const char **>(result);
  if (!name || !*name) {
    put("$");
    return;
  }
  put("." + upper(name) + ".");
}

void StepWriter::writeSelect(VellObject *object) {
  auto *select = dynamic_cast<VellUnion *>(object && !vellIsUnresolved(object) ? object : nullptr);
  // A null, unresolved or foreign select goes on to the general path, where usable rejects it and
  // $ is written.
  if (version == 1 && select && select->design() == design_) {
    writeSelectVersion1(select);
    return;
  }
  int opened = 0;
  auto usable = [this](VellUnion *s) {
    return s && s->design() == design_ && s->selected() != nullptr;
  };
  // Nested selects show only the names of members declared through a
  // defined type of a defined type; the others are implied by the value.
  for (int guard = 0; usable(select) && guard < 1000; ++guard) {
    VellAttribute *member = select->selected();
    VellDomain *memberDomain = member->domain();
    if (!memberDomain || !memberDomain->isSelect()) break;
    VellDefType *definedType = member->definedType();
    if (definedType && definedType->express_def()) {
      put(upper(definedType->name()) + "(");
      ++opened;
    }
    VellObject *inner = objectAt(select->value(), member);
    select = dynamic_cast<VellUnion *>(inner && !vellIsUnresolved(inner) ? inner : nullptr);
  }
  // Also true when the walk stopped at its limit or at an inner select with nothing chosen; the $
  // then stands inside the names already opened.
  if (!usable(select) ||
      (select->selected()->domain() && select->selected()->domain()->isSelect())) {
    put("$");
  } else {
    VellAttribute *member = select->selected();
    VellDomain *memberDomain = member->domain();
    // A reference needs no type name, because the instance it points to carries one. Other values
    // are wrapped, as in LENGTH_MEASURE(2.5), so that a reader can tell which member was chosen.
    if (memberDomain && memberDomain->isEntity()) {
      writeReference(objectAt(select->value(), member));
    } else {
      VellDefType *definedType = member->definedType();
      put(definedType ? upper(definedType->name()) : typeName(memberDomain));
      put("(");
      writeValue(member->nodeType(), select->value(), member, select);
      put(")");
    }
  }
  for (int i = 0; i < opened; ++i) put(")");
}

void StepWriter::writeSelectVersion1(VellUnion *select) {
  VellDomain *domain = select->domain();
  ::typetree *tree = domain ? domain->typetree() : nullptr;
  std::vector<typetreeNode *> path;
  if (tree) path = tree->namingPath(select);
  // Names are written for the whole path or not at all, unlike the general form, which always
  // names a value that is not an entity.
  bool names = typetree::needsNames(path);
  // The value sits in the innermost select of the chain.
  VellUnion *inner = select;
  for (int guard = 0; inner && guard < 1000; ++guard) {
    VellAttribute *member = inner->selected();
    if (!member || !member->domain() || !member->domain()->isSelect()) break;
    VellObject *next = objectAt(inner->value(), member);
    auto *nested = dynamic_cast<VellUnion *>(next && !vellIsUnresolved(next) ? next : nullptr);
    if (!nested || nested->design() != design_) {
      // A missing inner select, or one from another design, leaves no value to write, so $ goes
      // inside any names opened below.
      inner = nullptr;
      break;
    }
    inner = nested;
  }
  int opened = 0;
  if (names) {
    // The node at index 0 is not written, so a path of three nodes gives two names and two closing
    // parentheses.
    for (size_t i = 1; i < path.size(); ++i) {
      put(upper(path[i]->name()) + "(");
      ++opened;
    }
  }
  VellAttribute *member = inner ? inner->selected() : nullptr;
  if (!member) {
    put("$");
  } else {
    writeValue(member->nodeType(), inner->value(), member, inner);
  }
  for (int i = 0; i < opened; ++i) put(")");
}
