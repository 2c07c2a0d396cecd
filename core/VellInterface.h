// VellInterface is the library's facade: the one global object `VELL` through
// which programs and the rest of the library reach the object database (the
// current design and repository, the design server, the OID index, the
// reporter, the traversal generation and the schemas).  It starts the library
// lazily: the operations that need it run initialize() first, so a program
// may begin with any of them.
//
// `VELL` is a static that other translation units use from their own static
// initialisers (class registration runs before main).  Its constructor is
// constexpr and its destructor trivial, so the object is constant-initialised
// before any code runs and is never torn down at exit; every field added
// here must keep it that way (plain values and raw pointers only).
//
// The design server lives in the exchange layer above this one.  The facade
// reaches it only through a VellServerLink, which the exchange layer installs
// with setServerLink() while static objects are initialised.  Without a link
// (a program of the core alone) the facade starts without a server: no
// repository, no design is found by name, and closeAll/saveAll only act on
// what the facade itself holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ListOfString;
class ListOfVellDesign;
class OIDHash;
class VellAggregate;
class VellDesign;
class VellDomain;
class VellErrorReporter;
class VellObject;
class VellRepository;
class VellServer;
class DictionaryOfVellObject;

// What the facade needs of the design server and its repository registry.
// Every operation has a neutral default (null, false, empty, nothing), so a
// test may stand in for the server by overriding only what it needs.
class VellServerLink {
 public:
  constexpr VellServerLink() = default;
  virtual ~VellServerLink() = default;

  // The server, activated (search path, formats, built-in schema); null
  // when there is none.
  virtual VellServer *startServer() { return nullptr; }
  // The started server as the repository the facade finds designs through.
  virtual VellRepository *serverRepository() { return nullptr; }
  // The built-in schema design "lintel3_0" once the server has made it.
  virtual VellDesign *builtinSchema() { return nullptr; }

  // ---- The repository registry ----
  virtual VellRepository *findRepository(const char *) { return nullptr; }
  virtual void registerRepository(const char *, VellRepository *) {}
  // The names and repositories in the order of entry.
  virtual std::vector<std::string> repositoryNames() { return {}; }
  virtual std::vector<VellRepository *> repositories() { return {}; }
  // The class name of a repository (for the message of an unregistered one).
  virtual const char *repositoryClassName(VellRepository *) { return ""; }
  // Every key of the format-tag registry, then of the format-name registry.
  virtual std::vector<std::string> formatKeys() { return {}; }

  // ---- A repository's operations ----
  virtual VellDesign *findDesign(VellRepository *, const char *) { return nullptr; }
  virtual bool isInPath(VellRepository *, const char *) { return false; }
  virtual ListOfString *pathDesignNames(VellRepository *, const char *, ListOfString *list) {
    return list;
  }

  // ---- The server's designs (usable while the server starts) ----
  virtual VellDesign *findDesignInMemory(const char *) { return nullptr; }
  virtual std::vector<VellDesign *> loadedDesigns() { return {}; }
  virtual std::vector<std::string> loadedDesignNames() { return {}; }
  virtual void saveAll() {}
  virtual void closeAll() {}
  virtual ListOfString *searchPath() { return nullptr; }
  virtual void setSearchPath(ListOfString *) {}
};

class VellInterface {
 public:
  constexpr VellInterface() = default;

  // ---- Start-up ----

  // Starts the library once: the banner (unless quiet), every class
  // description, the OID index, the server with its repositories, and a
  // current design "unnamed".  Later calls, and calls made while it runs, do
  // nothing.
  void initialize();
  bool isInitialized() const { return state_ == kStarted; }
  // Installs the server link (not owned).  Done by the exchange layer before
  // the facade starts; a link set later is used from then on.
  void setServerLink(VellServerLink *link) { link_ = link; }
  VellServerLink *serverLink() const { return link_; }

  // ---- Messages ----

  // `error(code, ...)` reports a row of the library catalogue; an
  // unknown code writes a notice to standard error and returns.  The ad-hoc
  // forms report the printf-style text with severity 3 (error), 2 (warning)
  // and 1 (message) in the library catalogue's context, so the reporter's
  // levels apply: by default an error ends the process with status 1 after
  // its line, and a quiet facade drops warnings and messages.
  void error(int code, ...);
  void error(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void warning(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void message(const char *format, ...) __attribute__((format(printf, 2, 3)));

  // The reporter, made on first use and never destroyed.
  VellErrorReporter *errorReporter();
  // Replaces the reporter (not owned; the previous one is not freed).  A null
  // argument makes the next errorReporter() call build a fresh one.
  void setErrorReporter(VellErrorReporter *reporter);

  // Quiet raises the reporter's report level so that only errors and worse
  // are shown for the library catalogue (level 3); not quiet shows messages
  // and worse (level 1).  Catalogues with a level of their own, such as the
  // exchange-file one, are not affected.  The flag is kept.
  void quiet(bool on);
  bool isQuiet() const { return quiet_ != 0; }

  // ---- Services (each starts the library first when needed) ----

  // The started server; null when no server link is installed.
  VellServer *server();
  // The built-in schema design "lintel3_0"; null without a server.
  VellDesign *builtinSchema();
  VellDesign *currentDesign();
  // A non-null design becomes current; answers the current design.
  VellDesign *setCurrentDesign(VellDesign *design);
  // The process's OID index.
  OIDHash *oidIndex();

  // Set by the file readers while they create objects: new designs then get
  // no default schemas and generated constructors make no member objects.
  bool isReading() const { return reading_ != 0; }
  void setReading(bool on) { reading_ = on ? 1 : 0; }
  bool useShortNames() const { return useShortNames_ != 0; }
  void setUseShortNames(bool on) { useShortNames_ = on ? 1 : 0; }

  // ---- Traversals (one at a time) ----

  uint16_t traversalGeneration() const;
  bool inTraversal() const;
  // A traversal already running is error 1021 (by default the process
  // ends); when that returns, nothing changes and the answer is false.
  bool beginTraversal();
  void endTraversal();

  // ---- Repositories ----

  VellRepository *currentRepository();
  // The name the current repository is registered under ("" when none).
  const char *repositoryName() const;
  // The registered repository; a null or empty name gives the current one.
  VellRepository *findRepository(const char *name);
  // The repository of that name becomes current; an unknown name is error
  // 1030 and changes nothing.
  void useRepository(const char *name);
  // A null repository does nothing; one registered under no name is error
  // 1036 and is known by its class name.
  void setCurrentRepository(VellRepository *repository);
  std::vector<VellRepository *> repositories();
  std::vector<std::string> repositoryNames();
  bool isInPath(const char *name);
  // Appends the design names found in `directory` (null: the whole search
  // path) to `list` (null: a new list owned by the caller); answers it.
  ListOfString *pathDesignNames(const char *directory, ListOfString *list = nullptr);
  ListOfString *searchPath();
  void setSearchPath(ListOfString *list);

  // ---- Designs ----

  // In memory, else read over the search path; null when not found.
  VellDesign *findDesign(const char *name);
  // In the server's memory only.
  VellDesign *findDesignInMemory(const char *name);
  // The found design becomes current; not found: error 1025 and null, the
  // current design unchanged.
  VellDesign *useDesign(const char *name);
  // A new design that becomes current; without a schema it gets the default
  // schemas.
  VellDesign *newDesign(const char *name, VellDesign *schema = nullptr);
  VellDesign *newDesign(const char *name, const char *schemaName);
  std::vector<VellDesign *> loadedDesigns();
  std::vector<std::string> loadedDesignNames();
  bool isLoaded(const char *name);
  void saveAll();
  // Closes every design (and empties the Trash) through the server, then a
  // new design "unnamed" becomes current.  Before start-up it only starts.
  void closeAll();
  // Deletes the design (null: the current one); the current design becomes
  // null when it is the one deleted.
  void deleteDesign(VellDesign *design);
  // The design found by name; error 1025 when there is none.
  void deleteDesign(const char *name);

  // ---- Operations on a design: the current one for a null pointer; by
  // name through findDesign (error 1025 and a neutral answer when absent) --

  // Appends the design's objects of the list's element domain (or of
  // `domain`) to the list, in cursor order; answers the list, null when
  // there is no design.
  VellAggregate *findObjects(VellAggregate *list, VellDesign *design = nullptr);
  VellAggregate *findObjects(VellAggregate *list, const char *designName);
  VellAggregate *findObjects(VellDomain *domain, VellAggregate *list, VellDesign *design = nullptr);
  VellAggregate *findObjects(VellDomain *domain, VellAggregate *list, const char *designName);
  VellObject *findObject(const char *name, VellDesign *design = nullptr);
  VellObject *findObject(const char *name, const char *designName);
  VellObject *findObjectByOid(uint32_t handle, VellDesign *design = nullptr);
  VellObject *findObjectByOid(uint32_t handle, const char *designName);
  VellDomain *findDomain(const char *name, VellDesign *design = nullptr);
  VellDomain *findDomain(const char *name, const char *designName);
  VellObject *createObject(const char *domainName, int arg = 0, VellDesign *design = nullptr);
  VellObject *createObject(const char *domainName, int arg, const char *designName);
  void setSchema(VellDesign *schema, VellDesign *design = nullptr);
  void setSchema(VellDesign *schema, const char *designName);
  void setSchema(const char *schemaName, VellDesign *design = nullptr);
  void setSchema(const char *schemaName, const char *designName);
  void addSchema(VellDesign *schema, VellDesign *design = nullptr);
  void addSchema(VellDesign *schema, const char *designName);
  void addSchema(const char *schemaName, VellDesign *design = nullptr);
  void addSchema(const char *schemaName, const char *designName);
  void addName(const char *name, VellObject *object, VellDesign *design = nullptr);
  void addName(const char *name, VellObject *object, const char *designName);
  VellObject *removeName(const char *name, VellDesign *design = nullptr);
  VellObject *removeName(const char *name, const char *designName);
  DictionaryOfVellObject *nameTable(VellDesign *design = nullptr);
  DictionaryOfVellObject *nameTable(const char *designName);
  VellObject *root(VellDesign *design = nullptr);
  VellObject *root(const char *designName);
  void setRoot(VellObject *object, VellDesign *design = nullptr);
  void setRoot(VellObject *object, const char *designName);
  const char *designName(VellDesign *design = nullptr);
  const char *designName(const char *designName);
  void setDesignName(const char *name, VellDesign *design = nullptr);
  void setDesignName(const char *name, const char *designName);
  const char *formatName(VellDesign *design = nullptr);
  const char *formatName(const char *designName);
  void setFormatName(const char *name, VellDesign *design = nullptr);
  void setFormatName(const char *name, const char *designName);
  void printDesign(VellDesign *design = nullptr);
  void printDesign(const char *designName);
  // Answers whether the design was saved (under `name` in the second pair).
  bool saveDesign(VellDesign *design = nullptr);
  bool saveDesign(const char *designName);
  bool saveDesign(const char *name, VellDesign *design);
  bool saveDesign(const char *name, const char *designName);

  // ---- Searches over every design in memory (deleted ones skipped) ----

  VellObject *findObjectInAnyDesign(const char *name);
  VellObject *findObjectByOidInAnyDesign(uint32_t handle);
  // The current design first, then the others in the server's order.
  VellDomain *findDomainAnywhere(const char *name);

  // ---- OID text ----

  bool handleFromText(const char *text, uint32_t *handle);
  // Writes "0x" and 40 hexadecimal digits (and a null) into `buffer`, which
  // holds at least 43 bytes.
  bool handleToText(uint32_t handle, char *buffer);

  // ---- Schemas ----

  // The schema design of a compiled schema, made (or completed) from the
  // compiled class descriptions and saved when `save`.  A null name is
  // error 1014 and null.
  VellDesign *useSchema(const char *name, bool save);
  // Whether the design is a schema design that useSchema is making now: its
  // domains are generated as its classes are bound, not looked up.
  bool isGeneratingSchema(const VellDesign *design) const;
  // Made on first use.
  ListOfVellDesign *defaultSchemas();
  ListOfString *builtinSchemaNames();
  ListOfString *compiledSchemaNames();
  // Finds or generates every compiled schema except the built-in ones and
  // makes them the default schemas.
  void loadDefaultSchemas();

 private:
  enum State : int { kNotStarted = 0, kStarting = 2, kStarted = 3 };

  void startIfNeeded() {
    if (state_ == kNotStarted) initialize();
  }
  void printBanner();
  void installDesignHooks();
  // The design of a pointer argument (null: the current one) / of a name.
  VellDesign *designOf(VellDesign *design) { return design ? design : currentDesign(); }
  VellDesign *namedDesign(const char *name);

  ListOfVellDesign *defaultSchemas_ = nullptr;
  ListOfString *builtinSchemaNames_ = nullptr;
  ListOfString *compiledSchemaNames_ = nullptr;
  VellDesign *currentDesign_ = nullptr;
  VellRepository *currentRepository_ = nullptr;
  // Heap text, made on first use (a std::string member would give the
  // facade a destructor).
  std::string *repositoryName_ = nullptr;
  VellServer *server_ = nullptr;
  VellServerLink *link_ = nullptr;
  int state_ = kNotStarted;
  uint8_t reading_ = 0;
  uint8_t quiet_ = 0;
  VellErrorReporter *reporter_ = nullptr;
  OIDHash *oidIndex_ = nullptr;
  uint8_t useShortNames_ = 0;
  // Schema designs whose generation is running (useSchema asked again for
  // one of them, through a class that needs its domain, answers it).
  std::vector<VellDesign *> *generating_ = nullptr;
};

// The facade; see above for why it is safe to use from static initialisers.
extern VellInterface VELL;
