/*
 * Drives the design server through its public calls: finding design files along a search path,
 * reading them with the handler of their extension, keeping them by name, and saving them through
 * a temporary file. The fixture puts a scripted format and a recording error reporter into the
 * process-wide server before a test body runs; the body then judges the server by files on disk,
 * the format's counters and the recorded messages. Since the server outlives each test, tear-down
 * deletes designs that were not loaded before and restores the save format, search path and
 * reporter. The last test runs in a fresh process, with a run-time schema and the library's own
 * formats.
 */
#include "exchange/VellServer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/VellCollections.h"
#include "core/VellCursor.h"
#include "core/VellDesign.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "exchange/IOHandlers.h"
#include "exchange/IORoot.h"
#include "exchange/VellPath.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/exchange/StepTestSchema.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::Recorder;

// A format for the tests: a file holds "design" and a payload; reading
// makes an empty design.  Whether reads and writes succeed is set by the
// test.  Writes ignore stream errors on purpose, as a careless writer
// would: the server's own checks must catch what the stream reports.
class TestFormat : public IORoot {
 public:
  const char *format() override { return "test_format"; }
  const char *extension() override { return "tst"; }
  bool write(FILE *file, VellDesign *) override {
    // Counted before any output, so a count of 0 after a failed save shows that the handler was
    // not called at all.
    ++writes;
    std::fputs("design\n", file);
    // With no payload the file is exactly "design\n", which the save tests compare against.
    if (!payload.empty()) std::fwrite(payload.data(), 1, payload.size(), file);
    return writeSucceeds;
  }
  VellDesign *readContents(VellRepository *repository, FILE *file, const char *name) override {
    // Failed attempts count too. That lets a test tell a kept design (the count stays at 1) from a
    // failure that is tried again (the count goes to 2).
    ++reads;
    char line[32] = {0};
    // An empty file also fails, because fgets returns null at end of file. The text of the line is
    // not checked.
    if (!std::fgets(line, sizeof line, file) || !readSucceeds) return nullptr;
    // Runs while the server is still inside its read and before any design object exists, so a
    // test can call back into the repository at that moment.
    if (whileReading) whileReading(repository, name);
    // The handler sets no name, directory or extension on the design, so the values the tests find
    // there were not put there by this format.
    return new VellDesign();
  }
  bool writeSucceeds = true;
  bool readSucceeds = true;
  std::string payload;
  int writes = 0;
  int reads = 0;
  // A plain function pointer cannot capture anything, so the hook gets the repository and the name
  // as arguments. Null means no hook.
  void (*whileReading)(VellRepository *, const char *) = nullptr;
};

// Shared set-up for the server tests. Designs made through design() are owned by made_, while
// designs the server reads are recognised at tear-down by their absence from before_.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    // Swapped in before the server is activated, so start-up messages also go to the recorder.
    // They are dropped at the end of SetUp, and a test sees only its own.
    VELL.setErrorReporter(&recorder_);
    server_ = VellServer::prototype();
    ASSERT_NE(server_, nullptr);
    server_->activate();
    // format_ is a member and gtest builds a new fixture object for each test, so the registration
    // has to be repeated to point at the current one.
    IORoot::registerExtension(&format_, "tst");
    previousFormat_ = server_->saveFormat();
    server_->setSaveFormat(&format_);
    previousPath_ = searchPath();
    // Taken after activation, so designs that activation loads count as already there and survive
    // the tear-down.
    before_ = server_->loadedDesigns();
    recorder_.lines.clear();
  }
  void TearDown() override {
    // Newest first. This must run before the loop below, which relies on deleted designs having
    // left the server's list; otherwise they would be deleted twice.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) delete *it;
    // Only what the test read or made: designs that other tests keep in the process-wide server
    // must outlive it.
    for (VellDesign *design : server_->loadedDesigns()) {
      // Tested by identity, so the built-in schema is kept whether or not the snapshot holds it.
      if (design == server_->builtinSchema()) continue;
      if (std::find(before_.begin(), before_.end(), design) != before_.end()) continue;
      delete design;
    }
    // format_ dies with the fixture, so the server must go back to a format that outlives it.
    server_->setSaveFormat(previousFormat_);
    setSearchPath(previousPath_);
    // Restored last, so that messages caused by the deletions above still reach the recorder.
    // recorder_ is a member too and must not stay installed.
    VELL.setErrorReporter(saved_);
  }

  std::string dir(const std::string &name) {
    std::string path = velltest::tempDir() + "/" + name;
    // The result is ignored, so a directory that already exists is accepted. Tests pass different
    // names to keep their files apart.
    mkdir(path.c_str(), 0755);
    return path;
  }
  // Copies the texts out, so the saved path does not depend on the server's list once that is
  // changed. A null list gives an empty vector.
  std::vector<std::string> searchPath() {
    std::vector<std::string> texts;
    ListOfString *list = server_->pathList();
    for (int i = 0; list && i < int(list->size()); ++i) texts.push_back(list->get(i));
    return texts;
  }
  void setSearchPath(const std::vector<std::string> &directories) {
    std::string text;
    // A colon follows each entry, so {"a", "b"} becomes "a:b:". A directory whose own name holds a
    // colon could not be told from two entries.
    for (const std::string &d : directories) text += d + ":";
    server_->setSearchPath(text.c_str());
  }
  // Makes a named design that TearDown will delete; a test that lets something else delete it must
  // take it out of made_ first. The directory may come without a final slash: "good" in ".../save"
  // is saved as ".../save/good.tst".
  VellDesign *design(const char *name, const std::string &directory) {
    VellDesign *d = new VellDesign();
    d->setName(name);
    d->setDirectory(directory.c_str());
    made_.push_back(d);
    return d;
  }
  static bool exists(const std::string &path) {
    struct stat info;
    // lstat does not follow links, so a symbolic link counts as existing whatever it points to.
    // The full-device case needs this, as its temporary file is such a link.
    return lstat(path.c_str(), &info) == 0;
  }
  // The bytes of a regular file; a marker for anything else (a save that
  // put a device in the target's place must not make the test read it).
  static std::string contents(const std::string &path) {
    struct stat info;
    // A missing file gives the marker as well, so comparing the result with the old contents fails
    // instead of reading nothing.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "<not a regular file>";
    return velltest::readFile(path);
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  VellServer *server_ = nullptr;
  TestFormat format_;
  IORoot *previousFormat_ = nullptr;
  std::vector<std::string> previousPath_;
  std::vector<VellDesign *> before_;
  std::vector<VellDesign *> made_;
};

TEST_F(ServerTest, StartUpRegistersTheFourteenExtensionsInOrder) {
  const std::vector<std::string> expected = {"vell", "vlx", "exg",  "VELL", "VLX",  "EXG", "stp",
                                             "step", "p21", "pdes", "STP",  "STEP", "P21", "PDES"};
  std::vector<std::string> keys = server_->extensions();
  ASSERT_GE(keys.size(), expected.size());
  // Extensions added later, such as the fixture's "tst", may follow, so just the first 14 are
  // compared.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 14), expected);
  // Upper and lower case are separate keys: "vell" is at index 0 and "VELL" at index 3, and both
  // lead to the same handler. Indexes 6 to 13 do the same for STEP.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(IORoot::extensions().find(expected[i].c_str()), IODotVell::instance());
  }
  for (int i = 6; i < 14; ++i) {
    EXPECT_EQ(IORoot::extensions().find(expected[i].c_str()), IOSTEP::instance());
  }
  // The search path comes from the design path and the system schema
  // directory of the environment.
  EXPECT_EQ(previousPath_, (std::vector<std::string>{velltest::tempDir() + "/db",
                                                     velltest::tempDir() + "/system_db"}));
  EXPECT_EQ(server_->saveFormat(), &format_);
  // The fixture replaces the save format but not the print format, so this one still shows the
  // server's own setting.
  EXPECT_EQ(server_->printFormat(), IOVell::instance());
  EXPECT_EQ(VellServer::current(), server_);
  EXPECT_EQ(findRepository(nullptr), server_);
}

TEST_F(ServerTest, FindsFilesDirectoryByDirectoryThenExtensionByExtension) {
  std::string a = dir("a"), b = dir("b");
  velltest::writeFile(b + "/x.vell", "x");
  velltest::writeFile(a + "/x.stp", "x");
  velltest::writeFile(a + "/y.VELL", "y");
  velltest::writeFile(a + "/y.exg", "y");
  velltest::writeFile(b + "/y.vell", "y");
  // Passed directly to the search, so the server's own search path plays no part here. The test
  // owns the list and deletes it at the end.
  ListOfString *list = new ListOfString(0);
  list->add(a.c_str());
  list->add(b.c_str());
  struct Case {
    const char *base;
    const char *extension;
    std::string expected;
  } cases[] = {
      {"x", nullptr, a + "/x.stp"},  // the first directory wins over a better extension
      {"y", nullptr, a + "/y.exg"},  // within a directory, registration order
      {"x", "vell", b + "/x.vell"},  // an explicit extension only
      {"x", "p21", ""},
      {"z", nullptr, ""},
      {"", nullptr, ""},
  };
  // For "y", directory a holds y.VELL and y.exg. "exg" is registered third and "VELL" fourth, so
  // y.exg is found, and y.vell in b is not reached although "vell" comes first. For "x" with "p21"
  // nothing is found, even though x.stp belongs to the same handler.
  for (const Case &c : cases) {
    // value_or turns "not found" into the empty text that the table uses for it.
    std::optional<std::string> found = server_->findFileInPath(list, c.base, c.extension);
    EXPECT_EQ(found.value_or(""), c.expected) << c.base << "." << (c.extension ? c.extension : "");
  }
  // An absolute base that names a file is the answer as it is.
  std::string absolute = a + "/y.VELL";
  EXPECT_EQ(server_->findFileInPath(list, absolute.c_str(), nullptr).value_or(""), absolute);
  delete list;
}

TEST_F(ServerTest, AnEmptyPathSearchesTheCurrentDirectory) {
  velltest::writeFile(velltest::tempDir() + "/here.vlx", "h");
  ListOfString empty(0);
  // The file was written to tempDir() and is found as "./here.vlx", so this test needs the process
  // to run with that directory as its current one.
  EXPECT_EQ(server_->findFileInPath(&empty, "here", nullptr).value_or(""), "./here.vlx");
  EXPECT_EQ(server_->findFileInPath(nullptr, "here", nullptr).value_or(""), "./here.vlx");
  std::remove("here.vlx");  // other tests scan the current directory
}

TEST_F(ServerTest, ANameWithDirectoryAndExtensionIsSearchedThereOnly) {
  std::string a = dir("only"), other = dir("elsewhere");
  velltest::writeFile(a + "/m.vell", "m");
  velltest::writeFile(other + "/m.stp", "m");
  setSearchPath({other});
  // m.stp exists in the directory on the search path but not in the one named here. Finding it
  // would mean the search had fallen back to the path.
  std::optional<VellFilePath> found = server_->locateDesignFile((a + "/m.stp").c_str());
  EXPECT_FALSE(found.has_value());
  found = server_->locateDesignFile((a + "/m.vell").c_str());
  ASSERT_TRUE(found.has_value());
  // The directory comes back with its final slash, so directory, base, a dot and the extension
  // join into a usable path.
  EXPECT_EQ(found->directory, a + "/");
  EXPECT_EQ(found->base, "m");
  EXPECT_EQ(found->extension, "vell");
  found = server_->locateDesignFile("m");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->directory, other + "/");
  EXPECT_EQ(found->extension, "stp");
}

TEST_F(ServerTest, ReadsADesignWithTheHandlerOfItsExtensionAndKeepsItByName) {
  std::string d = dir("read");
  velltest::writeFile(d + "/kept.tst", "design\n");
  setSearchPath({d});
  // The server made this design, so it is not in made_; the second loop of TearDown frees it.
  VellDesign *design = server_->findDesign("kept");
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(format_.reads, 1);
  EXPECT_STREQ(design->name(), "kept");
  EXPECT_EQ(design->ownExtension(), "tst");
  EXPECT_EQ(design->directory(), d + "/");
  EXPECT_TRUE(recorder_.saw("Reading: " + d + "/kept.tst"));
  EXPECT_EQ(server_->loadedDesign("kept"), design);
  // Kept: asked again, it is not read again.
  EXPECT_EQ(server_->findDesign("kept"), design);
  EXPECT_EQ(format_.reads, 1);
  EXPECT_TRUE(server_->isInPath("kept"));
}

TEST_F(ServerTest, ADesignCanBeReadUnderAnotherName) {
  std::string d = dir("alias");
  velltest::writeFile(d + "/orig.tst", "design\n");
  setSearchPath({d});
  // The first name selects the file, the second is the name the design is kept under. No entry may
  // appear for the file's own name.
  VellDesign *design = server_->findDesign("orig", "copy");
  ASSERT_NE(design, nullptr);
  EXPECT_STREQ(design->name(), "copy");
  EXPECT_EQ(server_->loadedDesign("copy"), design);
  EXPECT_EQ(server_->loadedDesign("orig"), nullptr);
}

TEST_F(ServerTest, AFailedReadLeavesNoEntryAndIsTriedAgain) {
  std::string d = dir("fail");
  velltest::writeFile(d + "/bad.tst", "design\n");
  setSearchPath({d});
  format_.readSucceeds = false;
  EXPECT_EQ(server_->findDesign("bad"), nullptr);
  EXPECT_FALSE(server_->isLoaded("bad"));
  EXPECT_EQ(server_->findDesign("bad"), nullptr);
  // Two calls, two reads. Had the server remembered the failure, the count would have stayed at 1.
  EXPECT_EQ(format_.reads, 2);
  // Now the handler succeeds: the file is read once more.
  format_.readSucceeds = true;
  EXPECT_NE(server_->findDesign("bad"), nullptr);
  EXPECT_EQ(format_.reads, 3);
}

TEST_F(ServerTest, ReadingReportsMissingFilesAndHandlers) {
  std::string d = dir("odd");
  velltest::writeFile(d + "/n.zzz", "design\n");
  // A path built by hand skips the search and tests the reading step alone. Here the file exists
  // but has no handler; the second path has a handler but no file.
  VellFilePath noHandler{d + "/", "n", "zzz"};
  EXPECT_EQ(server_->readDesignFile(&noHandler), nullptr);
  EXPECT_TRUE(recorder_.saw("No handler for file extension 'zzz'"));
  EXPECT_FALSE(server_->isLoaded("n"));
  VellFilePath missing{d + "/", "gone", "tst"};
  EXPECT_EQ(server_->readDesignFile(&missing), nullptr);
  EXPECT_TRUE(recorder_.saw("Unable to open file: " + d + "/gone.tst"));
  EXPECT_FALSE(server_->isLoaded("gone"));
}

// A design that asks, while being read, for a design of its own name.
void askForItself(VellRepository *repository, const char *name) {
  // The outer request for this name is still being read. The nested one must give null, because a
  // second read would run this hook again and so on without end.
  EXPECT_EQ(repository->findDesign(name), nullptr);
}

TEST_F(ServerTest, ADesignAskingForItselfWhileReadIsRefused) {
  std::string d = dir("self");
  velltest::writeFile(d + "/loop.tst", "design\n");
  setSearchPath({d});
  format_.whileReading = askForItself;
  VellDesign *design = server_->findDesign("loop");
  EXPECT_TRUE(recorder_.saw("Design loop has itself as it's own schema."));
  EXPECT_EQ(recorder_.exits, std::vector<int>{1});  // error severity: the default exit level
  // Only the nested request is refused. The outer read goes on, and its design is kept under the
  // name.
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(server_->loadedDesign("loop"), design);
}

TEST_F(ServerTest, ADuplicateNameIsRefusedAndThePlaceholderReplaced) {
  VellDesign *first = design("twice", ".");
  VellDesign *second = design("other", ".");
  recorder_.lines.clear();
  second->setName("twice");
  EXPECT_TRUE(recorder_.saw("Design named 'twice' already exists"));
  EXPECT_EQ(server_->loadedDesign("twice"), first);
  EXPECT_EQ(server_->loadedDesign("other"), nullptr);  // its old entry went first
  std::vector<std::string> names = server_->loadedDesignNames();
  // The name is listed once although two designs claimed it. TearDown still frees the refused one
  // through made_.
  EXPECT_EQ(std::count(names.begin(), names.end(), "twice"), 1);
}

TEST_F(ServerTest, SavesThroughATemporaryFileAndClearsTheModifiedFlag) {
  std::string d = dir("save");
  VellDesign *saved = design("good", d);
  saved->setModified(true);
  // The old text is longer than the new one (13 bytes against 7), so a save that overwrote without
  // truncating would leave a visible tail.
  velltest::writeFile(d + "/good.tst", "old contents\n");
  EXPECT_TRUE(server_->save(saved, nullptr, nullptr));
  EXPECT_EQ(velltest::readFile(d + "/good.tst"), "design\n");
  // The temporary file has the design's base name and lies beside the target, which keeps the
  // final rename within one directory.
  EXPECT_FALSE(exists(d + "/good.%%%"));
  EXPECT_FALSE(saved->isModified());
  EXPECT_TRUE(recorder_.saw("Writing design \"good\"."));
  EXPECT_TRUE(recorder_.saw("  format - test_format"));
  EXPECT_TRUE(recorder_.saw("  file --- " + d + "/good.tst"));
  // A name and an extension given to the save are used instead.
  EXPECT_TRUE(server_->save(saved, "renamed", "vlx"));
  EXPECT_TRUE(exists(d + "/renamed.vlx"));
}

TEST_F(ServerTest, ADesignWithoutNameIsSavedAsUnnamedWithTheFormatsExtension) {
  std::string d = dir("unnamed");
  // Built without design(), which would give it a name. It has to be added to made_ by hand for
  // the same clean-up.
  VellDesign *anonymous = new VellDesign();
  made_.push_back(anonymous);
  anonymous->setDirectory(d.c_str());
  EXPECT_TRUE(server_->save(anonymous, nullptr, nullptr));
  EXPECT_TRUE(exists(d + "/unnamed.tst"));
}

// Each case makes the save fail its own way; none may touch the old file
// or leave the temporary file.
struct FailureCase {
  const char *name;
  // Called after the old file is written and before the save. It may change the format or prepare
  // the temporary path; as a plain function pointer it accepts only lambdas without captures.
  void (*arrange)(TestFormat &format, const std::string &temporary);
  // Start of the expected message; the test appends the target path.
  const char *message;
};

const FailureCase kFailures[] = {
    {"handler says no", [](TestFormat &f, const std::string &) { f.writeSucceeds = false; },
     "Unable to save file: "},
    {"device full at flush",
     [](TestFormat &, const std::string &temporary) {
       // The temporary name already exists as a link to /dev/full, where each write fails for lack
       // of space. The 7 bytes of "design\n" fit in the stream's buffer, so fputs succeeds and the
       // handler returns true; the error shows up when the stream is flushed or closed.
       ASSERT_EQ(symlink("/dev/full", temporary.c_str()), 0);
     },
     "Unable to save file: "},
};

TEST_F(ServerTest, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  for (const FailureCase &c : kFailures) {
    SCOPED_TRACE(c.name);
    // c refers into the array, so the subtraction gives its index: fail_0 with design f0, then
    // fail_1 with f1. The cases share neither files nor design names.
    std::string d = dir(std::string("fail_") + std::to_string(&c - kFailures));
    VellDesign *failing = design(("f" + std::to_string(&c - kFailures)).c_str(), d);
    std::string target = d + "/" + failing->name() + ".tst";
    std::string temporary = d + "/" + failing->name() + ".%%%";
    velltest::writeFile(target, "old contents\n");
    failing->setModified(true);
    // A new format for each case, so that a writeSucceeds set to false does not carry over to the
    // next one.
    TestFormat format;
    c.arrange(format, temporary);
    server_->setSaveFormat(&format);
    recorder_.lines.clear();
    EXPECT_FALSE(server_->save(failing, nullptr, nullptr));
    EXPECT_EQ(contents(target), "old contents\n");
    EXPECT_FALSE(exists(temporary));
    EXPECT_TRUE(failing->isModified());
    EXPECT_TRUE(recorder_.saw(c.message + target));
    // The local format ends with this iteration, so the server must not keep its address.
    server_->setSaveFormat(&format_);
  }
}

// Files may grow to `bytes` only; a longer write fails with EFBIG instead
// of killing the process.
void limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The child's exit status has one bit for each broken expectation: 1 the save claimed success, 2
// the target changed, 4 the temporary file stayed, 8 the modified flag was cleared, 16 the message
// is missing. A status of 6 therefore means a changed target and a leftover temporary file. The
// child leaves with _Exit, so it does not run the fixture's tear-down.
TEST_F(ServerTest, AWriteBeyondTheFileSizeLimitFailsTheSave) {
  std::string d = dir("limit");
  VellDesign *big = design("big", d);
  big->setModified(true);
  std::string target = d + "/big.tst";
  velltest::writeFile(target, "old contents\n");
  // 1 << 20 is 1048576 bytes against a limit of 4096, far more than a stream buffer usually holds,
  // so writes fail while the handler is still running and ignoring their results.
  format_.payload.assign(1 << 20, 'x');
  // The limit applies to the child alone; it reports what it found by its
  // exit status.
  EXPECT_EXIT(
      {
        limitFileSize(4096);
        bool saved = server_->save(big, nullptr, nullptr);
        int status = 0;
        if (saved) status |= 1;
        if (contents(target) != "old contents\n") status |= 2;
        if (exists(d + "/big.%%%")) status |= 4;
        if (!big->isModified()) status |= 8;
        if (!recorder_.saw("Unable to save file: " + target)) status |= 16;
        std::_Exit(status);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ServerTest, AFailedReplacementRemovesTheTemporaryFileAndKeepsTheTarget) {
  std::string d = dir("replace");
  VellDesign *blocked = design("blocked", d);
  blocked->setModified(true);
  // A directory that is not empty cannot be renamed over.
  std::string target = d + "/blocked.tst";
  mkdir(target.c_str(), 0755);
  velltest::writeFile(target + "/inside", "kept");
  // The handler succeeds here, so the failure comes at the last step, when a complete temporary
  // file cannot take the target's place.
  EXPECT_FALSE(server_->save(blocked, nullptr, nullptr));
  EXPECT_TRUE(recorder_.saw("Unable to save file: " + target));
  EXPECT_EQ(velltest::readFile(target + "/inside"), "kept");
  EXPECT_FALSE(exists(d + "/blocked.%%%"));
  EXPECT_TRUE(blocked->isModified());
}

TEST_F(ServerTest, AnUnopenableTemporaryFileStopsTheSave) {
  // Not made with dir(), so the directory is missing and the temporary file cannot be created.
  std::string d = velltest::tempDir() + "/no/such/dir";
  VellDesign *nowhere = design("nowhere", d);
  nowhere->setModified(true);
  EXPECT_FALSE(server_->save(nowhere, nullptr, nullptr));
  EXPECT_TRUE(recorder_.saw("Unable to open file: " + d + "/nowhere.%%%"));
  // Without an open file the handler must not be called.
  EXPECT_EQ(format_.writes, 0);
  EXPECT_TRUE(nowhere->isModified());
}

TEST_F(ServerTest, ALockedDesignIsNotSaved) {
  std::string d = dir("locked");
  VellDesign *locked = design("locked", d);
  // The directory exists and the format would succeed, so the lock is what stops this save.
  locked->setLocked(true);
  EXPECT_FALSE(server_->save(locked, nullptr, nullptr));
  EXPECT_TRUE(recorder_.saw("Design locked is locked (save aborted)!"));
  EXPECT_FALSE(exists(d + "/locked.tst"));
}

TEST_F(ServerTest, ModifiedSchemaDesignsAreSavedFirstAndOnceEachWhenTheyListEachOther) {
  std::string d = dir("schemas");
  VellDesign *data = design("data", d);
  VellDesign *schemaA = design("schema_a", d);
  VellDesign *schemaB = design("schema_b", d);
  data->addSchema(schemaA);
  schemaA->addSchema(schemaB);
  schemaB->addSchema(schemaA);  // a cycle
  schemaA->setModified(true);
  schemaB->setModified(true);
  recorder_.lines.clear();
  // data is not marked modified but is written because it was asked for. From there the schemas
  // lead to schema_a, schema_b and back to schema_a, which must not be saved again.
  EXPECT_TRUE(server_->save(data, nullptr, nullptr));
  EXPECT_TRUE(recorder_.saw("Saving schema 'schema_a'."));
  EXPECT_TRUE(recorder_.saw("Saving schema 'schema_b'."));
  EXPECT_TRUE(exists(d + "/schema_a.tst"));
  EXPECT_TRUE(exists(d + "/schema_b.tst"));
  EXPECT_FALSE(schemaA->isModified());
  EXPECT_FALSE(schemaB->isModified());
  // One write each for data, schema_a and schema_b. A fourth would mean that the cycle had led
  // back to a design already saved.
  EXPECT_EQ(format_.writes, 3);
}

TEST_F(ServerTest, SaveAllAndCloseAllLeaveTheBuiltinSchemaAlone) {
  std::string d = dir("all");
  VellDesign *one = design("one", d);
  VellDesign *locked = design("locked_one", d);
  locked->setLocked(true);
  one->setModified(true);
  server_->saveAll();
  EXPECT_TRUE(exists(d + "/one.tst"));
  EXPECT_FALSE(exists(d + "/locked_one.tst"));
  EXPECT_FALSE(recorder_.saw("Writing design \"lintel3_0\"."));
  // Must come before TearDown, which would otherwise delete the same designs a second time.
  made_.clear();  // closeAll deletes them
  server_->closeAll();
  EXPECT_FALSE(server_->isLoaded("one"));
  EXPECT_FALSE(server_->isLoaded("locked_one"));
  EXPECT_TRUE(server_->isLoaded("lintel3_0"));
}

TEST_F(ServerTest, PathDesignNamesListsTheDesignFilesOfTheFirstDirectoryThatHasThem) {
  std::string a = dir("names_a"), b = dir("names_b");
  velltest::writeFile(a + "/p.vell", "");
  velltest::writeFile(a + "/q.stp", "");
  velltest::writeFile(a + "/notes.txt", "");
  velltest::writeFile(b + "/p.exg", "");
  velltest::writeFile(b + "/r.P21", "");
  setSearchPath({a, b});
  // The caller owns the returned list and deletes it after each call. A null directory means the
  // whole search path; the second call names one directory.
  ListOfString *names = server_->pathDesignNames(nullptr, nullptr);
  // A multiset, because a set would hide a name that was listed twice. The order of the names is
  // not tested.
  std::multiset<std::string> found;
  for (int i = 0; i < int(names->size()); ++i) found.insert(names->get(i));
  // p.vell in a and p.exg in b give a single "p". notes.txt is left out because "txt" is not a
  // registered extension, while r.P21 counts through the upper-case key.
  EXPECT_EQ(found, (std::multiset<std::string>{"p", "q", "r"}));
  delete names;
  names = server_->pathDesignNames(b.c_str(), nullptr);
  found.clear();
  for (int i = 0; i < int(names->size()); ++i) found.insert(names->get(i));
  EXPECT_EQ(found, (std::multiset<std::string>{"p", "r"}));
  delete names;
  EXPECT_FALSE(server_->isInPath("notes"));
}

TEST_F(ServerTest, TheRepositoryBaseAsksToBeOverridden) {
  VellRepository repository;
  struct Case {
    void (*call)(VellRepository &);
    const char *text;
  } cases[] = {
      {[](VellRepository &r) { EXPECT_EQ(r.findDesign("x"), nullptr); }, "findDesign()"},
      {[](VellRepository &r) { EXPECT_FALSE(r.save(nullptr, nullptr, nullptr)); }, "save()"},
      {[](VellRepository &r) { EXPECT_FALSE(r.isInPath("x")); }, "isInPath()"},
      {[](VellRepository &r) { EXPECT_EQ(r.pathDesignNames(nullptr, nullptr), nullptr); },
       "pathDesignNames()"},
  };
  for (const Case &c : cases) {
    // Cleared each time, so that a message from an earlier call cannot satisfy this check.
    recorder_.lines.clear();
    c.call(repository);
    EXPECT_TRUE(
        recorder_.saw(std::string("VellRepository::") + c.text + ": Function must be overridden."));
  }
}

TEST_F(ServerTest, DesignsSaveThemselvesThroughTheServer) {
  std::string d = dir("self_save");
  VellDesign *own = design("own", d);
  own->setModified(true);
  // The call names neither server nor format. The file's "tst" extension shows that the server's
  // current save format was used.
  EXPECT_TRUE(own->save());
  EXPECT_TRUE(exists(d + "/own.tst"));
  EXPECT_FALSE(own->isModified());
}

}  // namespace

namespace {

TEST_F(ServerTest, TheFacadeStartsThisServerAndFindsItUnderEveryFormatName) {
  // SetUp has already activated the server, so starting the facade must settle on that same object
  // and not on another one.
  VELL.initialize();
  EXPECT_EQ(VELL.server(), server_);
  EXPECT_EQ(VELL.builtinSchema(), server_->builtinSchema());
  for (const char *name :
       {"vell", "vell_r3.0", "standard", "binary", "standard_3.0", "step", "unknown"}) {
    EXPECT_EQ(findRepository(name), server_) << name;
  }
  // A design found through the facade comes from the server.
  std::string d = dir("facade");
  velltest::writeFile(d + "/through.tst", "design\n");
  setSearchPath({d});
  VellDesign *design = VELL.findDesign("through");
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(server_->loadedDesign("through"), design);
}

}  // namespace

namespace {

// The design name a reference in a file gives, as the format writes it.
void renameReference(std::string &bytes, bool binary, const std::string &from,
                     const std::string &to) {
  // The binary form of a name: its length in four bytes, highest first, then its characters.
  // "evil" becomes 00 00 00 04 and the four letters; a length of 300 would be 00 00 01 2c. Length
  // and text must change together, or the reader would take the wrong number of bytes.
  auto counted = [](const std::string &name) {
    std::string text(4, '\0');
    for (int i = 0; i < 4; ++i) text[size_t(i)] = char((name.size() >> (8 * (3 - i))) & 0xff);
    return text + name;
  };
  // The text form is matched with its opening bracket, both quotes and the following space, so a
  // longer name such as "evil2" is left alone.
  const std::string old = binary ? counted(from) : "<\"" + from + "\" ";
  const std::string now = binary ? counted(to) : "<\"" + to + "\" ";
  // The search goes on behind the inserted text, so it ends even when the new name contains the
  // old pattern.
  for (size_t at = bytes.find(old); at != std::string::npos;
       at = bytes.find(old, at + now.size())) {
    bytes.replace(at, old.size(), now);
  }
}

// A reference to an object of another design names that design; a name is
// never a path, so a file that says otherwise cannot make the reader load a
// design from outside the search path.
TEST(DesignReferences, ANameHoldingAPathReadsNothing) {
  // The body is one macro argument. Braces do not protect commas from the preprocessor, so any
  // comma in it has to stand inside parentheses, as the list of formats does within the for
  // header.
  STEP_IN_FRESH_PROCESS({
    velltest::StepSchema s;
    velltest::Recorder recorder;
    VellErrorReporter *previous = VELL.errorReporter();
    VELL.setErrorReporter(&recorder);
    const std::string directory = std::getenv("VELL_DB");
    const std::string outside = velltest::tempDir() + "/elsewhere_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    for (const char *format : {"vell_r3.0", "standard_3.0"}) {
      SCOPED_TRACE(format);
      VellDesign *evil = s.newDesign("evil");
      VellObject *target = s.newPart(evil);
      // Puts evil.vell in a real directory off the search path, so a reader that took the name for
      // a path would find a readable file there.
      evil->setDirectory((outside + "/").c_str());
      ASSERT_TRUE(VELL.server()->save(evil, nullptr, "vell")) << recorder.all();
      VellDesign *victim = s.newDesign("victim");
      s.newPart(victim)->putObject(target, "next", 0);
      victim->setFormatName(format);
      ASSERT_TRUE(VELL.server()->save(victim, nullptr, "vell")) << recorder.all();
      // Both designs must leave memory before the file is read back; otherwise the reference could
      // be answered without any lookup on disk.
      delete victim;
      delete evil;
      std::string bytes = velltest::readFile(directory + "/victim.vell");
      // Selects the layout in which the name is replaced: counted bytes for "standard_3.0", quoted
      // text for the other format.
      const bool binary = std::strcmp(format, "standard_3.0") == 0;
      renameReference(bytes, binary, "evil", outside + "/evil");
      // Stops the test if the pattern matched nothing, so the checks below are known to run on a
      // changed file.
      ASSERT_NE(bytes.find(outside), std::string::npos);
      ASSERT_TRUE(velltest::writeFile(directory + "/victim.vell", bytes));

      victim = VELL.findDesign("victim");
      // The bad reference must not spoil the rest: victim itself still has to load.
      ASSERT_NE(victim, nullptr) << recorder.all();
      VellCursor cursor;
      cursor.traverse(victim);
      cursor.domain(s.part);
      // victim holds a single Part, so the first one the cursor gives is the one with the changed
      // reference.
      VellObject *part = cursor.next();
      ASSERT_NE(part, nullptr);
      EXPECT_EQ(part->getObject("next", 0), nullptr);
      // A null "next" alone does not show that nothing was read, so memory is also checked for the
      // design.
      EXPECT_EQ(VELL.findDesignInMemory("evil"), nullptr);
      EXPECT_TRUE(recorder.saw("Problems reading design '" + outside + "/evil'")) << recorder.all();
      delete victim;
      // Whatever a faulty lookup read must not meet the next format.
      if (VellDesign *read = VELL.findDesignInMemory("evil")) delete read;
    }
    VELL.setErrorReporter(previous);
  });
}

}  // namespace
