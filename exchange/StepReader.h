// StepReader reads an ISO 10303-21 exchange file (clear-text encoding) into
// a new design: the header entities into the design's header section, the
// entity instances of the data section(s) into objects of the matching
// domains, with instance references resolved as the instances appear.  An
// instance keyword names a domain of the bound schemas or of the built-in
// schema design, never a compiled class that no schema declares.  A second
// plain DATA section is read into the first one, with a warning.  One
// reader serves one read.
//
// A file whose structure is broken (no ISO-10303-21, HEADER, ENDSEC or DATA,
// a broken named-section header, a hook's non-zero answer) gives null, and
// the design made for it is deleted.  Errors inside one instance or value
// are reported through the exchange-file catalogue and that instance or
// value is skipped.  Bad input never crashes, hangs or allocates without
// bound: nesting is limited and every loop consumes input.  Nothing here
// throws.  Single-threaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/StepLexer.h"

class VellAttribute;
class VellDesign;
class VellDesignSection;
class VellDomain;
class VellObject;
class vell_ioref;
struct typetreeNode;

class StepReader {
 public:
  // Replaces the default binding of one FILE_SCHEMA name; non-zero fails
  // the read.
  using FileSchemaHook = int (*)(VellDesign *design, const char *name);
  // Told the number of instances read so far; non-zero fails the read.
  using ProgressHook = int (*)(int count);

  // Values nested deeper than this (aggregates, typed select names) are
  // skipped with a message.
  static constexpr int kMaxNesting = 200;

  StepReader();
  StepReader(const StepReader &) = delete;
  StepReader &operator=(const StepReader &) = delete;

  // The new design named `name`, or null when the file's structure is
  // broken (the stream is not closed).
  VellDesign *read(FILE *file, const char *name);
  // The same over `size` bytes of memory (not copied).
  VellDesign *read(const char *data, size_t size, const char *name);

  // Null removes a hook.  The progress hook is called every `every`
  // instances.  A FILE_SCHEMA hook set here wins over the integrated-model
  // list's.
  static void setFileSchemaHook(FileSchemaHook hook);
  static void setProgressHook(ProgressHook hook, int every);

  // The dialect the header declared (1 and 2 without one).
  int conformanceClass() const { return conformance_; }
  int specVersion() const { return version_; }

 private:
  VellDesign *readOpened(const char *name);
  bool readFile();
  bool readHeader();
  bool checkHeader();
  bool readDataSections();
  bool readInstances();
  void keepFileOrder(VellDesignSection *section);
  void readInstance();
  void defineInstance(vell_ioref *ref);
  void readInternal(vell_ioref *ref);
  void readExternal(vell_ioref *ref);
  bool readParameters(VellObject *object, const std::vector<VellAttribute *> &attributes);
  void readValue(int kind, void *place, VellAttribute *attribute, VellObject *owner, uint32_t index,
                 VellDomain *aggregateDomain);
  void readEntityValue(void *place, VellAttribute *attribute, VellObject *owner, uint32_t index,
                       VellDomain *aggregateDomain);
  void readAggregate(void *place, VellAttribute *attribute, VellObject *owner);
  void readSelect(void *place, VellAttribute *attribute, VellObject *owner, uint32_t index);
  void problem(const char *kindWord, VellAttribute *attribute);
  void converting(VellAttribute *attribute, VellDomain *aggregateDomain, const char *from,
                  const char *to);

  VellObject *create(VellDomain *domain, VellDesignSection *section);
  // The domain of a type name, from the bound schemas and then the built-in
  // schema design; with `compiledClasses`, last from the compiled classes.
  VellDomain *findDomain(const std::string &name, bool compiledClasses = true);
  VellDomain *findType(const std::string &keyword, bool warn);
  bool schemaListsLoop() const;
  std::string fullName(const std::string &keyword) const;
  VellObject *findDefinedType(const std::string &name);
  VellDomain *libraryDomain(const char *name);

  VellDesign *design_ = nullptr;
  StepLexer lexer_;
  std::vector<vell_ioref *> scopes_;
  int conformance_ = 1;
  int version_ = 2;
  int headerOrdinal_ = 1;
  const std::vector<std::pair<std::string, std::string>> *shortNames_ = nullptr;
  VellDesignSection *section_ = nullptr;
  int nesting_ = 0;
  int instances_ = 0;
  // The mismatch at the end marker was reported while the data part was
  // read (a DATA that starts no section where the end was due).
  bool endReported_ = false;
  // The domains that type names of the data part were found to name.
  std::unordered_map<std::string, VellDomain *> types_;
  bool cacheTypes_ = false;
};
