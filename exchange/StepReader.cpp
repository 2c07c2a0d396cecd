/*
 * Builds a VellDesign from the tokens of a StepLexer: first the header entities, then the schemas
 * they name, then the instances of the data sections. Control runs from read() through
 * readOpened() and readFile() to readInstance(), and from there to readValue(), which recurses
 * through readAggregate() and readSelect(). The lexer's current token is the state all of them
 * share: a method judges the token it starts on and leaves the first one it did not use. A
 * reference to an instance not read yet waits in its vell_ioref until lexer_.resolve() supplies
 * the object. A false result or an IOAbandon fails the whole read; other complaints are reported,
 * the bad text is skipped and reading goes on.
 */
#include "exchange/StepReader.h"

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "core/BINARY.h"
#include "core/VellAggregate.h"
#include "core/VellAttribute.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellInterface.h"
#include "core/VellMarker.h"
#include "core/VellNames.h"
#include "core/VellObject.h"
#include "core/VellStorage.h"
#include "core/VellType.h"
#include "core/VellUnion.h"
#include "core/VellValueTypes.h"
#include "exchange/IORoot.h"
#include "exchange/StepWriter.h"
#include "exchange/VellBuiltinSchema.h"
#include "exchange/VellDefType.h"
#include "exchange/VellServer.h"
#include "exchange/typetree.h"
#include "header_section_schema/header_section_schema.h"

namespace {

// These hooks are shared by all readers of the process. While schemaHook is null, checkHeader()
// turns to fileSchemaHook() and then to bindSchemaByName(); while progressHook is null, no
// progress is reported.
StepReader::FileSchemaHook schemaHook = nullptr;
StepReader::ProgressHook progressHook = nullptr;
int progressEvery = 1;

VellErrorContext *messages() { return exchangeFileMessages(); }

// Null attributes and domains, and those without a name, give an empty string, so the result can
// go straight to a %s in a message.
const char *nameOf(VellAttribute *attribute) {
  return attribute && attribute->name() ? attribute->name() : "";
}
const char *nameOf(VellDomain *domain) { return domain && domain->name() ? domain->name() : ""; }

// Keeps the facade's reading flag set for one read.
class ReadingFlag {
 public:
  // The destructor puts back the earlier value rather than false, so a read started inside another
  // one does not clear the flag of the outer read.
  ReadingFlag() : was_(vellIsReading()) { vellSetReading(true); }
  ~ReadingFlag() { vellSetReading(was_); }

 private:
  bool was_;
};

// Raises the nesting depth for one value.
class Nest {
 public:
  // Holds a reference to the reader's own counter; the destructor lowers it on any way out of the
  // scope, including an IOAbandon thrown from a nested value.
  explicit Nest(int &depth) : depth_(depth) { ++depth_; }
  ~Nest() { --depth_; }

 private:
  int &depth_;
};

// Writes an object pointer into an attribute's slot. False means that nothing was written: there
// is no usable slot, or the object does not fit the slot's declared type. A null object skips the
// cast and is stored as a null pointer.
bool storeObject(void *place, VellAttribute *attribute, VellObject *object) {
  if (!place || vellIsSharedNullSlot(place)) return false;
  void *cast = object;
  if (object && attribute && attribute->slotType()) {
    // The slot is read back as a pointer to its declared class, which need not have the same
    // address as the VellObject base, so the cast pointer is stored and not `object` itself.
    cast = castObject(object, attribute->slotType());
    if (!cast) return false;
  }
  std::memcpy(place, &cast, sizeof cast);
  return true;
}

// The end of the file counts as a section end, so loops that wait for ENDSEC also stop on a
// truncated file.
bool isSectionEnd(int kind) {
  return kind == StepLexer::kEndSec || kind == StepLexer::kEndIso || kind == StepLexer::kEndOfFile;
}

// Tokens that no parameter list may run over: the end of the entity, a
// section keyword, the next instance.
bool isStopToken(int kind) {
  return kind == StepLexer::kSemicolon || isSectionEnd(kind) || kind == StepLexer::kData ||
         kind == StepLexer::kHeader || kind == StepLexer::kIso ||
         kind == StepLexer::kEntityDeclaration;
}

// A number of the implementation level: digits only, not 0.
int levelNumber(const std::string &text) {
  // Answers 0 for anything that is not a usable number, which checkHeader() takes as
  // "unrecognized". The limit of six digits keeps the sum at 999999 or less, well inside an int.
  // For example "2" gives 2, while "", "2a" and "1234567" give 0.
  if (text.empty() || text.size() > 6) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Collects the header objects of class T in the order the cursor meets them. `ordinals`, when
// given, runs parallel to the result and holds the instance numbers that readHeader() gave them,
// which are their positions in the header.
template <class T>
std::vector<T *> headerObjects(VellDesign *design, std::vector<int> *ordinals) {
  std::vector<T *> found;
  VellCursor cursor;
  cursor.traverse(design->header_section());
  while (VellObject *object = cursor.next()) {
    if (auto *typed = dynamic_cast<T *>(object)) {
      found.push_back(typed);
      if (ordinals) ordinals->push_back(object->instanceNumber());
    }
  }
  return found;
}

// Whether a design file of that name lies on the search path.
bool hasDesignFile(const std::string &name) {
  VellServer *server = VellServer::current();
  return server && server->locateDesignFile(name.c_str()).has_value();
}

// The default binding of one FILE_SCHEMA identifier: the schema design of
// that name, or of it in lower case.  An identifier is a name, never a path,
// so nothing outside the search path is read for it.  False when the read
// must fail: the identifier names the design being read, or a schema file
// that is there could not be read (its reader said why).
bool bindSchemaByName(VellDesign *design, const std::string &text) {
  // Text that is not a design name is not looked up at all; it goes straight to message 2011
  // below.
  if (VellServer::isDesignName(text.c_str())) {
    std::string lower = text;
    toLowerInPlace(&lower[0]);
    VellExitHold hold;
    const std::string *names[] = {&text, &lower};
    for (const std::string *name : names) {
      // When the identifier is already in lower case, the second try would only repeat the first.
      if (name == &lower && lower == text) break;
      VellDesign *schema = VELL.findDesign(name->c_str());
      // Tested before the result is used: a hold met during the lookup fails the read even if a
      // design came back.
      if (hold.met()) return false;
      // Binding the design as its own schema would make its schema list lead back to itself.
      if (schema == design) return false;
      if (schema) {
        design->addSchema(schema);
        return true;
      }
      // A file of this name exists but gave no design, so its read failed. Going on to the
      // lower-case name could bind another schema in its place.
      if (hasDesignFile(*name)) return false;
    }
  }
  // A schema that cannot be found is reported but does not end the read. Instances of its types
  // are then refused one by one by findType().
  messages()->error(2011, text.c_str());
  return true;
}

}  // namespace

void StepReader::setFileSchemaHook(FileSchemaHook hook) { schemaHook = hook; }
void StepReader::setProgressHook(ProgressHook hook, int every) {
  progressHook = hook;
  // readInstances() divides by this interval, so 0 must never get in; 0 and negative values become
  // 1.
  progressEvery = every > 0 ? every : 1;
}

StepReader::StepReader() = default;

// A null file gives a null design without a message. The stream is neither owned nor closed here,
// and the lexer may have read it beyond the last token.
VellDesign *StepReader::read(FILE *file, const char *name) {
  if (!file) return nullptr;
  lexer_.open(file);
  return readOpened(name);
}

VellDesign *StepReader::read(const char *data, size_t size, const char *name) {
  // Null data is read as empty input, whatever the size says. That fails at the first expected
  // token, so the caller gets a null design after a message.
  lexer_.open(data ? data : "", data ? size : 0);
  return readOpened(name);
}

// Runs one read on input the lexer has already opened. The new design belongs to this method until
// it is returned; then it is the caller's. After a failure it is deleted and the answer is null,
// so a caller never sees a half-read design.
VellDesign *StepReader::readOpened(const char *name) {
  std::string designName = name ? name : "";
  bool ok = false;
  {
    // Whatever goes wrong in a read fails that read and nothing more: the
    // file may come from anyone, and a program reading it goes on.
    VellExitHold hold;
    ReadingFlag reading;
    design_ = new VellDesign();
    design_->setName(designName.c_str());
    design_->beginReading();
    // The trace does not copy the name but points into the design. The trace scope ends with this
    // block, before the design can be deleted further down.
    lexer_.trace()->setFileName(design_->name());
    VellTraceScope scope(lexer_.trace());
    try {
      // Makes the first token current, which readFile() needs because expect() judges the current
      // token before it reads another.
      lexer_.next();
      ok = readFile();
    } catch (const IOAbandon &) {
      // create() and the string allocation in readValue() throw this after reporting 2033, so no
      // further message is needed here.
      ok = false;
    }
    if (ok) {
      design_->endReading();
      // Reports the instances that were referred to but never read, then frees the instance
      // entries, so no vell_ioref may be used after this call.
      lexer_.finish();
    }
    // Comes last so that a hold met anywhere above, endReading() and finish() included, still
    // turns the read into a failure.
    if (hold.met()) ok = false;
  }
  if (!ok) {
    // The instance tree names objects of the design: it goes first.
    lexer_.open("", 0);
    // Undoes the links to integrated models that readDataSections() set, while the sections they
    // are keyed by still exist.
    for (VellDesignSection *section = design_->firstSection(); section; section = section->next()) {
      setStepSectionModel(section, nullptr);
    }
    delete design_;
    design_ = nullptr;
  }
  VellDesign *design = design_;
  design_ = nullptr;
  return design;
}

// Expects the first token of the file to be current. False is for a file whose frame, header or
// data part cannot be followed; faults in single instances do not come up this far.
bool StepReader::readFile() {
  if (lexer_.expect(StepLexer::kIso) != 0 || lexer_.expect(StepLexer::kSemicolon) != 0) {
    return false;
  }
  if (!readHeader()) return false;
  if (!readDataSections()) return false;
  // readDataSections() has already complained about the end of the data part, and expecting ENDISO
  // here would report the same place twice.
  if (endReported_) return true;
  // The results are ignored on purpose of keeping the design: all instances have been read by now,
  // so a missing trailer is reported but does not fail the read.
  if (lexer_.expect(StepLexer::kEndIso) == 0) lexer_.expect(StepLexer::kSemicolon);
  return true;
}

// ---- Creating and finding ----

VellObject *StepReader::create(VellDomain *domain, VellDesignSection *section) {
  VellObject *object = nullptr;
  // An unknown or inactive domain is treated like a creation that failed. Both end in IOAbandon,
  // caught by readOpened(), so callers can use the result without a null test.
  if (domain && domain->isActive()) object = domain->createObjectIn(section, 0);
  if (!object) {
    messages()->error(2033);
    throw IOAbandon();
  }
  return object;
}

// Searches the bound schemas in the order of their binding, then the design itself, and the first
// match wins. With compiledClasses false, the search goes through findDeclaredDomain(), so it is
// limited to domains that are declared.
VellDomain *StepReader::findDomain(const std::string &name, bool compiledClasses) {
  if (name.empty()) return nullptr;
  // The design is being read, so its own lookup skips its schemas.
  for (int i = 0; i < design_->schemaCount(); ++i) {
    VellDesign *schema = design_->schemaAt(i);
    // The design's own domains are looked at last, after all of its schemas, so it is passed over
    // if it turns up in the list.
    if (!schema || schema == design_) continue;
    VellDomain *domain = compiledClasses ? schema->findDomain(name.c_str())
                                         : schema->findDeclaredDomain(name.c_str());
    if (domain) return domain;
  }
  return compiledClasses ? design_->findDomain(name.c_str())
                         : design_->findDeclaredDomain(name.c_str());
}

// Looks in the bound schemas alone; unlike findDomain() it does not fall back on the design being
// read.
VellObject *StepReader::findDefinedType(const std::string &name) {
  for (int i = 0; i < design_->schemaCount(); ++i) {
    VellDesign *schema = design_->schemaAt(i);
    if (!schema || schema == design_) continue;
    if (VellObject *type = schema->findDefinedType(name.c_str())) return type;
  }
  return nullptr;
}

// Turns a short name of the first schema into the full one, ignoring case. Until checkHeader() has
// set the table, or when the schema has none, the keyword comes back unchanged.
std::string StepReader::fullName(const std::string &keyword) const {
  if (shortNames_) {
    for (const auto &entry : *shortNames_) {
      if (strcasecmp(entry.first.c_str(), keyword.c_str()) == 0) return entry.second;
    }
  }
  return keyword;
}

// Instances of a file are entities of a schema.  The library's own
// bookkeeping classes (designs, repositories, domains and attributes) are
// never made from a file: their objects would take part in the library's
// start-up and activation half filled.
static bool isInstanceDomain(VellDomain *domain) {
  // Null is refused too, so the result of a lookup can be passed in without a test of its own.
  if (!domain || domain->nodeType() != kVellEntity) return false;
  for (const char *name : {"VellDesign", "VellRepository", "VellDomain", "VellAttribute"}) {
    if (domain->isaNamed(name)) return false;
  }
  return true;
}

// Finds the entity domain for a keyword of the data part, or null when there is none an instance
// may belong to. The cache is keyed by the keyword as the file has it, so a short name skips its
// expansion the next time.
VellDomain *StepReader::findType(const std::string &keyword, bool warn) {
  if (cacheTypes_) {
    auto found = types_.find(keyword);
    if (found != types_.end()) return found->second;
  }
  std::string full = fullName(keyword);
  // An instance is of an entity that a bound schema (or the library itself)
  // declares.  A compiled class that happens to share the name is no
  // declaration: an application protocol's LINE is not the diagram's line.
  VellDomain *domain = findDomain(full, false);
  if (!isInstanceDomain(domain)) domain = nullptr;
  if (!domain && warn) {
    // For a short name the message shows both forms, since the expanded one is what was searched
    // for.
    if (full != keyword) {
      messages()->error(2002, keyword.c_str(), full.c_str());
    } else {
      messages()->error(2006, keyword.c_str());
    }
  }
  // Names not found are looked up again each time, so that each instance
  // gets its warning.
  if (domain && cacheTypes_) types_.emplace(keyword, domain);
  return domain;
}

// Whether a lookup over the design's schemas could meet a schema list that
// leads back to a design being searched (the lookup warns each time it
// does).  The built-in schema design's own list is not followed.
bool StepReader::schemaListsLoop() const {
  const VellDesignHooks &hooks = VellDesign::hooks();
  VellDesign *builtin = hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
  // A depth-first walk: `path` holds the designs from the root to the current one, `done` all that
  // were ever entered. Meeting a design on the path is a loop; meeting one that is only in `done`
  // is not. If A lists B and C and both list D, the second visit to D answers false; if B lists A
  // again, the answer is true.
  std::vector<VellDesign *> path, done;
  std::function<bool(VellDesign *)> loops = [&](VellDesign *design) {
    if (!design) return false;
    // Must come before the test of `done`: a design on the path is in `done` as well, and the
    // other order would answer false for a loop.
    if (std::find(path.begin(), path.end(), design) != path.end()) return true;
    if (std::find(done.begin(), done.end(), design) != done.end()) return false;
    // As deep as the lookup goes.
    if (path.size() > 64) return false;
    done.push_back(design);
    if (design == builtin) return false;
    path.push_back(design);
    for (int i = 0; i < design->schemaCount(); ++i) {
      if (loops(design->schemaAt(i))) return true;
    }
    path.pop_back();
    return false;
  };
  return loops(design_);
}

// Finds one of the library's own value types, such as "int" or "STR", for readSelect(). The
// built-in schema is asked when the hook supplies one, else the design.
VellDomain *StepReader::libraryDomain(const char *name) {
  const VellDesignHooks &hooks = VellDesign::hooks();
  VellDesign *builtin = hooks.builtinSchema ? hooks.builtinSchema() : nullptr;
  return builtin ? builtin->findDomain(name) : design_->findDomain(name);
}

// ---- Header ----

bool StepReader::readHeader() {
  // False means that the frame of the section (HEADER, ENDSEC and their semicolons) is broken or
  // that checkHeader() refused the schemas. A bad entry inside it is reported and skipped.
  if (lexer_.expect(StepLexer::kHeader) != 0 || lexer_.expect(StepLexer::kSemicolon) != 0) {
    return false;
  }
  // create() puts objects into section_, so for the length of this loop both the header entities
  // and the aggregates in their parameters go to the header section.
  section_ = design_->header_section();
  for (;;) {
    int kind = lexer_.kind();
    if (isSectionEnd(kind)) break;
    if (kind == StepLexer::kKeyword) {
      VellDomain *domain = findDomain(lexer_.text());
      if (!isInstanceDomain(domain)) {
        messages()->error(2006, lexer_.text().c_str());
        lexer_.skipEntity();
        continue;
      }
      VellObject *object = create(domain, section_);
      // The number is the entity's position among the header entities that were created;
      // checkHeader() reads it back to test their order. Skipped entries take no number.
      object->setInstanceNumber(headerOrdinal_++);
      lexer_.next();
      if (readParameters(object, domain->allAttributes())) lexer_.expect(StepLexer::kSemicolon);
      // Steps over the ";" at which readParameters() may have given up. After a good entry
      // expect() has already passed its own ";", and only a doubled one is left to pass.
      if (lexer_.kind() == StepLexer::kSemicolon) lexer_.next();
      continue;
    }
    if (kind == StepLexer::kUserKeyword) {
      messages()->error(2040, lexer_.text().c_str());
      lexer_.skipEntity();
      continue;
    }
    messages()->error("Bad header entry.");
    lexer_.skipStatement();
    // skipStatement() stops in front of these tokens but passes over whatever it starts on.
    // Another turn of the loop would therefore lose the DATA keyword or the declaration; leaving
    // lets the expect() below report it.
    if (lexer_.kind() == StepLexer::kData || lexer_.kind() == StepLexer::kHeader ||
        lexer_.kind() == StepLexer::kIso || lexer_.kind() == StepLexer::kEntityDeclaration) {
      break;
    }
  }
  section_ = nullptr;
  if (lexer_.expect(StepLexer::kEndSec) != 0 || lexer_.expect(StepLexer::kSemicolon) != 0) {
    return false;
  }
  return checkHeader();
}

// Binds the schemas named in the header, reports missing, repeated and misplaced header entities,
// and takes over the implementation level. Only a refused schema gives false; the rest is reported
// and the read goes on.
bool StepReader::checkHeader() {
  std::vector<int> descriptionOrder, nameOrder, schemaOrder;
  auto descriptions = headerObjects<file_description>(design_, &descriptionOrder);
  auto names = headerObjects<file_name>(design_, &nameOrder);
  auto schemas = headerObjects<file_schema>(design_, &schemaOrder);

  // When there are several FILE_SCHEMA entities, only the first one binds schemas; 2021 below
  // reports the repetition.
  if (!schemas.empty()) {
    ListOfString *identifiers = schemas.front()->schema_identifiers();
    VellFileSchemaHook listHook = fileSchemaHook();
    for (uint32_t i = 0; identifiers && i < identifiers->size(); ++i) {
      const char *name = identifiers->get(int(i));
      if (!name) continue;
      std::string text = name;
      if (schemaHook || listHook) {
        // An installed hook replaces the default binding completely, and schemaHook goes before
        // the list hook. Any answer but 0 ends the read.
        if ((schemaHook ? schemaHook : listHook)(design_, text.c_str()) != 0) return false;
        continue;
      }
      if (!bindSchemaByName(design_, text)) return false;
    }
  }

  bool misordered = false;
  struct Check {
    const char *label;
    size_t count;
    int first;
    int ordinal;
  };
  // Compares the first entity of each kind with its expected place and reports a wrong order once,
  // however many are out of place. Without FILE_NAME, for instance, FILE_SCHEMA comes second and
  // carries 2 instead of 3, so 2025 is followed by 2023.
  for (const Check &c :
       {Check{"FILE_DESCRIPTION", descriptions.size(),
              descriptionOrder.empty() ? 0 : descriptionOrder.front(), 1},
        Check{"FILE_NAME", names.size(), nameOrder.empty() ? 0 : nameOrder.front(), 2},
        Check{"FILE_SCHEMA", schemas.size(), schemaOrder.empty() ? 0 : schemaOrder.front(), 3}}) {
    if (c.count == 0) messages()->error(2025, c.label);
    if (c.count > 1) messages()->error(2021, c.label);
    if (c.count > 0 && c.first != c.ordinal) misordered = true;
  }
  if (misordered) messages()->error(2023);

  if (design_->schemaCount() == 0) {
    messages()->error(2034);
  } else if (VellDesign *first = design_->schemaAt(0)) {
    // Only the first schema supplies short names. The pointer leads into that schema's own table,
    // which must stay in place until the read ends.
    if (!first->shortNames().empty()) shortNames_ = &first->shortNames();
  }

  // The file_schema objects have served their purpose once the schemas are bound, so they do not
  // stay in the design. The list is fetched before its owner is deleted, because afterwards there
  // is no object left to ask for it.
  for (file_schema *schema : schemas) {
    ListOfString *identifiers = schema->schema_identifiers();
    delete schema;
    delete identifiers;
  }

  if (!descriptions.empty()) {
    const char *level = descriptions.front()->implementation_level();
    std::string text = level ? level : "";
    size_t semicolon = text.find(';');
    // "2;1" gives version 2 and conformance 1. Without a semicolon the version is 1 and the whole
    // text is the conformance, so "2" gives 1 and 2. The version later decides how readSelect()
    // types its values; the conformance decides on a warning in readExternal().
    int specVersion = semicolon == std::string::npos ? 1 : levelNumber(text.substr(0, semicolon));
    int conformance =
        levelNumber(semicolon == std::string::npos ? text : text.substr(semicolon + 1));
    // One unusable half discards both: "3;x" ends up as 2 and 1, not as 3 and 1.
    if (specVersion == 0 || conformance == 0) {
      messages()->error("Urecognized implementation level '%s'", text.c_str());
      version_ = 2;
      conformance_ = 1;
    } else {
      version_ = specVersion;
      conformance_ = conformance;
    }
  }
  return true;
}

// ---- Data sections ----

bool StepReader::readDataSections() {
  // Reads one of two forms. After a plain "DATA;" all instances go to the default section, and
  // further plain sections join it. After "DATA('name',('schema'));" a new design section is made
  // for each one.
  if (lexer_.expect(StepLexer::kData) != 0) return false;
  // The schemas are bound by now and the data part adds none, so a type
  // name found once names the same domain for the rest of the read.
  types_.clear();
  // With looping schema lists the cache stays off, because a cached answer would swallow the
  // warning that each lookup is meant to give.
  cacheTypes_ = !schemaListsLoop();
  if (lexer_.kind() == StepLexer::kSemicolon) {
    lexer_.next();
    section_ = design_->dflt_section();
    for (;;) {
      if (!readInstances()) return false;
      if (lexer_.expect(StepLexer::kEndSec) != 0 || lexer_.expect(StepLexer::kSemicolon) != 0) {
        return false;
      }
      if (lexer_.kind() != StepLexer::kData) break;
      // Another plain section is not what the standard allows here, but its
      // instances are the file's all the same: they join the first ones
      // rather than being dropped.
      lexer_.next();
      // A section with parameters after a plain one is not read. The instances read so far are
      // kept, and endReported_ tells readFile() that the complaint has been made.
      if (lexer_.kind() != StepLexer::kSemicolon) {
        messages()->error(2043, StepLexer::kindName(StepLexer::kEndIso),
                          StepLexer::kindName(StepLexer::kData));
        endReported_ = true;
        break;
      }
      messages()->warning("Expecting %s, found %s instead.",
                          StepLexer::kindName(StepLexer::kEndIso),
                          StepLexer::kindName(StepLexer::kData));
      lexer_.next();
    }
    // Done once after the last plain section, since all of them filled the same one; reordering
    // after each would mix up the order again.
    keepFileOrder(section_);
    return true;
  }
  if (lexer_.kind() != StepLexer::kOpenParen) {
    messages()->error(2044, "';'", "'('", lexer_.tokenName());
    return false;
  }
  // At the top of each turn the "(" after DATA is the current token.
  for (;;) {
    lexer_.next();
    section_ = new VellDesignSection(design_, VellDesignSection::kData);
    // Each new section takes over as the default one, so after the read the last section of the
    // file is the default.
    design_->dflt_section(section_);
    if (lexer_.kind() == StepLexer::kString) {
      section_->setName(lexer_.text().c_str());
      lexer_.next();
    } else {
      // The unexpected token is left in place for the expect() below, which ends the read if it is
      // not a comma.
      messages()->warning("expecting a data section name");
    }
    if (lexer_.expect(StepLexer::kComma) != 0 || lexer_.expect(StepLexer::kOpenParen) != 0) {
      return false;
    }
    if (lexer_.kind() == StepLexer::kString) {
      // An empty name names no schema (the writer's form of a section
      // without one).
      if (!lexer_.text().empty()) {
        // Sections naming the same schema share one record: the lookup comes first, and a record
        // is added only when there is none.
        VellIntegratedModel *record = findIntegratedModel(lexer_.text().c_str());
        if (!record) record = addIntegratedModel(lexer_.text().c_str());
        setStepSectionModel(section_, record);
      }
      lexer_.next();
    } else {
      messages()->warning("expecting a list of schemas");
    }
    if (lexer_.expect(StepLexer::kCloseParen) != 0 || lexer_.expect(StepLexer::kCloseParen) != 0 ||
        lexer_.expect(StepLexer::kSemicolon) != 0) {
      return false;
    }
    if (!readInstances()) return false;
    keepFileOrder(section_);
    if (lexer_.expect(StepLexer::kEndSec) != 0 || lexer_.expect(StepLexer::kSemicolon) != 0) {
      return false;
    }
    if (lexer_.kind() != StepLexer::kData) break;
    lexer_.next();
    if (lexer_.kind() != StepLexer::kOpenParen) {
      lexer_.unget();
      break;
    }
  }
  return true;
}

void StepReader::keepFileOrder(VellDesignSection *section) {
  // A new extent goes to the head of its section, so a section read in
  // file order lists its domains backwards.  Taking each extent to the head
  // again, head first, leaves them in the order the file named them, and
  // the next write numbers the instances as this file did.
  std::vector<VellExtent *> extents;
  // The extents are collected first because moveToHead() relinks the very list this loop walks.
  // For a file with A, B, C the list is C, B, A; moving C, then B, then A to the head gives A, B,
  // C.
  for (VellExtent *e = section->firstExtent(); e; e = e->nextInSection()) extents.push_back(e);
  if (extents.size() < 2) return;
  for (VellExtent *extent : extents) extent->moveToHead();
}

// Reads statements up to the end of the section, which stays the current token. It ends even on
// garbage, since each call of readInstance() passes at least one token. False comes only from the
// progress hook asking to stop.
bool StepReader::readInstances() {
  while (!isSectionEnd(lexer_.kind())) {
    readInstance();
    // instances_ counts the objects made over all data sections, not the statements read; a
    // refused statement leaves it unchanged.
    if (progressHook && instances_ > 0 && instances_ % progressEvery == 0) {
      if (progressHook(instances_) != 0) return false;
    }
  }
  return true;
}

// Reads one statement of a data section and brings its instance name to defineInstance(), with the
// token after the "=" as the current one.
void StepReader::readInstance() {
  int kind = lexer_.kind();
  // In "#5=&SCOPE #6=...; ENDSCOPE /#6/ KEYWORD(...);" the name #5 was put on scopes_ at SCOPE and
  // gets its definition only here. Scopes can nest, so the one opened last is closed first.
  if (kind == StepLexer::kEndScope) {
    lexer_.next();
    if (lexer_.kind() == StepLexer::kSlash) {
      // The export list between the slashes is passed over unread. The extra stops keep a missing
      // second slash from swallowing the rest of the file.
      do {
        lexer_.next();
      } while (lexer_.kind() != StepLexer::kSlash && lexer_.kind() != StepLexer::kSemicolon &&
               !isSectionEnd(lexer_.kind()) && lexer_.kind() != StepLexer::kData);
      if (lexer_.kind() == StepLexer::kSlash) lexer_.next();
    }
    if (scopes_.empty()) {
      messages()->error(2019);
      lexer_.skipStatement();
      return;
    }
    vell_ioref *ref = scopes_.back();
    scopes_.pop_back();
    defineInstance(ref);
    return;
  }
  if (kind == StepLexer::kEntityReference) {
    // A name without "=" arrives from the lexer as a reference. It is taken for the declaration it
    // was probably meant to be, so that the instance is not lost.
    messages()->error("Missing equal sign.");
    vell_ioref *ref = lexer_.ioref();
    lexer_.next();
    if (lexer_.kind() == StepLexer::kEquals) lexer_.next();
    defineInstance(ref);
    return;
  }
  if (kind == StepLexer::kEntityDeclaration) {
    vell_ioref *ref = lexer_.ioref();
    lexer_.next();
    defineInstance(ref);
    return;
  }
  messages()->error(2043, "entity declaration", lexer_.tokenName());
  lexer_.skipStatement();
}

// Chooses between the forms an instance can take. `ref` may be null; the object is then still made
// but gets no number, and nothing can refer to it.
void StepReader::defineInstance(vell_ioref *ref) {
  // The first definition of a number wins. References may already point to its object, so a second
  // definition is reported and skipped.
  if (ref && ref->isResolved()) {
    messages()->error(2018, int(ref->number()));
    lexer_.skipStatement();
    return;
  }
  switch (lexer_.kind()) {
    case StepLexer::kKeyword:
      readInternal(ref);
      return;
    case StepLexer::kOpenParen:
      readExternal(ref);
      return;
    case StepLexer::kScope:
      // Only the name is kept here. The instances inside the scope are read by the normal loop of
      // readInstances(), and ENDSCOPE takes the name off again.
      if (ref) scopes_.push_back(ref);
      lexer_.next();
      return;
    case StepLexer::kUserKeyword:
      messages()->error(2040, lexer_.text().c_str());
      lexer_.skipStatement();
      return;
    default:
      messages()->error(2044, "keyword", "'('", lexer_.tokenName());
      messages()->error(2007);
      // A declaration here means that this instance has no body and the next one has begun.
      // skipStatement() passes over the token it starts on, so calling it would lose that next
      // instance too.
      if (lexer_.kind() != StepLexer::kEntityDeclaration) lexer_.skipStatement();
      return;
  }
}

// Reads "KEYWORD(...);", where one keyword names the entity and its list holds the values of all
// attributes, inherited ones included.
void StepReader::readInternal(vell_ioref *ref) {
  VellDomain *domain = findType(lexer_.text(), true);
  // `ref` stays without an object, so if anything refers to it, finish() will list it among the
  // instances never read.
  if (!domain) {
    lexer_.skipStatement();
    return;
  }
  VellObject *object = create(domain, section_);
  ++instances_;
  if (ref) {
    object->setInstanceNumber(ref->number());
    // Done before the parameters are read, so that an instance that names itself in its own list
    // finds its object at once.
    lexer_.resolve(ref, object);
  }
  lexer_.next();
  if (readParameters(object, domain->allAttributes())) {
    if (lexer_.kind() == StepLexer::kSemicolon) {
      lexer_.next();
      return;
    }
    lexer_.expect(StepLexer::kSemicolon);
  }
  lexer_.skipStatement();
}

void StepReader::readExternal(vell_ioref *ref) {
  // The current token is the "(" of the mapping; its partial types are
  // recorded up to the matching ")" and read again once the domain of the
  // combination is known.
  int outer = lexer_.depth() - 1;
  // `domain` is null for a user-defined keyword and for a type that findType() did not know; only
  // the latter makes the mapping unusable.
  struct Partial {
    VellDomain *domain;
    bool user;
  };
  std::vector<Partial> partials;
  size_t recorded = 0;
  // Both flags mean that no object is made. `ignored` still lets the scan reach the closing ")",
  // so later partial types get their messages too; `broken` means that the list ran into a token
  // it cannot contain and the scan stopped there.
  bool ignored = false;
  bool broken = false;
  // Counts the recorded tokens, so that a refused mapping can be played out exactly to its last
  // token.
  auto record = [&]() {
    ++recorded;
    return lexer_.record();
  };
  int kind = record();
  // Depths are those after the token. For a mapping that starts at depth 0 the "(" gives 1,
  // `outer` is 0, and only the matching ")" comes back to 0; the lists of the partial types close
  // at 1 or deeper.
  while (!(kind == StepLexer::kCloseParen && lexer_.depth() <= outer)) {
    if (kind == StepLexer::kKeyword || kind == StepLexer::kUserKeyword) {
      std::string keyword = lexer_.text();
      bool user = kind == StepLexer::kUserKeyword;
      VellDomain *domain = user ? nullptr : findType(keyword, true);
      if (!user && !domain) ignored = true;
      partials.push_back(Partial{domain, user});
      kind = record();
      if (kind != StepLexer::kOpenParen) {
        messages()->error(2035);
        ignored = true;
        if (isStopToken(kind)) {
          broken = true;
          break;
        }
        continue;
      }
      int level = lexer_.depth() - 1;
      for (;;) {
        kind = record();
        if (kind == StepLexer::kCloseParen && lexer_.depth() <= level) break;
        if (isStopToken(kind)) {
          messages()->error("Bad attribute list for %s.", keyword.c_str());
          broken = true;
          break;
        }
      }
      if (broken) break;
      kind = record();
      continue;
    }
    if (isStopToken(kind)) {
      messages()->error(2036);
      broken = true;
      break;
    }
    messages()->error(2036);
    ignored = true;
    kind = record();
  }

  VellDomain *found = nullptr;
  if (!broken && !ignored) {
    std::vector<VellDomain *> domains;
    for (const Partial &p : partials) {
      if (p.domain) domains.push_back(p.domain);
    }
    found = design_->findComplexDomain(domains);
    if (!found) {
      messages()->error(2026);
      if (domains.size() > 1) {
        std::string list;
        for (VellDomain *d : domains) list += std::string(nameOf(d)) + " ";
        messages()->warning("Add the following to your working set:\n\tANDOR( %s)", list.c_str());
      }
    } else if (conformance_ == 1 && !found->isComplex()) {
      messages()->warning("Entity incorrectly written using an external mapping.");
    }
  }
  if (!found) {
    // Let the recording play out, then go on after the instance.
    for (size_t i = 0; i < recorded; ++i) lexer_.next();
    // The last recorded token is current again. When the scan broke off at a section keyword or at
    // the next declaration, that token is left for the caller, as skipStatement() would pass over
    // it.
    if (lexer_.kind() == StepLexer::kSemicolon || !broken) {
      lexer_.skipStatement();
    }
    return;
  }

  VellObject *object = create(found, section_);
  ++instances_;
  if (ref) {
    object->setInstanceNumber(ref->number());
    lexer_.resolve(ref, object);
  }
  // Play the recording back: each partial type's parameters go to the
  // found domain's attributes that stand for the partial's own ones.
  lexer_.next();
  for (const Partial &p : partials) {
    // The replay should stand on the keyword of this partial type; if it does not, the remaining
    // parameters can no longer be matched to their types.
    if (lexer_.kind() != StepLexer::kKeyword && lexer_.kind() != StepLexer::kUserKeyword) break;
    if (p.user) {
      messages()->error(2040, lexer_.text().c_str());
      lexer_.skipValue();
      continue;
    }
    // A partial type lists only the attributes it declares itself, not inherited ones, unlike the
    // plain form in readInternal(). typeAttribute() leads from each of them to the attribute of
    // the combined domain, whose slots the object has.
    std::vector<VellAttribute *> mapped;
    for (int i = 0; i < p.domain->declaredAttributeCount(); ++i) {
      mapped.push_back(found->typeAttribute(p.domain->declaredAttribute(i)));
    }
    lexer_.next();
    readParameters(object, mapped);
  }
  // Runs the replay to the ")" of the whole mapping, also after a partial type whose list was left
  // early; otherwise the leftover tokens would be taken for the next statement.
  while (!(lexer_.kind() == StepLexer::kCloseParen && lexer_.depth() <= outer)) {
    if (isStopToken(lexer_.kind())) break;
    lexer_.next();
  }
  if (lexer_.kind() == StepLexer::kCloseParen) lexer_.next();
  if (lexer_.kind() == StepLexer::kSemicolon) {
    lexer_.next();
    return;
  }
  lexer_.expect(StepLexer::kSemicolon);
  lexer_.skipStatement();
}

// ---- Parameters and values ----

bool StepReader::readParameters(VellObject *object,
                                const std::vector<VellAttribute *> &attributes) {
  // Reads a parenthesised list into the attributes, value by value. True means that the closing
  // ")" has been passed. False leaves the token at which the list broke off as the current one;
  // values stored before that stay in the object.
  if (lexer_.kind() != StepLexer::kOpenParen) {
    messages()->error(2035);
    return false;
  }
  int level = lexer_.depth() - 1;
  lexer_.next();
  int count = 0;
  if (!(lexer_.kind() == StepLexer::kCloseParen && lexer_.depth() <= level)) {
    for (;;) {
      if (isStopToken(lexer_.kind())) return false;
      size_t i = size_t(count++);
      // Values beyond the last attribute, or for a null entry, are skipped but still counted, so
      // the message below gives the real number.
      VellAttribute *attribute = i < attributes.size() ? attributes[i] : nullptr;
      if (attribute) {
        void *slot = attribute->slotAddress(object);
        readValue(attribute->nodeType(), slot, attribute, object, 0, nullptr);
      } else {
        lexer_.skipValue();
      }
      if (lexer_.kind() == StepLexer::kComma) {
        lexer_.next();
        continue;
      }
      if (lexer_.kind() != StepLexer::kCloseParen || lexer_.depth() > level) {
        // The value ended neither at a comma nor at the ")" of this list. The rest is dropped up
        // to the depth `level`, where that ")" stands; the attributes not reached keep what the
        // new object had.
        lexer_.skipToDepth(level + 1);
      }
      break;
    }
  }
  // A wrong number of values is reported but does not refuse the instance. Two values for three
  // attributes fill the first two and leave the third as created.
  if (count != int(attributes.size())) {
    int n = int(attributes.size());
    messages()->error(2046, n, n == 1 ? "" : "s", count);
  }
  if (lexer_.kind() != StepLexer::kCloseParen) {
    lexer_.expect(StepLexer::kCloseParen);
    return false;
  }
  lexer_.next();
  return true;
}

// Reports a value of the wrong kind and passes over it, so the current token is already the one
// after the value. A caller must not read another token after this.
void StepReader::problem(const char *kindWord, VellAttribute *attribute) {
  messages()->error(2014, kindWord, nameOf(attribute));
  lexer_.skipValue();
}

// Chooses the message by context: inside an aggregate the aggregate's domain is named, otherwise
// the attribute.
void StepReader::converting(VellAttribute *attribute, VellDomain *aggregateDomain, const char *from,
                            const char *to) {
  if (aggregateDomain) {
    messages()->error(2016, nameOf(aggregateDomain), from, to);
  } else {
    messages()->error(2017, nameOf(attribute), from, to);
  }
}

// Reads one value into `place`, starting on its first token and leaving the token after it. `kind`
// decides how many bytes are written, so it must be that of the slot. A case that ends with break
// has used one token, which the next() at the end passes; a case that returns has already moved
// on.
void StepReader::readValue(int kind, void *place, VellAttribute *attribute, VellObject *owner,
                           uint32_t index, VellDomain *aggregateDomain) {
  if (!place || vellIsSharedNullSlot(place)) {
    lexer_.skipValue();
    return;
  }
  int token = lexer_.kind();
  // A "*" is stored just as "$" is, as an unset value.
  bool null = token == StepLexer::kDollar || token == StepLexer::kStar;
  switch (kind) {
    case kVellInt: {
      // INT_MIN stands for an unset integer; "$", "*" and a value of the wrong kind all store it.
      int32_t value = INT_MIN;
      if (token == StepLexer::kInteger) {
        value = lexer_.integerValue();
      } else if (token == StepLexer::kReal) {
        converting(attribute, aggregateDomain, "real", "integer");
        // Truncation goes towards zero, so 2.9 gives 2 and -2.9 gives -2. The bounds are tested
        // first because converting a double outside the range of int32_t is undefined in C++: 3e9
        // becomes INT_MAX, and NaN becomes INT_MIN, the unset value.
        double t = std::trunc(lexer_.realValue());
        value = std::isnan(t)        ? INT_MIN
                : t >= 2147483647.0  ? INT_MAX
                : t <= -2147483648.0 ? INT_MIN
                                     : int32_t(t);
      } else if (!null) {
        std::memcpy(place, &value, sizeof value);
        problem("integer", attribute);
        return;
      }
      std::memcpy(place, &value, sizeof value);
      break;
    }
    case kVellFloat:
    case kVellDouble: {
      // An unset double is DBL_MIN, while an unset float is 0 and cannot be told from a real zero
      // afterwards.
      double value = kind == kVellFloat ? 0 : DBL_MIN;
      if (token == StepLexer::kReal) {
        value = lexer_.realValue();
      } else if (token == StepLexer::kInteger) {
        converting(attribute, aggregateDomain, "integer", "real");
        value = double(lexer_.integerValue());
      } else if (!null) {
        if (kind == kVellDouble) std::memcpy(place, &value, sizeof value);
        problem("real", attribute);
        return;
      }
      if (kind == kVellFloat) {
        float narrow = float(value);
        std::memcpy(place, &narrow, sizeof narrow);
      } else {
        std::memcpy(place, &value, sizeof value);
      }
      break;
    }
    case kVellBoolean:
    case kVellLogical: {
      // The slot holds 0 for false, 1 for true, 2 for unknown (logical only) and 3 for unset; a
      // letter that is not allowed is reported and leaves 3.
      char value = 3;
      bool logical = kind == kVellLogical;
      if (token == StepLexer::kEnumeration) {
        const std::string &text = lexer_.text();
        // Clearing bit 0x20 makes the letter upper case: "t" is 0x74 and becomes 0x54, "T". Text
        // of any other length gives 0, which matches none of the letters.
        char c = text.size() == 1 ? char(text[0] & ~0x20) : 0;
        if (c == 'T') {
          value = 1;
        } else if (c == 'F') {
          value = 0;
        } else if (c == 'U' && logical) {
          value = 2;
        } else {
          messages()->error(2008, text.c_str(), logical ? "logical" : "boolean", nameOf(attribute));
        }
      } else if (token == StepLexer::kInteger) {
        converting(attribute, aggregateDomain, "integer", logical ? "logical" : "boolean");
        int32_t n = lexer_.integerValue();
        // The 2 means unknown for a logical but counts as true for a boolean, like any other
        // number except 0.
        value = logical && n == 2 ? 2 : n != 0 ? 1 : 0;
      } else if (!null) {
        *static_cast<char *>(place) = 3;
        problem(logical ? "logical" : "boolean", attribute);
        return;
      }
      *static_cast<char *>(place) = value;
      break;
    }
    case kVellString: {
      const char *value = nullptr;
      if (token == StepLexer::kString) {
        const std::string &text = lexer_.text();
        // The lexer's text changes with the next token, so the value needs its own copy in the
        // design's storage. The extra byte is for the terminator; '' thus becomes an empty string,
        // distinct from the null pointer of "$".
        char *copy = static_cast<char *>(design_->storage()->allocateString(text.size() + 1));
        if (!copy) {
          messages()->error(2033);
          throw IOAbandon();
        }
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
        value = copy;
      } else if (!null) {
        std::memcpy(place, &value, sizeof value);
        problem("string", attribute);
        return;
      }
      std::memcpy(place, &value, sizeof value);
      break;
    }
    case kVellBinary: {
      if (token == StepLexer::kBinary) {
        const std::string &text = lexer_.text();
        // The first digit of a binary is the count of unused bits in the next one, so only 0 to 3
        // can be right.
        bool good = !text.empty() && text[0] >= '0' && text[0] <= '3';
        if (good) {
          static_cast<BINARY *>(place)->fromText(text.c_str());
        } else {
          problem("binary", attribute);
          return;
        }
      } else if (!null) {
        problem("binary", attribute);
        return;
      }
      break;
    }
    case kVellEnumeration: {
      VellTypePtr *slotHandle = attribute ? attribute->slotType() : nullptr;
      VellType *slot = slotHandle ? resolveTypePtr(slotHandle) : nullptr;
      int width = slot ? slot->size() : 0;
      // Also catches a null attribute, whose width is 0, so the code below can use `attribute`
      // without a test.
      if (width != 1 && width != 2 && width != 4) {
        messages()->error(2022, width, 1, 2, 4);
        lexer_.skipValue();
        return;
      }
      int32_t value = -1;
      if (token == StepLexer::kEnumeration) {
        VellDomain *domain = attribute->domain();
        // Names are looked up in the type bound to the domain, or in the slot's type when there is
        // none. For an enumeration entry `offset` carries the value; a negative one counts as not
        // found.
        VellType *type = domain && domain->boundType() ? resolveTypePtr(domain->boundType()) : slot;
        VellVarInfo *found = type ? type->findVar(lexer_.text().c_str()) : nullptr;
        if (found && found->offset >= 0) {
          value = int32_t(found->offset);
        } else {
          messages()->error(2008, lexer_.text().c_str(), nameOf(domain), nameOf(attribute));
        }
      } else if (!null) {
        problem("enumeration", attribute);
        value = -1;
      }
      // The value is cut to the width of the slot; -1, the unset value, stays -1 in all three
      // widths.
      if (width == 1) {
        *static_cast<int8_t *>(place) = int8_t(value);
      } else if (width == 2) {
        int16_t narrow = int16_t(value);
        std::memcpy(place, &narrow, sizeof narrow);
      } else {
        std::memcpy(place, &value, sizeof value);
      }
      // problem() has already skipped the bad value, and the next() below would lose the comma or
      // ")" after it.
      if (!null && token != StepLexer::kEnumeration) return;
      break;
    }
    case kVellEntity:
      readEntityValue(place, attribute, owner, index, aggregateDomain);
      return;
    case kVellAggregateKind:
      if (null) {
        storeObject(place, attribute, nullptr);
        break;
      }
      readAggregate(place, attribute, owner);
      return;
    case kVellSelect:
      readSelect(place, attribute, owner, index);
      return;
    default:
      lexer_.skipValue();
      return;
  }
  lexer_.next();
}

// Stores a reference to another instance, or null when the value is unset, is no reference, or
// names an object of the wrong type. For an instance not read yet, null is stored and the place is
// noted for later.
void StepReader::readEntityValue(void *place, VellAttribute *attribute, VellObject *owner,
                                 uint32_t index, VellDomain *aggregateDomain) {
  int token = lexer_.kind();
  if (token == StepLexer::kDollar || token == StepLexer::kStar) {
    storeObject(place, attribute, nullptr);
    lexer_.next();
    return;
  }
  if (token != StepLexer::kEntityReference || !lexer_.ioref()) {
    storeObject(place, attribute, nullptr);
    problem("entity", attribute);
    return;
  }
  vell_ioref *ref = lexer_.ioref();
  VellObject *known = lexer_.instanceObject();
  // instanceObject() is the quick way but does not know all objects, so a null answer does not yet
  // mean that the instance is unread; the entry itself must be asked as well.
  if (!known && !ref->isResolved()) {
    storeObject(place, attribute, nullptr);
    // A file may use #7 before it defines it. The entry keeps the place with its attribute, owner
    // and index, and the line, until resolve() brings the object.
    ref->addPending(place, attribute, owner, index, lexer_.line());
  } else {
    VellObject *object = known ? known : ref->object();
    VellDomain *wanted = attribute ? attribute->domain() : nullptr;
    // The object must be of the attribute's domain and must also convert to the slot's class. If
    // either fails, null is stored and the message names the domain found, so a slot never holds
    // an object of a foreign type.
    if (object && wanted && object->isa(wanted) && storeObject(place, attribute, object)) {
      // stored
    } else {
      storeObject(place, attribute, nullptr);
      if (aggregateDomain) {
        messages()->error(2012, nameOf(object ? object->domain() : nullptr),
                          nameOf(aggregateDomain));
      } else {
        messages()->error(2013, nameOf(object ? object->domain() : nullptr), nameOf(attribute),
                          nameOf(wanted));
      }
    }
  }
  lexer_.next();
}

void StepReader::readAggregate(void *place, VellAttribute *attribute, VellObject *owner) {
  (void)owner;
  if (lexer_.kind() != StepLexer::kOpenParen) {
    problem("aggregate", attribute);
    return;
  }
  // Each level of lists adds several calls to the stack, so the depth is limited; a list beyond it
  // is reported and skipped as a whole.
  if (nesting_ >= kMaxNesting) {
    messages()->error(2014, "aggregate", nameOf(attribute));
    lexer_.skipValue();
    return;
  }
  Nest nest(nesting_);
  VellDomain *domain = attribute ? attribute->domain() : nullptr;
  auto *aggregate = dynamic_cast<VellAggregate *>(create(domain, section_));
  if (!aggregate) {
    lexer_.skipValue();
    return;
  }
  aggregate->capacity(8);
  VellAttribute *element = aggregate->elementAttribute();
  int level = lexer_.depth() - 1;
  lexer_.next();
  uint32_t count = 0;
  bool complete = true;
  if (!(lexer_.kind() == StepLexer::kCloseParen && lexer_.depth() <= level)) {
    for (;;) {
      // The list was cut off, and the aggregate is not stored. The stop token stays current, so
      // the enclosing parameter list sees it and gives up as well.
      if (isStopToken(lexer_.kind())) return;
      void *slot = element ? aggregate->putSlot(count) : nullptr;
      if (!slot || vellIsSharedNullSlot(slot)) {
        lexer_.skipValue();
      } else {
        // The aggregate is passed as the owner and `count` as the index, so that a forward
        // reference knows its element; `domain` makes the messages name the aggregate.
        readValue(element->nodeType(), slot, element, aggregate, count, domain);
      }
      ++count;
      // A skipped element may have taken no slot. Raising the size keeps its place empty, so later
      // elements have the same index as in the file.
      if (aggregate->count() < count) aggregate->size(count, -1);
      if (lexer_.kind() == StepLexer::kComma) {
        lexer_.next();
        continue;
      }
      if (lexer_.kind() != StepLexer::kCloseParen || lexer_.depth() > level) {
        messages()->error(2001, int(count) - 1, nameOf(attribute));
        lexer_.skipToDepth(level + 1);
        // After a broken element the aggregate is not stored, so the attribute does not get a
        // shortened list that looks complete.
        complete = false;
      }
      break;
    }
  }
  if (aggregate->count() != count) aggregate->size(count, -1);
  // An empty list "()" is stored as an aggregate of size 0, which differs from the null pointer
  // that "$" gives.
  if (complete) storeObject(place, attribute, aggregate);
  if (lexer_.kind() == StepLexer::kCloseParen) lexer_.next();
}

// Reads a select value in three steps. Keywords as in "LENGTH(3.5)" are followed down the type
// tree and collected in `path`; a value without keywords gets its path from the object it refers
// to or, in version 1, from its token; then tree->wrap() builds the unions for that path and the
// value goes into the innermost one.
void StepReader::readSelect(void *place, VellAttribute *attribute, VellObject *owner,
                            uint32_t index) {
  VellDomain *select = attribute ? attribute->domain() : nullptr;
  ::typetree *tree = select ? select->typetree() : nullptr;
  std::vector<typetreeNode *> path;
  VellDomain *current = select;
  // Counts the "(" passed after type keywords; closeAll() must find as many ")" once the value has
  // been read.
  int opened = 0;
  auto closeAll = [&]() {
    for (int i = 0; i < opened; ++i) {
      if (lexer_.kind() == StepLexer::kCloseParen) {
        lexer_.next();
      } else {
        messages()->error(2029, nameOf(attribute));
        break;
      }
    }
  };
  auto refuse = [&]() {
    storeObject(place, attribute, nullptr);
    lexer_.skipValue();
    if (opened) lexer_.skipToDepth(lexer_.depth() - opened + 1);
    opened = opened ? 1 : 0;
    closeAll();
  };
  while (lexer_.kind() == StepLexer::kKeyword) {
    if (opened >= kMaxNesting || !tree) {
      refuse();
      return;
    }
    std::string name = fullName(lexer_.text());
    // From version 2 on a keyword may be any defined type or entity that extendPath() can fit
    // below the current path. In version 1 it must be a direct child of the node reached so far.
    if (version_ >= 2) {
      auto *definedType = dynamic_cast<VellDefType *>(findDefinedType(name));
      VellDomain *domain = definedType ? nullptr : findDomain(name);
      if (!definedType && !domain) {
        messages()->error("Unknown type %s", name.c_str());
        refuse();
        return;
      }
      if (!tree->extendPath(path, &current, definedType, domain)) {
        messages()->error("Type %s is inappropriate for select.", name.c_str());
        refuse();
        return;
      }
    } else {
      typetreeNode *node = path.empty() ? tree->root() : path.back();
      typetreeNode *child = typetree::childNamed(node, name.c_str());
      if (!child) {
        messages()->error(2039, name.c_str());
        refuse();
        return;
      }
      // The path starts with the root, which is put in together with the first child.
      if (path.empty()) path.push_back(tree->root());
      path.push_back(child);
      current = child->type();
    }
    lexer_.next();
    if (lexer_.kind() != StepLexer::kOpenParen) {
      messages()->error(2028, nameOf(attribute));
      refuse();
      return;
    }
    ++opened;
    lexer_.next();
  }
  int token = lexer_.kind();
  vell_ioref *ref = token == StepLexer::kEntityReference ? lexer_.ioref() : nullptr;
  // Stays null for an instance that has not been read yet; that case is handled further down,
  // because its type is still unknown.
  VellObject *referred = ref && ref->isResolved() ? ref->object() : nullptr;
  if (tree && path.empty() && opened == 0) {
    VellDomain *byToken = nullptr;
    // A reference shows its type through the object in any version. Other bare values are typed by
    // their token in version 1 only; later versions need a keyword, so a bare 3.5 ends in the
    // message about the undetermined type.
    if (referred) {
      byToken = referred->domain();
    } else if (version_ == 1) {
      switch (token) {
        case StepLexer::kBinary:
          byToken = libraryDomain("BINARY");
          break;
        case StepLexer::kEnumeration:
          byToken = libraryDomain("VellEnum");
          break;
        case StepLexer::kInteger:
          byToken = libraryDomain("int");
          break;
        case StepLexer::kReal:
          byToken = libraryDomain("double");
          break;
        case StepLexer::kString:
          byToken = libraryDomain("STR");
          break;
        case StepLexer::kOpenParen:
          byToken = libraryDomain("VellAggregate");
          break;
        default:
          break;
      }
    }
    if (byToken) path = tree->pathTo(byToken);
  } else if (tree && referred && !path.empty()) {
    // The keywords chose a type and the object may be of a more precise place below it, so the
    // path is carried on to the object's own domain.
    tree->extendPath(path, &current, nullptr, referred->domain());
  }

  // An unset value makes the whole select null; type keywords around it are dropped, but their ")"
  // still have to be passed.
  if (token == StepLexer::kDollar || token == StepLexer::kStar) {
    storeObject(place, attribute, nullptr);
    lexer_.next();
    closeAll();
    return;
  }
  if (ref && !ref->isResolved()) {
    VellUnion *innermost = nullptr;
    VellUnion *outermost = tree && !path.empty() ? tree->wrap(path, design_, &innermost) : nullptr;
    // With type keywords the unions can be built now, and only the innermost selection waits for
    // the instance. Without them even the path depends on the object's type, so the slot stays
    // null and the entry remembers the owner, attribute and index instead.
    if (outermost && innermost) {
      innermost->selectType(nullptr);
      ref->addPendingSelect(innermost, nullptr, 0, lexer_.line());
      storeObject(place, attribute, outermost);
    } else {
      storeObject(place, attribute, nullptr);
      ref->addPendingSelect(owner, attribute, index, lexer_.line());
    }
    lexer_.next();
    closeAll();
    return;
  }
  typetreeNode *last = path.empty() ? nullptr : path.back();
  VellDomain *type = last ? last->type() : nullptr;
  // A path that ends at a select has not settled on a concrete type, so there is no member that
  // could hold the value.
  if (!tree || !last || !type || type->isSelect()) {
    messages()->error("Could not determine type of select value.");
    storeObject(place, attribute, nullptr);
    lexer_.skipValue();
    closeAll();
    return;
  }
  VellUnion *innermost = nullptr;
  VellUnion *outermost = tree->wrap(path, design_, &innermost);
  if (!outermost || !innermost || !innermost->selected()) {
    messages()->error("Could not determine type of select value.");
    storeObject(place, attribute, nullptr);
    lexer_.skipValue();
    closeAll();
    return;
  }
  VellAttribute *member = innermost->selected();
  if (referred) {
    // The object is at hand and its domain has already shaped the path, so it goes straight into
    // the selected member.
    innermost->putObject(referred, member, 0);
    lexer_.next();
  } else {
    Nest nest(nesting_);
    // The counter is shared with readAggregate(), so lists and selects inside each other add up.
    // The test follows the increment here and precedes it there, hence ">" against ">="; both
    // allow kMaxNesting levels.
    if (nesting_ > kMaxNesting) {
      lexer_.skipValue();
    } else {
      // The selected member plays the attribute and the innermost union the owner, so conversions
      // and messages work as they do for a plain attribute.
      readValue(member->nodeType(), innermost->value(), member, innermost, 0, nullptr);
    }
  }
  storeObject(place, attribute, outermost);
  closeAll();
}
