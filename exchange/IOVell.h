// IOVell is the working text format "vell_r3.0": the library's readable
// design file.  A file holds the OID blocks it uses (local number and key),
// the design object's own attributes, and every object of the design as a
// nested record, written in full at its first reference and referred to as
// "<block-index>" afterwards.  It is also the server's print format.
//
// The reader accepts comments, "<#n>" instance numbers, forward references
// and references to other designs, skips attributes a domain does not know
// (with a message) and gives up on a file whose structure is broken: hard
// errors go through VELL.error and, when the process goes on, the read
// answers null.  Bad input never makes it crash, hang or allocate without
// bound: tokens have no length limit, nesting has one.
//
// It derives from IOStandard, the binary format.  One instance for the whole
// process (instance()).  Single-threaded; a read started while another read
// is in progress (a schema design read to resolve a name) leaves the outer
// read intact.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/IOStandard.h"

class VellAttribute;
class VellDomain;
class VellDesign;
class VellObject;
class VellRepository;

class IOVell : public IOStandard {
 public:
  // Objects nested deeper than this are written as a reference and come out
  // later as top-level records, so that no write recurses without bound and
  // every file written reads back.
  static constexpr int kMaxWriteNesting = 250;
  // Parentheses nested deeper than this are not accepted by the reader.
  static constexpr int kMaxReadNesting = 1000;

  // The process's handler (made on first use, never deleted).
  static IOVell *instance();
  IOVell();
  const char *format() override { return "vell_r3.0"; }

  // The whole design; true when every byte was written.  A design whose
  // blocks cannot be numbered, a traversal already running, a writer error
  // or a failed write answer false.
  bool write(FILE *file, VellDesign *design) override;
  // The design of `name` read from `file` (its first line already read), or
  // null when the file had to be given up.  The objects made before the
  // failure stay in a design that is not answered.
  VellDesign *read(FILE *file, VellRepository *repository, const char *name) override;
  // One object and everything it reaches not written yet, then "\n\n".
  void writeObject(FILE *file, VellObject *object) override;

  // The nesting depth of the write in progress (0 between writes).
  int depth() const { return depth_; }

  // ---- Kind entries (read: the current token is the value) ----
  void readLogical(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeLogical(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readInt(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeInt(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readFloat(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeFloat(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readDouble(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeDouble(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readString(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeString(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readOid(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeOid(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void readObjectValue(IOFileContext &, void *, VellAttribute *, VellObject *, int);
  void writeObjectValue(IOFileContext &, void *, VellAttribute *, VellObject *, int);

  struct Reader;

 private:
  void put(IOFileContext &context, const char *text, size_t length);
  void put(IOFileContext &context, const std::string &text) {
    put(context, text.data(), text.size());
  }
  void putIndented(IOFileContext &context, const char *name);
  void writeHandle(IOFileContext &context, uint32_t handle, const char *designName);
  void writeValueObject(IOFileContext &context, VellObject *object, VellAttribute *attribute);
  void writeRecord(IOFileContext &context, VellObject *object);
  void writeBody(IOFileContext &context, VellObject *object, VellDomain *domain);
  // Steps common to write and writeObject: traversal taken by the caller;
  // clears stale marks, numbers the blocks.
  void startPass(VellDesign *design);

  void readDesignFile(IOFileContext &context, const char *name);
  void readRecord(IOFileContext &context, void *place, VellAttribute *attribute, VellObject *owner,
                  int index);
  void readAttributes(IOFileContext &context, VellObject *object, VellDomain *domain);
  void readSelectBody(IOFileContext &context, VellObject *object, VellDomain *domain);
  void readAggregateBody(IOFileContext &context, VellObject *object);
  [[noreturn]] void fail(IOFileContext &context, const char *format, ...)
      __attribute__((format(printf, 3, 4)));

  int depth_ = 0;
  // The design being written and whether its design section is written.
  VellDesign *writing_ = nullptr;
  bool inDesignSection_ = false;
  Reader *reader_ = nullptr;
};

// The text form of a string value: quoted, with the format's escapes.  An
// octal escape directly followed by a digit gets all three digits, so that
// it reads back as the same bytes.
std::string vellTextQuote(const char *text);
