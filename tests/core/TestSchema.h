// A stand-in for the design server and the built-in schema design, shared by
// the tests that build schemas at run time: the designs by name in entry
// order, objects by OID through a walk of a design's extents, and a
// "lintel3_0" design that makes the library's own domains on demand.  Also
// a reporter that keeps the lines it would print and the exits asked for.
// Header-only: every test file that includes it shares the one server.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/VellDesign.h"
#include "core/VellDesignSection.h"
#include "core/VellDomain.h"
#include "core/VellErrorReporter.h"
#include "core/VellExtent.h"
#include "core/VellObject.h"

namespace velltest {

class TestServer {
 public:
  // The designs entered, in entry order.
  static std::vector<VellDesign *> &designs() {
    static std::vector<VellDesign *> list;
    return list;
  }
  // The built-in schema design while the server runs, else null.
  static VellDesign *builtin() { return builtinSlot(); }

  static void enterDesign(VellDesign *design) {
    std::vector<VellDesign *> &list = designs();
    if (std::find(list.begin(), list.end(), design) == list.end()) list.push_back(design);
  }
  static void leaveDesign(VellDesign *design) {
    std::vector<VellDesign *> &list = designs();
    list.erase(std::remove(list.begin(), list.end(), design), list.end());
  }
  static VellDesign *findDesign(const char *name) {
    for (VellDesign *d : designs()) {
      if (d->name() && name && std::strcmp(d->name(), name) == 0) return d;
    }
    return nullptr;
  }
  static std::vector<VellDesign *> designsInMemory() { return designs(); }
  static VellObject *findObjectByOid(VellDesign *design, uint32_t oid) {
    for (VellDesignSection *s = design->firstSection(); s; s = s->next()) {
      for (VellExtent *e = s->firstExtent(); e; e = e->nextInSection()) {
        for (VellObject *o = e->firstObject(); o; o = o->nextInExtent()) {
          if (o->oid() == oid) return o;
        }
      }
    }
    return nullptr;
  }

  // The design hooks of this server; tests add to them what they need.
  static VellDesignHooks hooks() {
    VellDesignHooks hooks;
    hooks.enterDesign = enterDesign;
    hooks.leaveDesign = leaveDesign;
    hooks.findDesign = findDesign;
    hooks.designsInMemory = designsInMemory;
    hooks.findObjectByOid = findObjectByOid;
    hooks.builtinSchema = builtin;
    return hooks;
  }

  // Installs `hooks` and makes the built-in schema design.
  static void start(const VellDesignHooks &withHooks = hooks()) {
    VellDesign::setHooks(withHooks);
    builtinSlot() = new VellDesign();
    builtinSlot()->setName("lintel3_0");
  }
  // Deletes the built-in schema design (delete the designs built on it
  // first: extents name its domains), drops the hooks and forgets every
  // design still listed, so that no later test meets a freed one.
  static void stop() {
    VellDesign *doomed = builtinSlot();
    builtinSlot() = nullptr;
    delete doomed;
    VellDesign::setHooks(VellDesignHooks());
    designs().clear();
  }

  // The library's domain of a compiled type, made on demand.
  static VellDomain *library(const char *name) {
    return builtin() ? builtin()->findDomain(name) : nullptr;
  }

 private:
  static VellDesign *&builtinSlot() {
    static VellDesign *design = nullptr;
    return design;
  }
};

// Keeps the lines that would be printed (prefix, label and text) and the
// exits asked for, instead of printing and ending the process.
class Recorder : public VellErrorReporter {
 public:
  void writeMessage(const std::string &head, const VellErrorEntry *entry, va_list args) override {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, entry->format, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, entry->format, args);
    lines.push_back(head + text);
  }
  void exit(int status) override { exits.push_back(status); }
  // Whether some line contains `text`.
  bool saw(const std::string &text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.find(text) != std::string::npos; });
  }
  // Every line kept, each ended by a newline: for failure output.
  std::string all() const {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
  }
  std::vector<std::string> lines;
  std::vector<int> exits;
};

}  // namespace velltest
