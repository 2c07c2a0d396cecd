/*
 * Tests the path settings, the search path, path building, file operations and the directory scan,
 * mostly with tables of inputs and expected results. The library reads variables through a hook
 * that looks in a map, so the tests do not depend on the real environment. Settings are kept for
 * the process once they are taken, so a test that swaps the map and wants new values has to call
 * clearSettings() before reading them. Messages go to a recording reporter, and comparing its
 * whole list of lines also shows that nothing extra was reported. Tests that touch the disk work
 * in scratch directories, which the fixture removes at the end.
 */
#include "exchange/VellPath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "tests/support/TestEnv.h"

namespace {

// The environment the library sees while a test runs.
std::map<std::string, std::string> &fakeEnvironment() {
  // Built on first use, so the hook can be called whatever the order in which static objects are
  // initialised.
  static std::map<std::string, std::string> variables;
  return variables;
}

// Returns null for an absent name, as getenv() does. The pointer belongs to the map entry and is
// good only until that entry is changed or removed.
const char *fakeGetEnv(const char *name) {
  auto at = fakeEnvironment().find(name);
  return at == fakeEnvironment().end() ? nullptr : at->second.c_str();
}

// Keeps the lines that reach the message stream.
class RecordingReporter : public VellErrorReporter {
 public:
  void writeMessage(const std::string &head, const VellErrorEntry *entry, va_list args) override {
    // The first vsnprintf() call only measures, but it uses up its argument list. It works on a
    // copy so that args is still unread for the second call.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, entry->format, copy);
    va_end(copy);
    // vsnprintf() returns a negative number on an error, which becomes an empty text here and not
    // a huge size.
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    // The extra byte is the terminating zero that std::string keeps behind its last character: a
    // text of 3 characters is written with a limit of 4.
    std::vsnprintf(text.data(), text.size() + 1, entry->format, args);
    lines.push_back(head + text);
  }
  // Records the status and returns, so the process goes on and a test can check that no exit was
  // asked for.
  void exit(int status) override { exits.push_back(status); }

  std::vector<std::string> lines;
  std::vector<int> exits;
};

std::vector<std::string> contents(ListOfString &list) {
  std::vector<std::string> texts;
  for (uint32_t i = 0; i < list.size(); ++i) texts.push_back(list.get(int(i)));
  return texts;
}

// Null drops a stored value, so that the next read goes to the environment again.
void clearSettings() {
  setDesignPath(nullptr);
  setSystemSchemaPath(nullptr);
  setApListPath(nullptr);
}

// Each test sees only the variables it sets, starts with every setting
// cleared, and has its messages recorded.
class VellPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeEnvironment().clear();
    vellSetEnvHook(fakeGetEnv);
    clearSettings();
    saved_ = VELL.errorReporter();
    VELL.setErrorReporter(&recorder_);
  }
  void TearDown() override {
    VELL.setErrorReporter(saved_);
    // Values taken from the fake environment would otherwise stay in force for later tests of the
    // process.
    clearSettings();
    vellSetEnvHook(nullptr);
    std::error_code ignored;
    for (const std::string &dir : scratch_) std::filesystem::remove_all(dir, ignored);
  }
  // An empty directory below the process's temporary directory, removed again when the test
  // ends, so that a repeated or reordered run finds nothing left over.
  std::string freshDir(const std::string &name) {
    const std::string dir = velltest::tempDir() + "/" + name;
    std::error_code ignored;
    // Clears what a run that ended early may have left. A missing directory is no error here, and
    // if the removal fails, mkdir() below fails too and the test reports it.
    std::filesystem::remove_all(dir, ignored);
    if (::mkdir(dir.c_str(), 0755) != 0) {
      ADD_FAILURE() << "cannot make " << dir;
      // ADD_FAILURE() does not stop the test, so callers must assert that the result is not empty.
      // Otherwise dir + "/file" would name a file in the root directory.
      return std::string();
    }
    scratch_.push_back(dir);
    return dir;
  }
  static void setEnv(const std::string &name, const std::string &value) {
    fakeEnvironment()[name] = value;
  }

  RecordingReporter recorder_;

 private:
  VellErrorReporter *saved_ = nullptr;
  std::vector<std::string> scratch_;
};

using Optional = std::optional<std::string>;
// Means no value at all, which the optional keeps apart from an empty string.
const Optional none;

// ---- Settings ----

TEST_F(VellPath, SettingsComeFromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string design;
    Optional system, apList;
  };
  // VELL supplies the system path only while VELL_SYSTEM_DB is unset: /opt/v alone gives
  // /opt/v/system_db/schemas, and with /sys set as well the result is /sys. The design path has a
  // default, the other two settings have none.
  const Case cases[] = {
      {{}, ".:./schemas", none, none},
      {{{"VELL_DB", "a::b"}, {"VELL_AP_PATH", "/ap"}}, "a::b", none, "/ap"},
      {{{"VELL", "/opt/v"}}, ".:./schemas", "/opt/v/system_db/schemas", none},
      {{{"VELL", "/opt/v"}, {"VELL_SYSTEM_DB", "/sys"}}, ".:./schemas", "/sys", none},
      {{{"VELL_DB", ""}, {"VELL_SYSTEM_DB", ""}}, "", "", none},
  };
  for (const Case &c : cases) {
    fakeEnvironment() = c.environment;
    // Has to follow the change of environment; without it the values taken for the previous row
    // would still be in force.
    clearSettings();
    EXPECT_EQ(designPath(), c.design);
    EXPECT_EQ(systemSchemaPath(), c.system);
    EXPECT_EQ(apListPath(), c.apList);
  }
}

TEST_F(VellPath, AValueOnceTakenIsKeptButNoneIsLookedUpAgain) {
  setEnv("VELL_DB", "first");
  EXPECT_EQ(designPath(), "first");
  EXPECT_EQ(systemSchemaPath(), none);
  EXPECT_EQ(apListPath(), none);

  // The design path was taken as "first" and stays. The other two had no value, so they are looked
  // up again and find one now.
  setEnv("VELL_DB", "second");
  setEnv("VELL", "/v");
  setEnv("VELL_AP_PATH", "/ap");
  EXPECT_EQ(designPath(), "first");
  EXPECT_EQ(systemSchemaPath(), "/v/system_db/schemas");
  EXPECT_EQ(apListPath(), "/ap");

  // By now the system path has been taken too, so the change to /w comes too late.
  setEnv("VELL", "/w");
  EXPECT_EQ(systemSchemaPath(), "/v/system_db/schemas");
}

TEST_F(VellPath, SettersCopyAndNullClears) {
  // Gives the setters something to win over, and the clearing further down something to fall back
  // to.
  setEnv("VELL_DB", "env");
  setEnv("VELL_SYSTEM_DB", "/envsys");
  setEnv("VELL_AP_PATH", "/envap");
  std::string text = "mine";
  setDesignPath(text.c_str());
  setSystemSchemaPath(text.c_str());
  setApListPath(text.c_str());
  // Changes the buffer the setters were given. A setting that had kept the pointer would no longer
  // read "mine".
  text = "changed";
  EXPECT_EQ(designPath(), "mine");
  EXPECT_EQ(systemSchemaPath(), "mine");
  EXPECT_EQ(apListPath(), "mine");

  clearSettings();
  EXPECT_EQ(designPath(), "env");
  EXPECT_EQ(systemSchemaPath(), "/envsys");
  EXPECT_EQ(apListPath(), "/envap");
}

// ---- The search path ----

TEST_F(VellPath, StartUpSearchPath) {
  const std::string warning = "VELL: warning: No system schema path. Set $VELL or $VELL_SYSTEM_DB.";
  struct Case {
    std::map<std::string, std::string> environment;
    std::string text;
    std::vector<std::string> list;
    std::vector<std::string> messages;
  };
  // The text keeps empty pieces and duplicates, the list drops them: "a::b:a" with /sys gives the
  // text "a::b:a:/sys" but the list a, b, /sys. Without a system path the text ends in a colon,
  // and the empty piece behind it does not reach the list.
  const Case cases[] = {
      {{{"VELL_DB", "a::b:a"}, {"VELL_SYSTEM_DB", "/sys"}}, "a::b:a:/sys", {"a", "b", "/sys"}, {}},
      {{{"VELL", "/opt/v"}},
       ".:./schemas:/opt/v/system_db/schemas",
       {".", "./schemas", "/opt/v/system_db/schemas"},
       {}},
      {{}, ".:./schemas:", {".", "./schemas"}, {warning}},
      // The system directory comes last, so a design directory naming it
      // keeps its earlier place.
      {{{"VELL_DB", "/sys:x"}, {"VELL_SYSTEM_DB", "/sys"}}, "/sys:x:/sys", {"/sys", "x"}, {}},
  };
  for (const Case &c : cases) {
    fakeEnvironment() = c.environment;
    clearSettings();
    recorder_.lines.clear();
    EXPECT_EQ(searchPathText(), c.text);

    ListOfString list(0);
    // Must be gone afterwards, since start-up replaces the list and does not add to it.
    list.add("stale");
    initializeSearchPath(list);
    EXPECT_EQ(contents(list), c.list);
    // Once for the text alone, once for the start-up.
    std::vector<std::string> twice = c.messages;
    twice.insert(twice.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(recorder_.lines, twice);
    EXPECT_TRUE(recorder_.exits.empty());
  }
}

TEST_F(VellPath, SplittingSkipsEmptyPiecesAndLaterDuplicates) {
  struct Case {
    const char *text;
    std::vector<std::string> list;
  };
  // The first occurrence decides the place, so "b:a:b:a:c" gives b, a, c. Case matters when pieces
  // are compared, and variables are kept as written: $HOME/x stays in the list unexpanded.
  const Case cases[] = {
      {":a::b:", {"a", "b"}},
      {"b:a:b:a:c", {"b", "a", "c"}},
      {"A:a", {"A", "a"}},
      {"$HOME/x:$HOME/x:~", {"$HOME/x", "~"}},
      {":::", {}},
      {"", {}},
      {nullptr, {}},
  };
  for (const Case &c : cases) {
    ListOfString list(0);
    // "a" also occurs in some of the texts. If duplicates were looked for before the old entries
    // are dropped, it would be taken for a repeat and lost.
    list.add("old").add("a");
    setSearchPath(list, c.text);
    EXPECT_EQ(contents(list), c.list) << (c.text ? c.text : "(null)");
  }
}

TEST_F(VellPath, SplittingItsOwnElementWorksOnACopy) {
  ListOfString list(0);
  list.add("x:y:x");
  // The argument is the list's own element, whose storage may go when the list is emptied, so the
  // text has to be copied first.
  setSearchPath(list, list.get(0));
  EXPECT_EQ(contents(list), (std::vector<std::string>{"x", "y"}));
}

// ---- Composing paths ----

TEST_F(VellPath, BuildPathExpandsVariablesAndJoins) {
  setEnv("HOME", "/h");
  // Mixes letters, an underscore and a digit to test which characters belong to a name; the
  // brackets make the replaced part easy to see.
  setEnv("A_1b", "[v]");
  setEnv("EMPTY", "");
  struct Case {
    const char *directory, *base, *extension;
    std::string path;
  };
  // A variable name runs as far as letters, digits and underscores go: "p$A_1b.c" stops at the dot
  // and gives "p[v].c", while "$HOMEX" is an unset variable and not HOME followed by X. A dollar
  // sign without a name behind it is dropped, so "a$" with base x gives "a/x" and "$$HOME" gives
  // "/h". A slash is put in only where the directory does not end in one: "/d/" gives "/d/x.vell".
  const Case cases[] = {
      {"$HOME/lib", "x", "vell", "/h/lib/x.vell"},
      {"/d/", "x", "vell", "/d/x.vell"},
      {"$HOME/", "x", nullptr, "/h/x"},
      {"", "x", "vell", "x.vell"},
      {nullptr, "x", "vell", "x.vell"},
      // A directory that expands to nothing adds nothing, not a root "/".
      {"$UNSET", "x", "vell", "x.vell"},
      {"$EMPTY", "x", "", "x"},
      {"$UNSET/d", "x", nullptr, "/d/x"},
      {"a$", "x", nullptr, "a/x"},
      {"$-a", "x", nullptr, "-a/x"},
      {"$$HOME", nullptr, nullptr, "/h"},
      {"p$A_1b.c", nullptr, nullptr, "p[v].c"},
      {"$HOMEX", "x", nullptr, "x"},
      {"dir", nullptr, nullptr, "dir"},
      {"dir", "", "e", "dir.e"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(buildPath(c.directory, c.base, c.extension), c.path)
        << (c.directory ? c.directory : "(null)");
  }
}

TEST_F(VellPath, BuildPathLooksVariablesUpEachTimeAndHasNoLengthLimit) {
  setEnv("D", "one");
  EXPECT_EQ(buildPath("$D", "x", "vell"), "one/x.vell");
  setEnv("D", "two");
  EXPECT_EQ(buildPath("$D", "x", "vell"), "two/x.vell");

  // The result has 3000 + 1 + 5000 + 1 + 5000 + 5 = 13,007 characters, more than the usual fixed
  // path buffers hold.
  const std::string longValue(5000, 'v');
  const std::string longBase(5000, 'b');
  setEnv("LONG", longValue);
  const std::string directory = std::string(3000, 'd') + "/$LONG";
  EXPECT_EQ(buildPath(directory.c_str(), longBase.c_str(), "vell"),
            std::string(3000, 'd') + "/" + longValue + "/" + longBase + ".vell");
}

TEST_F(VellPath, NameParts) {
  struct Case {
    const char *path;
    Optional dir, base, extension;
  };
  // The directory part keeps its slash. The extension is what follows the last dot, but only
  // behind the last slash, so "a.b/c" has none and "a/b.c.d" splits into a/, b.c and d. A leading
  // dot is treated like any other: ".vell" has an extension and no base, while "/a/.profile.bak"
  // has the base .profile.
  const Case cases[] = {
      {"a/b.c.d", "a/", "b.c", "d"},
      {".vell", none, none, "vell"},
      {"/c", "/", "c", none},
      {"a.b/c", "a.b/", "c", none},
      {"x.", none, "x", ""},
      {"dir/", "dir/", none, none},
      {"/a/.profile.bak", "/a/", ".profile", "bak"},
      {"..", none, ".", ""},
      {".", none, none, ""},
      {"plain", none, "plain", none},
      {"", none, none, none},
      {nullptr, none, none, none},
  };
  for (const Case &c : cases) {
    const char *label = c.path ? c.path : "(null)";
    EXPECT_EQ(dirName(c.path), c.dir) << label;
    EXPECT_EQ(baseName(c.path), c.base) << label;
    EXPECT_EQ(fileExtension(c.path), c.extension) << label;
  }
}

// ---- File operations ----

TEST_F(VellPath, FileExistsOnlyForRegularFiles) {
  const std::string dir = freshDir("exists");
  ASSERT_FALSE(dir.empty());
  ASSERT_TRUE(velltest::writeFile(dir + "/file", "x"));
  ASSERT_TRUE(velltest::writeFile(dir + "/empty", ""));
  // Nothing writes to the fifo, so a check that opened the file for reading would block here
  // instead of returning false.
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
  // A relative target is resolved from the link's own directory, so this leads to dir + "/file".
  ASSERT_EQ(::symlink("file", (dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
  };
  // Links are followed: one that leads to a regular file counts, a dangling one does not, although
  // the link itself exists. In the last row the path goes through a regular file as if it were a
  // directory.
  const Case cases[] = {
      {dir + "/file", true},      {dir + "/empty", true},
      {dir + "/link", true},      {dir, false},
      {dir + "/fifo", false},     {"/dev/null", false},
      {dir + "/dangling", false}, {dir + "/missing", false},
      {dir + "/file/x", false},
  };
  for (const Case &c : cases) EXPECT_EQ(fileExists(c.path.c_str()), c.exists) << c.path;
  EXPECT_FALSE(fileExists(""));
  EXPECT_FALSE(fileExists(nullptr));
}

TEST_F(VellPath, RemoveFileWarnsOnlyWhenAFileStays) {
  const std::string dir = freshDir("remove");
  ASSERT_FALSE(dir.empty());
  const std::string file = dir + "/f.vell";
  ASSERT_TRUE(velltest::writeFile(file, "x"));

  EXPECT_TRUE(removeFile(file.c_str()));
  EXPECT_FALSE(fileExists(file.c_str()));
  // A file that is already gone is a success as well: the result says that no file is left, not
  // that one was deleted.
  EXPECT_TRUE(removeFile(file.c_str()));
  EXPECT_TRUE(recorder_.lines.empty());

  // A directory is not a file, and nothing lies below a file.
  ASSERT_TRUE(velltest::writeFile(file, "x"));
  const std::string below = file + "/x";
  EXPECT_FALSE(removeFile(dir.c_str()));
  // Nothing exists at this path either, but the system's reason is ENOTDIR and not ENOENT as for
  // the missing file above, and the call has to fail.
  EXPECT_FALSE(removeFile(below.c_str()));
  EXPECT_EQ(recorder_.lines,
            (std::vector<std::string>{"VELL: warning: Unable to remove " + dir,
                                      "VELL: warning: Unable to remove " + below}));
  // fileExists() is false for directories, so stat() is needed to see that the directory is still
  // there.
  struct stat status;
  EXPECT_EQ(::stat(dir.c_str(), &status), 0);
  EXPECT_TRUE(recorder_.exits.empty());
}

TEST_F(VellPath, ReplaceFileRenamesOverTheTarget) {
  const std::string dir = freshDir("replace");
  ASSERT_FALSE(dir.empty());
  // Lies in the same directory as the target, because rename() works only within one file system.
  const std::string temporary = dir + "/d.%%%";
  const std::string target = dir + "/d.vell";

  // Onto nothing: a plain rename.
  ASSERT_TRUE(velltest::writeFile(temporary, "first"));
  EXPECT_TRUE(replaceFile(temporary.c_str(), target.c_str()));
  EXPECT_EQ(velltest::readFile(target), "first");
  EXPECT_FALSE(fileExists(temporary.c_str()));

  // Onto the old file: the new bytes are in place and the temporary gone.
  ASSERT_TRUE(velltest::writeFile(temporary, "second"));
  EXPECT_TRUE(replaceFile(temporary.c_str(), target.c_str()));
  EXPECT_EQ(velltest::readFile(target), "second");
  EXPECT_FALSE(fileExists(temporary.c_str()));
  EXPECT_TRUE(recorder_.lines.empty());
}

TEST_F(VellPath, AFailedReplaceKeepsTheOldFile) {
  const std::string dir = freshDir("keep");
  ASSERT_FALSE(dir.empty());
  const std::string target = dir + "/d.vell";
  ASSERT_TRUE(velltest::writeFile(target, "old"));

  // No temporary file: the target must not be lost on the way.
  const std::string missing = dir + "/gone.%%%";
  EXPECT_FALSE(replaceFile(missing.c_str(), target.c_str()));
  EXPECT_EQ(velltest::readFile(target), "old");

  // A target that is a non-empty directory cannot be replaced; the
  // temporary file keeps the data.
  const std::string temporary = dir + "/d.%%%";
  const std::string busy = dir + "/busy";
  ASSERT_TRUE(velltest::writeFile(temporary, "new"));
  ASSERT_EQ(::mkdir(busy.c_str(), 0755), 0);
  ASSERT_TRUE(velltest::writeFile(busy + "/inside", "i"));
  EXPECT_FALSE(replaceFile(temporary.c_str(), busy.c_str()));
  EXPECT_EQ(velltest::readFile(temporary), "new");
  EXPECT_EQ(velltest::readFile(busy + "/inside"), "i");

  EXPECT_EQ(recorder_.lines, (std::vector<std::string>{
                                 "VELL: warning: Unable to rename " + missing + " to " + target,
                                 "VELL: warning: Unable to rename " + temporary + " to " + busy}));
  EXPECT_TRUE(recorder_.exits.empty());
}

// ---- Scanning ----

// The keys of the extension registry after start-up, in their order.
const std::vector<std::string> kExtensions = {"vell", "vlx", "exg",  "VELL", "VLX",  "EXG", "stp",
                                              "step", "p21", "pdes", "STP",  "STEP", "P21", "PDES"};

TEST_F(VellPath, MatchDesignFile) {
  struct Case {
    const char *name;
    bool accepted;
    std::string base, extension;
  };
  // The name is split at its last dot and the extension must match a key exactly: "m.b.stp" gives
  // m.b and stp, while "a.Vell" is refused because only vell and VELL are listed. A known
  // extension is not enough without a base, so ".vell" is refused too.
  const Case cases[] = {
      {"a.vell", true, "a", "vell"},   {"a.VELL", true, "a", "VELL"},
      {"m.b.stp", true, "m.b", "stp"}, {"x.PDES", true, "x", "PDES"},
      {"a.Vell", false, "a", "Vell"},  {"a.txt", false, "a", "txt"},
      {".vell", false, "", "vell"},    {"a.", false, "a", ""},
      {"noext", false, "noext", ""},   {".", false, "", ""},
      {"..", false, ".", ""},          {"", false, "", ""},
  };
  for (const Case &c : cases) {
    // The marks show what gets written: base and extension are set even for a refused name, while
    // the directory is left to the caller.
    VellFoundFile out{"kept/", "?", "?"};
    EXPECT_EQ(matchDesignFile(c.name, kExtensions, &out), c.accepted) << c.name;
    EXPECT_EQ(out.directory, "kept/");
    EXPECT_EQ(out.base, c.base) << c.name;
    EXPECT_EQ(out.extension, c.extension) << c.name;
  }
  // Without registered extensions nothing is a design file.
  EXPECT_FALSE(matchDesignFile("a.vell", {}, nullptr));
  // The last argument may be null when only the answer is wanted.
  EXPECT_TRUE(matchDesignFile("a.vell", kExtensions, nullptr));
}

class VellPathScan : public VellPath {
 protected:
  void SetUp() override {
    VellPath::SetUp();
    // Every test of a process shares the temporary directory.
    root_ = freshDir(std::string("scan-") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // After a fatal failure in SetUp() gtest skips the test body, so no test runs with an empty
    // root_.
    ASSERT_FALSE(root_.empty());
    mkdir(root_ + "/one");
    mkdir(root_ + "/two");
    // a and b appear in both directories with different extensions, which shows which directory
    // won; e is only in the second. The scan has to pass over c.txt, noext, .vell and "d." here.
    for (const char *name : {"a.vell", "b.stp", "c.txt", "noext", ".vell", "d."}) {
      ASSERT_TRUE(velltest::writeFile(root_ + "/one/" + name, "x"));
    }
    for (const char *name : {"a.exg", "e.p21", "b.vell"}) {
      ASSERT_TRUE(velltest::writeFile(root_ + "/two/" + name, "x"));
    }
  }
  // Hides the system call of the same name within the fixture, hence the :: in front of the real
  // one. A failed ASSERT leaves only this helper, and the caller goes on.
  void mkdir(const std::string &dir) { ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << dir; }

  // base -> directory + "|" + extension, and the bases in found order.
  static std::map<std::string, std::string> summary(const VellFoundFiles &found) {
    // Sorted by base, so a comparison does not depend on the order in which the file system lists
    // entries. A base found twice would show only once here, so counts have to be taken from
    // files() or order().
    std::map<std::string, std::string> all;
    for (const VellFoundFile &file : found.files()) {
      all[file.base] = file.directory + "|" + file.extension;
    }
    return all;
  }
  static std::vector<std::string> order(const VellFoundFiles &found) {
    std::vector<std::string> bases;
    for (const VellFoundFile &file : found.files()) bases.push_back(file.base);
    return bases;
  }

  std::string root_;
};

TEST_F(VellPathScan, SearchPathInOrderFirstDirectoryWins) {
  setEnv("SCAN", root_);
  ListOfString path(0);
  // Entries are expanded during the scan and stored in that form, but not tidied: the slash after
  // two stays, which gives "/two/|p21" below. The missing directory is passed over without a
  // message.
  path.add("$SCAN/one").add((root_ + "/missing").c_str()).add("$SCAN/two/");
  VellFoundFiles found;
  scanDesignFiles(&path, nullptr, kExtensions, found);

  EXPECT_EQ(summary(found), (std::map<std::string, std::string>{
                                {"a", root_ + "/one|vell"},
                                {"b", root_ + "/one|stp"},
                                {"e", root_ + "/two/|p21"},
                            }));
  // The second directory's names come after the first's.
  std::vector<std::string> bases = order(found);
  ASSERT_EQ(bases.size(), 3u);
  // Only the last place is checked, because the order of a and b within one directory is up to the
  // file system.
  EXPECT_EQ(bases.back(), "e");
  ASSERT_NE(found.find("a"), nullptr);
  EXPECT_EQ(found.find("a")->extension, "vell");
  EXPECT_EQ(found.find("c"), nullptr);
  EXPECT_TRUE(recorder_.lines.empty());
}

TEST_F(VellPathScan, AGivenDirectoryIsScannedAloneAndAddsToWhatWasFound) {
  ListOfString path(0);
  path.add((root_ + "/one").c_str());
  VellFoundFiles found;
  // Found beforehand, so it wins over e.p21 in the scanned directory.
  found.add({"elsewhere/", "e", "vell"});
  const std::string two = root_ + "/two";
  // The given directory takes the place of the search path: a comes from two with the extension
  // exg, although path names one, where it is a.vell.
  scanDesignFiles(&path, two.c_str(), kExtensions, found);
  EXPECT_EQ(summary(found), (std::map<std::string, std::string>{
                                {"a", two + "|exg"},
                                {"b", two + "|vell"},
                                {"e", "elsewhere/|vell"},
                            }));
}

// Works in a directory of its own: the process's working directory holds whatever other tests
// saved there.
class CurrentDirectory {
 public:
  // The old directory is stored before the body changes it. If the change throws, the destructor
  // does not run, and there is nothing to put back.
  explicit CurrentDirectory(const std::string &dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST_F(VellPathScan, AnEmptySearchPathScansTheCurrentDirectory) {
  const std::string here = root_ + "/current";
  mkdir(here);
  ASSERT_TRUE(velltest::writeFile(here + "/here.step", "x"));
  // Ends with the test body, and so before TearDown() removes the directory it has entered.
  CurrentDirectory inside(here);
  ListOfString empty(0);
  // A null list is treated like one without entries: both lead to a scan of ".", stored without a
  // slash.
  for (ListOfString *path : {&empty, static_cast<ListOfString *>(nullptr)}) {
    VellFoundFiles found;
    scanDesignFiles(path, "", kExtensions, found);
    EXPECT_EQ(summary(found), (std::map<std::string, std::string>{{"here", ".|step"}}));
  }
}

TEST_F(VellPathScan, OneNameWithTwoExtensionsIsFoundOnce) {
  const std::string dir = root_ + "/both";
  mkdir(dir);
  ASSERT_TRUE(velltest::writeFile(dir + "/f.vell", "x"));
  ASSERT_TRUE(velltest::writeFile(dir + "/f.STEP", "x"));
  VellFoundFiles found;
  scanDirectory(dir.c_str(), kExtensions, found);
  ASSERT_EQ(found.files().size(), 1u);
  const std::string extension = found.files()[0].extension;
  // The entry that the file system lists first is kept, so either extension is right.
  EXPECT_TRUE(extension == "vell" || extension == "STEP") << extension;

  // Nothing is found without registered extensions, nor where there is no
  // directory.
  VellFoundFiles nothing;
  scanDirectory(dir.c_str(), {}, nothing);
  scanDirectory((dir + "/f.vell").c_str(), kExtensions, nothing);
  // The variable is not in the fake environment, so the name expands to nothing. scanDirectory()
  // then finds nothing, whereas scanDesignFiles() turns to the current directory when the search
  // path has no entries.
  scanDirectory("$UNSET", kExtensions, nothing);
  EXPECT_TRUE(nothing.empty());
  EXPECT_TRUE(recorder_.lines.empty());
}

}  // namespace
