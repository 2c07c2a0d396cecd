// The facade's start-up, repositories and design operations.  The facade
// starts once per process, and a started facade changes how the rest of the
// core behaves (new designs get default schemas, objects land in the current
// design), so every test that starts it runs in a fresh process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellNames.h"
#include "core/VellTraversal.h"
#include "core/VellType.h"
#include "tests/exchange/ExchangeTestSupport.h"

namespace {

// Tests that start the facade run their body through IN_FRESH_PROCESS: in a
// process of its own, with a design directory of its own.
using velltest::Recorder;

// Opaque stand-ins: the facade only hands these pointers back to the link.
int serverToken;
int repositoryToken;
int otherRepositoryToken;
VellServer *fakeServer() { return reinterpret_cast<VellServer *>(&serverToken); }
VellRepository *fakeRepository() { return reinterpret_cast<VellRepository *>(&repositoryToken); }
VellRepository *otherRepository() {
  return reinterpret_cast<VellRepository *>(&otherRepositoryToken);
}

// A design server of designs named in a table, with a repository registry.
class FakeLink : public VellServerLink {
 public:
  VellServer *startServer() override {
    ++starts;
    return fakeServer();
  }
  VellRepository *serverRepository() override { return fakeRepository(); }
  VellRepository *findRepository(const char *name) override {
    for (auto &entry : registry) {
      if (entry.first == name) return entry.second;
    }
    return nullptr;
  }
  void registerRepository(const char *name, VellRepository *repository) override {
    registry.emplace_back(name, repository);
  }
  std::vector<std::string> repositoryNames() override {
    std::vector<std::string> names;
    for (auto &entry : registry) names.push_back(entry.first);
    return names;
  }
  std::vector<VellRepository *> repositories() override {
    std::vector<VellRepository *> values;
    for (auto &entry : registry) values.push_back(entry.second);
    return values;
  }
  const char *repositoryClassName(VellRepository *) override { return "VellRepository"; }
  std::vector<std::string> formatKeys() override { return {"vell_r3.0", "standard"}; }
  VellDesign *findDesign(VellRepository *repository, const char *name) override {
    lookups.push_back(repository);
    auto found = designs.find(name);
    return found == designs.end() ? nullptr : found->second;
  }
  void closeAll() override {
    ++closes;
    for (auto &entry : designs) delete entry.second;
    designs.clear();
  }

  int starts = 0;
  int closes = 0;
  std::vector<std::pair<std::string, VellRepository *>> registry;
  std::map<std::string, VellDesign *> designs;
  std::vector<VellRepository *> lookups;
};

// The banner as it must appear: each line centred in 80 columns by blanks
// in front, then an empty line and a rule of 41 dashes.
std::string expectedBanner() {
  const char *lines[] = {"KORVANT",
                         "System Release v7",
                         "",
                         "Copyright (c) 2026 The Vell developers.",
                         "This software is provided as is, without warranty of any kind.",
                         "Use and redistribution are subject to the terms of its licence."};
  std::string banner;
  for (const char *line : lines) {
    size_t length = std::string(line).size();
    EXPECT_LE(length, 80u);
    banner += std::string((80 - length) / 2, ' ') + line + "\n";
  }
  banner += "\n" + std::string(19, ' ') + std::string(41, '-') + "\n";
  return banner;
}

// The text as a POSIX regular expression that matches only itself.
std::string literally(const std::string &text) {
  std::string pattern;
  for (char c : text) {
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

TEST(FacadeStartDeathTest, FirstUseStartsOnceAndPrintsTheBannerOnce) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VellDesign *first = VELL.currentDesign();  // starts the library
        VELL.initialize();
        VELL.initialize();
        bool fine = VELL.isInitialized() && first && VELL.currentDesign() == first &&
                    std::string(first->name()) == "unnamed" &&
                    VellTypeRegistry::global().facadeInitialized();
        std::fflush(nullptr);
        std::_Exit(fine ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^" + literally(expectedBanner()) + "$");
}

TEST(FacadeStartDeathTest, QuietStartShowsNoBanner) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VELL.quiet(true);
        VELL.initialize();
        std::fprintf(stderr, "started %d\n", VELL.isInitialized() ? 1 : 0);
        std::fflush(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^started 1\n$");
}

TEST(FacadeTraversalDeathTest, NestedTraversalEndsTheProgram) {
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        VELL.beginTraversal();
        VELL.beginTraversal();
      },
      ::testing::ExitedWithCode(1),
      "^VELL: error: Traversal in progress, nested traversals not allowed\\.\n$");
}

TEST(FacadeTraversal, EachTraversalHasTheNextGeneration) {
  ASSERT_FALSE(VELL.inTraversal());
  uint16_t before = VELL.traversalGeneration();
  ASSERT_TRUE(VELL.beginTraversal());
  EXPECT_TRUE(VELL.inTraversal());
  EXPECT_TRUE(::inTraversal());  // the facade and the library share one state
  uint16_t expected = static_cast<uint16_t>(before + 1 == 0 ? 1 : before + 1);
  EXPECT_EQ(VELL.traversalGeneration(), expected);
  VELL.endTraversal();
  EXPECT_FALSE(VELL.inTraversal());
}

// Starts the facade quietly on a fake server, recording messages.
FakeLink *startOnFakeServer(Recorder *recorder) {
  auto *link = new FakeLink();
  VELL.setServerLink(link);
  VELL.setErrorReporter(recorder);
  VELL.quiet(true);
  VELL.initialize();
  return link;
}

TEST(FacadeServer, StartUpMakesTheServerTheRepositoryOfEveryFormat) {
  IN_FRESH_PROCESS({
    Recorder recorder;
    FakeLink *link = startOnFakeServer(&recorder);
    EXPECT_EQ(link->starts, 1);
    EXPECT_EQ(VELL.server(), fakeServer());
    EXPECT_EQ(VELL.currentRepository(), fakeRepository());
    EXPECT_STREQ(VELL.repositoryName(), "vell");
    EXPECT_EQ(link->repositoryNames(), (std::vector<std::string>{"vell_r3.0", "standard"}));
    EXPECT_EQ(VELL.findRepository("standard"), fakeRepository());
    EXPECT_EQ(VELL.findRepository(""), fakeRepository());
    VELL.initialize();
    EXPECT_EQ(link->starts, 1);
  });
}

TEST(FacadeServer, RepositoriesByNameAndByObject) {
  IN_FRESH_PROCESS({
    Recorder recorder;
    FakeLink *link = startOnFakeServer(&recorder);
    link->registerRepository("archive", otherRepository());

    VELL.useRepository("archive");
    EXPECT_EQ(VELL.currentRepository(), otherRepository());
    EXPECT_STREQ(VELL.repositoryName(), "archive");

    VELL.useRepository("nowhere");
    EXPECT_EQ(VELL.currentRepository(), otherRepository());
    ASSERT_EQ(recorder.lines.size(), 0u);  // quiet: warnings are dropped
    VELL.quiet(false);
    VELL.useRepository("nowhere");
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "VELL: warning: Repository 'nowhere' not found.");

    VELL.setCurrentRepository(fakeRepository());
    EXPECT_STREQ(VELL.repositoryName(), "vell_r3.0");
    VELL.setCurrentRepository(nullptr);
    EXPECT_EQ(VELL.currentRepository(), fakeRepository());

    // A repository registered under no name is known by its class name; a
    // name longer than any fixed buffer is kept whole.
    static int unregistered;
    VELL.setCurrentRepository(reinterpret_cast<VellRepository *>(&unregistered));
    ASSERT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(recorder.lines[1],
              "VELL: warning: Repository of type 'VellRepository' was not "
              "registered.");
    EXPECT_STREQ(VELL.repositoryName(), "VellRepository");
    std::string longName(300, 'r');
    link->registerRepository(longName.c_str(), otherRepository());
    VELL.useRepository(longName.c_str());
    EXPECT_EQ(VELL.repositoryName(), longName);
  });
}

TEST(FacadeDesigns, UseDesignOfAMissingNameKeepsTheCurrentDesign) {
  IN_FRESH_PROCESS({
    Recorder recorder;
    FakeLink *link = startOnFakeServer(&recorder);
    VELL.quiet(false);
    VellDesign *unnamed = VELL.currentDesign();
    EXPECT_EQ(VELL.useDesign("absent"), nullptr);
    EXPECT_EQ(VELL.currentDesign(), unnamed);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "VELL: warning: Problems reading design 'absent'");
    // Designs are found through the current repository.
    ASSERT_EQ(link->lookups.size(), 1u);
    EXPECT_EQ(link->lookups[0], fakeRepository());

    auto *plan = new VellDesign("plan", static_cast<VellDesign *>(nullptr));
    link->designs["plan"] = plan;
    EXPECT_EQ(VELL.useDesign("plan"), plan);
    EXPECT_EQ(VELL.currentDesign(), plan);
    EXPECT_EQ(VELL.findObject("x", "plan"), nullptr);
    EXPECT_EQ(recorder.lines.size(), 1u);
    // Operations on a design named by text report a missing one and do
    // nothing.
    EXPECT_EQ(VELL.findObject("x", "absent"), nullptr);
    EXPECT_EQ(recorder.lines.size(), 2u);
    VELL.deleteDesign("absent");
    EXPECT_EQ(recorder.lines.size(), 3u);
    EXPECT_EQ(VELL.currentDesign(), plan);
    EXPECT_EQ(VELL.root("absent"), nullptr);
    EXPECT_EQ(recorder.lines.size(), 4u);

    // A design named by text is the one acted on, not the current one.  (A
    // name table needs the library's domains, which a start without a
    // server generates with warnings: quiet from here on.)
    VELL.quiet(true);
    auto *side = new VellDesign("side", static_cast<VellDesign *>(nullptr));
    link->designs["side"] = side;
    VELL.setRoot(plan, "side");
    EXPECT_EQ(side->root(), plan);
    EXPECT_EQ(VELL.root("side"), plan);
    EXPECT_EQ(VELL.root(), nullptr);
    VELL.addName("entry", plan, "side");
    EXPECT_EQ(side->findObject("entry"), plan);
    EXPECT_EQ(VELL.findObject("entry"), nullptr);
  });
}

TEST(FacadeDesigns, DeletingTheCurrentDesignThenClosingAllGivesAFreshOne) {
  IN_FRESH_PROCESS({
    Recorder recorder;
    FakeLink *link = startOnFakeServer(&recorder);
    VellDesign *unnamed = VELL.currentDesign();
    ASSERT_NE(unnamed, nullptr);
    VELL.deleteDesign(static_cast<VellDesign *>(nullptr));
    EXPECT_EQ(VELL.currentDesign(), nullptr);
    // With no current design, operations on "the current design" answer
    // nothing instead of failing.
    EXPECT_EQ(VELL.findObject("x"), nullptr);
    EXPECT_EQ(VELL.designName(), nullptr);

    VELL.closeAll();
    EXPECT_EQ(link->closes, 1);
    VellDesign *fresh = VELL.currentDesign();
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->name(), "unnamed");

    // Deleting a design that is not the current one leaves the current one.
    VellDesign *other = VELL.newDesign("other");
    EXPECT_EQ(VELL.currentDesign(), other);
    VELL.setCurrentDesign(fresh);
    VELL.deleteDesign(other);
    EXPECT_EQ(VELL.currentDesign(), fresh);
  });
}

TEST(FacadeDesigns, CloseAllBeforeStartOnlyStarts) {
  IN_FRESH_PROCESS({
    auto *link = new FakeLink();
    VELL.setServerLink(link);
    VELL.quiet(true);
    VELL.closeAll();
    EXPECT_TRUE(VELL.isInitialized());
    EXPECT_EQ(link->closes, 0);
    ASSERT_NE(VELL.currentDesign(), nullptr);
    EXPECT_STREQ(VELL.currentDesign()->name(), "unnamed");
  });
}

TEST(FacadeSchemas, SchemaListsAndANullSchemaName) {
  IN_FRESH_PROCESS({
    Recorder recorder;
    startOnFakeServer(&recorder);
    VELL.quiet(false);
    EXPECT_EQ(VELL.useSchema(nullptr, false), nullptr);
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0], "VELL: warning: Generating schema - schema name cannot be null.");

    ListOfString *builtin = VELL.builtinSchemaNames();
    ASSERT_EQ(builtin->size(), 3u);
    EXPECT_STREQ(builtin->get(0), "lintel3_0");
    EXPECT_STREQ(builtin->get(1), "data_transfer_schema");
    EXPECT_STREQ(builtin->get(2), "header_section_schema");
    EXPECT_EQ(VELL.builtinSchemaNames(), builtin);

    // Each schema name once, in registration order.
    ListOfString *compiled = VELL.compiledSchemaNames();
    ASSERT_GE(compiled->size(), 1u);
    EXPECT_STREQ(compiled->get(0), "lintel3_0");
    for (uint32_t i = 0; i < compiled->size(); ++i) {
      for (uint32_t j = i + 1; j < compiled->size(); ++j) {
        EXPECT_STRNE(compiled->get(int(i)), compiled->get(int(j)));
      }
    }
    EXPECT_EQ(VELL.defaultSchemas()->size(), 0u);
  });
}

}  // namespace
