/*
 * Enters the exchange-format handlers in the registries of IORoot and gives the type registry a
 * description step for each handler class. The tags are what IODotVell looks up from a file's
 * first line, while the format names form a separate table, so a key has to be entered in both to
 * be found in both. The names are entered from two sides, by registerFormatHandlerNames and by
 * describing a handler's type; either may come first or run again, because entering a key twice
 * just replaces its handler.
 */
#include "exchange/IOHandlers.h"

#include "core/VellType.h"

VellTypePtr ioRootType;
VellTypePtr ioVellType;
VellTypePtr ioStandardType;
VellTypePtr ioStepType;
VellTypePtr ioDotVellType;

namespace {

void registerRootNames() {
  IORoot::registerFormatTag(IORoot::baseInstance(), "unknown");
  IORoot::registerFormatName(IORoot::baseInstance(), "unknown");
}
void registerVellNames() {
  IORoot::registerFormatTag(IOVell::instance(), "vell_r3.0");
  IORoot::registerFormatName(IOVell::instance(), "vell_r3.0");
  // A second format name for the same handler; no tag is entered here for the short form.
  IORoot::registerFormatName(IOVell::instance(), "vell");
}
void registerStepNames() {
  IORoot::registerFormatTag(IOSTEP::instance(), "step");
  IORoot::registerFormatName(IOSTEP::instance(), "step");
}
void registerStandardNames() {
  IORoot::registerFormatTag(IOStandard::instance(), "standard_3.0");
  IORoot::registerFormatName(IOStandard::instance(), "standard_3.0");
  IORoot::registerFormatName(IOStandard::instance(), "standard");
  IORoot::registerFormatName(IOStandard::instance(), "binary");
}

// The names step is a template argument, so each instance is a plain function that fits the
// registry's callback. The names go in before the type is resolved.
template <void (*names)()>
VellType *describeHandler(VellTypePtr *handle) {
  names();
  return resolveTypePtr(handle);
}
VellType *describePlain(VellTypePtr *handle) { return resolveTypePtr(handle); }

}  // namespace

void registerFormatHandlerNames() {
  registerRootNames();
  registerVellNames();
  registerStepNames();
  registerStandardNames();
}

// Part of the exchange family's ordered table (see VellServer.cpp).
void registerFormatHandlerTypes(VellTypeRegistry &registry) {
  registry.registerPrimitiveType(&ioRootType, "IORoot", sizeof(IORoot),
                                 describeHandler<registerRootNames>, nullptr);
  registry.registerPrimitiveType(&ioVellType, "IOVell", sizeof(IOVell),
                                 describeHandler<registerVellNames>, nullptr);
  registry.registerPrimitiveType(&ioStepType, "IOSTEP", sizeof(IOSTEP),
                                 describeHandler<registerStepNames>, nullptr);
  registry.registerPrimitiveType(&ioStandardType, "IOStandard", sizeof(IOStandard),
                                 describeHandler<registerStandardNames>, nullptr);
  // IODotVell enters no tag: it is the one that dispatches by tag, and its readContents refuses
  // itself as a target.
  registry.registerPrimitiveType(&ioDotVellType, "IODotVell", sizeof(IODotVell), describePlain,
                                 nullptr);
}
