// Shared by the registry, value-type and bit-string tests: catches the
// library's message lines, and builds a fresh registry holding the built-in
// value types under handles of its own.
#pragma once

#include <cstdio>
#include <string>

#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "core/VellValueTypes.h"

namespace velltest {

// While alive, library messages go to a temporary file instead of the
// message stream; warnings are shown and, when `keepGoing`, errors do not end
// the process.
class MessageCapture {
 public:
  explicit MessageCapture(bool keepGoing = false) : file_(std::tmpfile()) {
    VellErrorReporter *reporter = VELL.errorReporter();
    reportLevel_ = reporter->reportLevel();
    exitLevel_ = reporter->exitLevel();
    reporter->setReportLevel(1);
    if (keepGoing) reporter->setExitLevel(5);
    setVellMessageStream(file_);
  }
  ~MessageCapture() {
    setVellMessageStream(nullptr);
    VellErrorReporter *reporter = VELL.errorReporter();
    reporter->setReportLevel(reportLevel_);
    reporter->setExitLevel(exitLevel_);
    if (file_) std::fclose(file_);
  }
  MessageCapture(const MessageCapture &) = delete;
  MessageCapture &operator=(const MessageCapture &) = delete;

  // Everything printed so far.
  std::string text() const {
    std::string out;
    if (!file_) return out;
    std::fflush(file_);
    long end = std::ftell(file_);
    std::rewind(file_);
    out.resize(static_cast<size_t>(end));
    size_t got = std::fread(out.data(), 1, out.size(), file_);
    out.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  FILE *file_;
  int reportLevel_ = 1;
  int exitLevel_ = 3;
};

// While alive, the value layer's seams are empty (as before the object layer
// installs them); the previous ones come back afterwards.
class ValueHookScope {
 public:
  ValueHookScope()
      : mark_(vellMarkModifiedHook()), copy_(vellCopyIntoDesignHook()), oid_(vellOidTextHooks()) {
    setVellMarkModifiedHook(nullptr);
    setVellCopyIntoDesignHook(nullptr);
    setVellOidTextHooks(VellOidTextHooks{});
  }
  ~ValueHookScope() {
    setVellMarkModifiedHook(mark_);
    setVellCopyIntoDesignHook(copy_);
    setVellOidTextHooks(oid_);
  }
  ValueHookScope(const ValueHookScope &) = delete;
  ValueHookScope &operator=(const ValueHookScope &) = delete;

 private:
  VellMarkModifiedHook mark_;
  VellCopyIntoDesignHook copy_;
  VellOidTextHooks oid_;
};

// A registry of its own with the sixteen built-in types registered under
// `handles`; it describes itself on first use, so more types may register
// first.
struct ValueRegistry {
  VellTypePtr handles[kVellValueTypeCount];
  VellTypeRegistry registry;

  ValueRegistry() {
    VellTypePtr *pointers[kVellValueTypeCount];
    for (int i = 0; i < kVellValueTypeCount; ++i) pointers[i] = &handles[i];
    registerValueTypes(registry, pointers);
  }
  VellTypePtr *handle(int index) { return &handles[index]; }
  VellType *type(int index) { return registry.resolve(&handles[index]); }
};

}  // namespace velltest
