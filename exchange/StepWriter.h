// StepWriter writes a design as an ISO 10303-21 exchange file (clear-text
// encoding): the header built from the design's header entities and schemas,
// then the entity instances of every data section, numbered from #10.  One
// writer serves one write.
//
// Two process-wide settings choose the dialect: the conformance class (1:
// internal mapping for plain entities, 2: every entity in the external
// mapping) and the version of the standard (1: the 1994 edition, untyped
// select values; 2 and 3: typed select values).  Hooks may replace the
// numbering, name the schemas of FILE_SCHEMA, add header comment text and
// follow the progress; the system installs none of them.
//
// Numbers are written without regard to the process locale.  Nothing here
// throws; a stream error makes write() answer non-zero and nothing more is
// written after it.  Single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class VellAttribute;
class VellDesign;
class VellDesignSection;
class VellDomain;
class VellObject;
class VellUnion;
struct VellIntegratedModel;

class StepWriter {
 public:
  // Replaces the default numbering; a non-zero answer ends the write with it.
  using NumberingHook = int (*)(VellDesign *design);
  // The FILE_SCHEMA name of a schema design, or null to leave it out.
  using SchemaNameFunction = const char *(*)(VellDesign *schema);
  // Writes extra comment text into the header (no newline needed).
  using HeaderCommentHook = void (*)(FILE *file);
  // Told the number of instances written so far; non-zero ends the write.
  using ProgressHook = int (*)(int count);

  // The stream is not owned and not closed.
  explicit StepWriter(FILE *file);
  StepWriter(const StepWriter &) = delete;
  StepWriter &operator=(const StepWriter &) = delete;

  // Writes the whole design: 0 on success, the numbering hook's non-zero
  // answer, or non-zero when the stream reports an error.  Fills the design's
  // missing header objects and their writer fields first.
  int write(VellDesign *design);

  // The default numbering: every entity of the data sections, in cursor
  // order, gets 10, 11, 12 ... as its instance number.
  static void renumberInstances(VellDesign *design);

  // 1 or 2 (default 1); another value is an error and changes nothing.
  static void setConformanceClass(int n);
  static int conformanceClass();
  // 1 to 3 (default 2); another value is an error and changes nothing.
  static void setSpecVersion(int n);
  static int specVersion();

  // Null removes a hook.  The progress hook is called after every `every`
  // instances (at least 1).
  static void setNumberingHook(NumberingHook hook);
  static void setSchemaNameFunction(SchemaNameFunction function);
  static void setHeaderCommentHook(HeaderCommentHook hook);
  static void setProgressHook(ProgressHook hook, int every);

  // The characters written on the current line so far.
  int column() const { return column_; }

 private:
  bool failed() const;
  void put(const char *text, size_t length);
  void put(const std::string &text) { put(text.data(), text.size()); }
  void put(const char *text);
  void breakAfterComma();

  void writeHeader(int sectionCount);
  void writeFileSchema();
  int writeDataSections(int sectionCount);
  void writeInstance(VellObject *object);
  void writeInternal(VellObject *object, bool headerForm);
  void writeExternal(VellObject *object);
  void writeParameter(VellObject *object, VellAttribute *attribute);
  void writeValue(int kind, void *slot, VellAttribute *attribute, VellObject *owner);
  void writeText(const char *text);
  void writeReference(VellObject *object);
  void writeAggregate(VellObject *object);
  void writeSelect(VellObject *object);
  void writeSelectVersion1(VellUnion *select);
  void writeEnumeration(void *slot, VellAttribute *attribute, VellObject *owner);
  std::string typeName(VellDomain *domain);

  FILE *file_;
  int column_ = 0;
  VellDesign *design_ = nullptr;
  std::vector<VellIntegratedModel *> schemaRecords_;
};

// The named data sections of exchange files keep the integrated-model record
// of their schema here (the core's section keeps only schema designs).  An
// entry counts only while the section still bears the name it was recorded
// with.
void setStepSectionModel(VellDesignSection *section, VellIntegratedModel *record);
VellIntegratedModel *stepSectionModel(VellDesignSection *section);

// Number texts of the exchange files: "%.7G" / "%.15G" of the C locale with
// a decimal point always in the mantissa ("1." "1.E+10"), negative zero as
// "0.", infinities and not-a-number as "$ /* Inf or NaN */".
std::string stepReal(double value, int precision);
// A text as an exchange-file string, quotes included: a quote doubled, a
// backslash doubled, control and non-ASCII bytes as the X directive with two
// hexadecimal digits.
std::string stepQuote(const char *text);
