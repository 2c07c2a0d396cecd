#include "core/VellDictionaries.h"

void registerLibraryDictionaries(VellTypeRegistry &registry) {
  // The library table registers VellDictionary in its place; a table that
  // does not yet name it must not leave the six without their base.
  if (!vellDictionaryType.rawType()) registerDictionaryType(registry);
  registerDictionary<DictionaryOfVellObject>(registry, "DictionaryOfVellObject");
  registerDictionary<DictionaryOfVellDesign>(registry, "DictionaryOfVellDesign");
  registerDictionary<DictionaryOfInteger>(registry, "DictionaryOfInteger");
  registerDictionary<DictionaryOfFloat>(registry, "DictionaryOfFloat");
  registerDictionary<DictionaryOfBoolean>(registry, "DictionaryOfBoolean");
  registerDictionary<DictionaryOfString>(registry, "DictionaryOfString");
}

namespace {
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellDictionaryFamily, registerLibraryDictionaries);
}  // namespace
