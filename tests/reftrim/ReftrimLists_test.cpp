// reftrim registers the library's members of the collection families and
// its own two lists, whose domains go with their elements into the diagram
// schema that the program generates.
#include "reftrim/ReftrimLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/VellAttribute.h"
#include "core/VellDesign.h"
#include "core/VellDomain.h"
#include "core/VellInterface.h"
#include "tests/support/CollectionFamily.h"

namespace {

TEST(CollectionFamily, ReftrimRegistersTheLibrarysMembersAndItsTwoLists) {
  velltest::expectFamily(velltest::FamilyProgram::kReftrim);
}

TEST(ReftrimLists, TheirDomainsAreInTheGeneratedDiagramSchema) {
  VELL.quiet(true);
  VELL.initialize();
  VellDesign *schema = VELL.findDesign("expressg");
  ASSERT_NE(schema, nullptr);
  const struct {
    VellTypePtr *list;
    const char *name;
    const char *element;
  } cases[] = {{&ListOfWorkspace::classHandle, "ListOfWorkspace", "Workspace"},
               {&ListOfPageRefBox::classHandle, "ListOfPageRefBox", "PageRefBox"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto *domain = dynamic_cast<VellDomain *>(schema->findObject(c.name));
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(resolveTypePtr(c.list)->domain(), domain);
    VellAttribute *element = domain->findAttribute(c.element);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->domain(), nullptr);
    EXPECT_STREQ(element->domain()->name(), c.element);
  }
}

}  // namespace
