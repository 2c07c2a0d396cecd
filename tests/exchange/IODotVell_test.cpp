// The first-line dispatch of the library's own design files, and design
// files written and read back through the server in the binary format.
#include "exchange/IODotVell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellObject.h"
#include "exchange/IOHandlers.h"
#include "exchange/IOStandard.h"
#include "exchange/VellServer.h"
#include "tests/exchange/ExchangeTestSupport.h"
#include "tests/exchange/SearchPathGuard.h"
#include "tests/support/TestEnv.h"

namespace {

using velltest::Recorder;

// A format that keeps what it was handed: the rest of the file.
class KeepingFormat : public IORoot {
 public:
  const char *format() override { return "keeping_1.0"; }
  // Takes the file from wherever the dispatch left it up to its end, so `rest` shows exactly which
  // bytes follow the first line. A refused read still counts in `reads` and replaces `rest`, but
  // returns before a design is made, leaving `made` as it was.
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override {
    rest.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) rest += char(c);
    seenRepository = repository;
    seenName = name ? name : "";
    ++reads;
    if (!succeeds) return nullptr;
    made = new VellDesign();
    return made;
  }
  std::string rest;
  std::string seenName;
  VellRepository *seenRepository = nullptr;
  // The design handed out last. A later successful read overwrites the pointer, so a test that
  // reads twice deletes the earlier design itself; TearDown deletes the one left here.
  VellDesign *made = nullptr;
  bool succeeds = true;
  int reads = 0;
};

class FirstLine : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = VELL.errorReporter();
    VELL.setErrorReporter(&recorder_);
    VellServer::prototype()->activate();
    // The handler is a member of the fixture and lives no longer than the test, so SetUp binds the
    // tag anew to the current one.
    IORoot::registerFormatTag(&format_, "keeping_1.0");
    // A design's format name must name a repository, as the facade's
    // start-up registers them for the library's own formats.
    for (const char *name : {"keeping_1.0", "standard_3.0"}) {
      // Registered repositories outlast a test, so the lookup keeps the second and later SetUp
      // calls from registering the same name again.
      if (!findRepository(name)) registerRepository(name, VellServer::current());
    }
  }
  void TearDown() override {
    delete format_.made;
    VELL.setErrorReporter(saved_);
  }
  VellDesign *readText(const std::string &bytes) {
    // The cast drops const because fmemopen takes a plain pointer; the stream is opened for
    // reading, so the string is not written to.
    FILE *file = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    VellDesign *design =
        IODotVell::instance()->readContents(VellServer::current(), file, "first_line");
    std::fclose(file);
    return design;
  }

  Recorder recorder_;
  VellErrorReporter *saved_ = nullptr;
  KeepingFormat format_;
};

TEST_F(FirstLine, TheTagIsTheTextBetweenTheFirstTwoQuotes) {
  const struct {
    const char *line;
    const char *tag;
  } cases[] = {
      {"Format = \"standard_3.0\"", "standard_3.0"},
      {"Format = \"a\" \"b\"", "a"},
      {"x\"open to the end", "open to the end"},
      {"no quote at all", ""},
      {"\"\"", ""},
      {"", ""},
  };
  // Text after the second quote is ignored, an unclosed quote runs to the end of the line, and a
  // line without quotes gives the same empty tag as an empty pair.
  for (const auto &c : cases) {
    EXPECT_EQ(IODotVell::formatTag(c.line), c.tag) << c.line;
  }
}

TEST_F(FirstLine, TheRestOfTheFileGoesToTheTagsHandler) {
  VellDesign *design = readText("Format = \"keeping_1.0\"\nline two\n\x01\x02");
  ASSERT_NE(design, nullptr);
  EXPECT_EQ(design, format_.made);
  // The dispatch takes the newline with the first line and passes the bytes 1 and 2 on unchanged,
  // as a binary format needs.
  EXPECT_EQ(format_.rest, "line two\n\x01\x02");
  EXPECT_EQ(format_.seenName, "first_line");
  EXPECT_EQ(format_.seenRepository, VellServer::current());
  // KeepingFormat sets no format name on the design it makes, so this one was recorded after the
  // tag was matched.
  ASSERT_NE(design->formatName(), nullptr);
  EXPECT_STREQ(design->formatName(), "keeping_1.0");
  // A failed read records nothing and answers null.
  format_.succeeds = false;
  // The handler was found and then failed, which is a different case from an unknown format: the
  // answer is null in both, but the message belongs to the latter.
  EXPECT_EQ(readText("Format = \"keeping_1.0\"\n"), nullptr);
  EXPECT_FALSE(recorder_.saw("Problems reading format"));
}

TEST_F(FirstLine, LinesOfMoreThan254CharactersOrUnknownTagsAreNotRead) {
  // The padding keeps the tag itself valid: only the length counts.
  const std::string fits = "Format = \"keeping_1.0\"" + std::string(254 - 22, ' ');
  // The tag part, from the F to the closing quote, is 22 characters long, so 232 spaces bring the
  // line to exactly 254. The newline is not counted.
  ASSERT_EQ(fits.size(), 254u);
  EXPECT_NE(readText(fits + "\nrest"), nullptr);
  EXPECT_EQ(format_.rest, "rest");
  // TearDown deletes whatever `made` points to, and no later read in this test succeeds. Without
  // the null below, the same design would be deleted twice.
  delete format_.made;
  format_.made = nullptr;
  const std::string refused[] = {
      fits + " \nrest",
      "Format = \"no_such_format\"\n",
      "no tag here\n",
      "",
  };
  for (const std::string &bytes : refused) {
    SCOPED_TRACE(bytes.substr(0, 40));
    // Emptied for each case, so that the message found below comes from this line and not from the
    // one before it.
    recorder_.lines.clear();
    int reads = format_.reads;
    EXPECT_EQ(readText(bytes), nullptr);
    // An unchanged count shows that the 255-character line was refused before its handler was
    // called, although its tag is a registered one.
    EXPECT_EQ(format_.reads, reads);
    EXPECT_TRUE(recorder_.saw("error: Problems reading format"));
  }
}

TEST_F(FirstLine, AnUnknownFormatEndsTheProcessAtTheDefaultExitLevel) {
  // The recorder keeps messages instead of ending the process, so the reporter saved by SetUp has
  // to be back in place for the exit to happen.
  VELL.setErrorReporter(saved_);
  EXPECT_EXIT(
      {
        setVellMessageStream(stderr);
        readText("Format = \"unheard_of\"\n");
      },
      ::testing::ExitedWithCode(1), "error: Problems reading format");
  VELL.setErrorReporter(&recorder_);
}

// ---- Through the server ----

class DesignFiles : public FirstLine {
 protected:
  void SetUp() override {
    // Goes first because it activates the server that the following lines ask for.
    FirstLine::SetUp();
    server_ = VellServer::current();
    previousFormat_ = server_->saveFormat();
    directory_ = velltest::tempDir() + "/designs";
    mkdir(directory_.c_str(), 0755);
    // Made before the next line changes the search path and released in TearDown, so its life
    // spans the change.
    path_.reset(new velltest::SearchPathGuard(server_));
    server_->setSearchPath((directory_ + ":").c_str());
    // The schema and its domain are static: the first test builds them and later ones share them,
    // so a second schema called dottest is not made.
    if (!schema_) {
      VellDesign *builtin = server_->builtinSchema();
      schema_ = new VellDesign();
      schema_->setName("dottest");
      thing_ = new (schema_->dflt_section()) VellDomain("Thing");
      thing_->addSupertype(builtin->findDomain("VellStructure"));
      thing_->addAttribute("n", builtin->findDomain("int"));
      thing_->addAttribute("s", builtin->findDomain("STR"));
      // The attribute's type is the domain itself, which lets one object point to another of its
      // kind. Attributes are added before the domain is activated.
      thing_->addAttribute("next", thing_);
      thing_->activate();
    }
  }
  void TearDown() override {
    server_->setSaveFormat(previousFormat_);
    path_.reset();
    FirstLine::TearDown();
  }

  static VellDesign *schema_;
  static VellDomain *thing_;
  VellServer *server_ = nullptr;
  IORoot *previousFormat_ = nullptr;
  std::unique_ptr<velltest::SearchPathGuard> path_;
  std::string directory_;
};
VellDesign *DesignFiles::schema_ = nullptr;
VellDomain *DesignFiles::thing_ = nullptr;

TEST_F(DesignFiles, ABinaryDesignFileIsSavedAndReadBackThroughTheServer) {
  server_->setSaveFormat(IOStandard::instance());
  // The design is named by its full path, yet below it is asked for as "saved", without directory
  // or extension. The search path set in SetUp is what leads back to the file.
  VellDesign *design = new VellDesign((directory_ + "/saved.vell").c_str(), schema_);
  VellObject *a = thing_->createObject(design, 0);
  VellObject *b = thing_->createObject(design, 0);
  a->putInteger(12, "n", 0);
  a->putString("first", "s", 0);
  a->putObject(b, "next", 0);
  b->putString("second", "s", 0);
  // The root is the test's way back to the first object after reading; the second is then reached
  // through "next".
  design->setRoot(a);
  ASSERT_TRUE(server_->save(design, nullptr, nullptr));
  std::string bytes = velltest::readFile(directory_ + "/saved.vell");
  // Searching backwards from position 0 can match at the start alone, so this asks whether the
  // file begins with the text line and the binary bytes after it.
  EXPECT_EQ(bytes.rfind("Format = \"standard_3.0\"\n\x01\x04\x07", 0), 0u);
  // With the design gone from memory, findDesign has to read the file; the check below makes sure
  // of it before the lookup.
  delete design;
  ASSERT_FALSE(server_->isLoaded("saved"));

  VellDesign *read = server_->findDesign("saved");
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->formatName(), nullptr);
  EXPECT_STREQ(read->formatName(), "standard_3.0");
  VellObject *a2 = read->root();
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->getInteger("n", 0), 12);
  EXPECT_STREQ(a2->getString("s", 0), "first");
  VellObject *b2 = a2->getObject("next", 0);
  ASSERT_NE(b2, nullptr);
  EXPECT_STREQ(b2->getString("s", 0), "second");
  // Saved again it is the same file, byte for byte.
  std::string again = directory_ + "/again.vell";
  // Written to a second file by the handler directly, so the first stays as saved. The file is
  // closed before it is read back, since buffered bytes may not have reached it until then.
  FILE *file = std::fopen(again.c_str(), "wb");
  ASSERT_TRUE(IOStandard::instance()->write(file, read));
  std::fclose(file);
  std::string rewritten = velltest::readFile(again);
  EXPECT_EQ(rewritten, bytes);
  delete read;
}

}  // namespace
