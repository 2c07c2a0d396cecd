// The facade on the real design server.  A started facade stays started for
// the process, so each test runs in a fresh process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "exchange/VellDefType.h"
#include "exchange/VellServer.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::useOwnDesignDirectory;

// The threadsafe style runs the test binary again for the child, so the library starts there with
// nothing set up before it. The child asks for a design first, without a call to initialize(), and
// that one call must bring up the server, the current design "unnamed" and the built-in schema.
TEST(FacadeOnServerDeathTest, UseDesignFirstStartsTheLibrary) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // The child's stderr is matched against "^$", which is why messages are sent to stderr first.
  // std::_Exit() does not promise to flush open streams, so the fflush comes before it; without it
  // a buffered message could be lost and the match would prove nothing. Exit status 3 means that a
  // condition failed.
  EXPECT_EXIT(
      {
        useOwnDesignDirectory();
        setVellMessageStream(stderr);
        VELL.quiet(true);
        VellDesign *found = VELL.useDesign("no_such_design");
        bool fine =
            !found && VELL.isInitialized() && VELL.server() == VellServer::current() &&
            VELL.server() && VELL.currentDesign() &&
            std::string(VELL.currentDesign()->name()) == "unnamed" && VELL.builtinSchema() &&
            std::string(VELL.builtinSchema()->name()) == "lintel3_0" && VELL.isLoaded("lintel3_0");
        std::fflush(nullptr);
        std::_Exit(fine ? 0 : 3);
      },
      // Quiet drops the warning; nothing else is printed.
      ::testing::ExitedWithCode(0), "^$");
}

// The list of names must not be empty, or the loop would pass without checking a single one.
TEST(FacadeOnServer, TheServerIsTheRepositoryOfEveryFormat) {
  IN_FRESH_PROCESS({
    VELL.quiet(true);
    VELL.initialize();
    VellServer *server = VellServer::current();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(VELL.currentRepository(), static_cast<VellRepository *>(server));
    EXPECT_STREQ(VELL.repositoryName(), "vell");
    std::vector<std::string> names = VELL.repositoryNames();
    EXPECT_FALSE(names.empty());
    for (const std::string &name : names) {
      EXPECT_EQ(VELL.findRepository(name.c_str()), static_cast<VellRepository *>(server)) << name;
    }
    EXPECT_EQ(VELL.searchPath(), server->pathList());
  });
}

// A VellRefined is made between the two defined types to show that objects of another type are
// left out. Which of the two comes first is not fixed: the list only has to agree with a cursor's
// walk.
TEST(FacadeOnServer, FindObjectsAppendsATypedListInCursorOrder) {
  IN_FRESH_PROCESS({
    VELL.quiet(true);
    VellDesign *design = VELL.newDesign("types");
    auto *first = new (design) VellDefType("FIRST", nullptr, nullptr);
    new (design) VellRefined(nullptr, nullptr, nullptr);
    auto *second = new (design) VellDefType("SECOND", nullptr, first);
    ListOfVellDefType found(0u);
    ASSERT_EQ(VELL.findObjects(&found, design), &found);
    std::vector<VellDefType *> walked;
    VellCursor cursor;
    cursor.traverse(design);
    while (VellObject *object = cursor.next()) {
      // The cast keeps the defined types alone, so three objects were made and two are kept.
      if (auto *definedType = dynamic_cast<VellDefType *>(object)) walked.push_back(definedType);
    }
    ASSERT_EQ(walked.size(), 2u);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.get(0), walked[0]);
    EXPECT_EQ(found.get(1), walked[1]);
    EXPECT_TRUE((found.get(0) == first && found.get(1) == second) ||
                (found.get(0) == second && found.get(1) == first));
    // The current design serves when none is named; the traversal is over.
    ListOfVellDefType again(0u);
    VELL.findObjects(&again);
    EXPECT_EQ(again.size(), 2u);
    EXPECT_FALSE(VELL.inTraversal());
  });
}

// A null design stands for the current one: deleting it leaves no current design at all.
// closeAll() ends differently, with a current design named "unnamed" and the built-in schema still
// loaded. The pointer kept dangles after the deletion and must not be followed.
TEST(FacadeOnServer, DeletedCurrentDesignAndCloseAll) {
  IN_FRESH_PROCESS({
    VELL.quiet(true);
    VellDesign *kept = VELL.newDesign("kept");
    VELL.deleteDesign(static_cast<VellDesign *>(nullptr));
    EXPECT_EQ(VELL.currentDesign(), nullptr);
    EXPECT_FALSE(VELL.isLoaded("kept"));
    (void)kept;
    VELL.newDesign("closed");
    EXPECT_TRUE(VELL.isLoaded("closed"));
    VELL.closeAll();
    EXPECT_FALSE(VELL.isLoaded("closed"));
    ASSERT_NE(VELL.currentDesign(), nullptr);
    EXPECT_STREQ(VELL.currentDesign()->name(), "unnamed");
    EXPECT_TRUE(VELL.isLoaded("lintel3_0"));
  });
}

}  // namespace
