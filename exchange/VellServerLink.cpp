// The design server's side of the facade's server link.  The core's facade
// cannot name the server (it lives in this layer, above the core), so this
// file hands it a VellServerLink that forwards to the server and its
// repository registry.  The link is installed while static objects are
// initialised, from this one place, before any program code can start the
// facade.
#include <string>
#include <vector>

#include "core/VellInterface.h"
#include "core/VellObject.h"
#include "core/VellType.h"
#include "exchange/IORoot.h"
#include "exchange/VellServer.h"

namespace {

bool facadeIsReading() { return VELL.isReading(); }
void facadeSetReading(bool on) { VELL.setReading(on); }
VellRepository *facadeRepository() { return VELL.currentRepository(); }

class ServerLink final : public VellServerLink {
 public:
  VellServer *startServer() override {
    // The readers set the facade's flag, which new designs consult.
    setReadingFlagHooks(facadeIsReading, facadeSetReading);
    setCurrentRepositoryHook(facadeRepository);
    VellServer *server = VellServer::prototype();
    if (server) server->activate();
    return server;
  }
  VellRepository *serverRepository() override { return VellServer::current(); }
  VellDesign *builtinSchema() override {
    VellServer *server = current();
    return server ? server->builtinSchema() : nullptr;
  }

  VellRepository *findRepository(const char *name) override { return ::findRepository(name); }
  void registerRepository(const char *name, VellRepository *repository) override {
    ::registerRepository(name, repository);
  }
  std::vector<std::string> repositoryNames() override {
    std::vector<std::string> names;
    for (const auto &entry : registeredRepositories()) names.push_back(entry.first);
    return names;
  }
  std::vector<VellRepository *> repositories() override {
    std::vector<VellRepository *> values;
    for (const auto &entry : registeredRepositories()) values.push_back(entry.second);
    return values;
  }
  const char *repositoryClassName(VellRepository *repository) override {
    VellType *type = repository ? resolveTypePtr(repository->typePtr()) : nullptr;
    return type ? type->name() : "";
  }
  std::vector<std::string> formatKeys() override {
    std::vector<std::string> keys = IORoot::formatTags().keys();
    for (std::string &name : IORoot::formatNames().keys()) keys.push_back(std::move(name));
    return keys;
  }

  VellDesign *findDesign(VellRepository *repository, const char *name) override {
    return repository ? repository->findDesign(name) : nullptr;
  }
  bool isInPath(VellRepository *repository, const char *name) override {
    return repository && repository->isInPath(name);
  }
  ListOfString *pathDesignNames(VellRepository *repository, const char *directory,
                                ListOfString *list) override {
    return repository ? repository->pathDesignNames(directory, list) : list;
  }

  VellDesign *findDesignInMemory(const char *name) override {
    VellServer *server = current();
    return server ? server->loadedDesign(name) : nullptr;
  }
  std::vector<VellDesign *> loadedDesigns() override {
    VellServer *server = current();
    return server ? server->loadedDesigns() : std::vector<VellDesign *>();
  }
  std::vector<std::string> loadedDesignNames() override {
    VellServer *server = current();
    return server ? server->loadedDesignNames() : std::vector<std::string>();
  }
  void saveAll() override {
    if (VellServer *server = current()) server->saveAll();
  }
  void closeAll() override {
    if (VellServer *server = current()) server->closeAll();
  }
  ListOfString *searchPath() override {
    VellServer *server = current();
    return server ? server->pathList() : nullptr;
  }
  void setSearchPath(ListOfString *list) override {
    if (VellServer *server = current()) server->setPathList(list);
  }

 private:
  // The server that is starting or started: its designs are asked for
  // while it builds the built-in schema, before activate returns.
  static VellServer *current() {
    VellServer *server = VellServer::current();
    return server ? server : VellServer::prototype();
  }
};

// Never destroyed: the facade may use the link until the process ends.
[[maybe_unused]] const bool linked = (VELL.setServerLink(new ServerLink()), true);

}  // namespace
