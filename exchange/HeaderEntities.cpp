#include "exchange/HeaderEntities.h"

#include "core/VellDesignSection.h"
#include "header_section_schema/header_section_schema.h"

VellObject *newHeaderFileDescription(VellDesignSection *section) {
  // The list goes where the header object goes: a design's header lists
  // are objects of that design.
  auto *description = new (section) ListOfString(0u);
  return new (section) file_description(description, "1");
}

VellObject *newHeaderFileName(VellDesignSection *section, const char *name, const char *timeStamp) {
  auto *author = new (section) ListOfString(0u);
  auto *organization = new (section) ListOfString(0u);
  return new (section) file_name(name, timeStamp, author, organization, "KORVANT v7", "", "");
}
