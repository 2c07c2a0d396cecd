// pagewright declares no collection of its own: it registers exactly the
// members of the library it contains.
#include "tests/support/CollectionFamily.h"

namespace {

TEST(CollectionFamily, PagewrightRegistersTheLibrarysMembers) {
  velltest::expectFamily(velltest::FamilyProgram::kLibraryOnly);
}

}  // namespace
