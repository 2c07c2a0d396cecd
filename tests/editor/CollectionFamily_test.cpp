// lumenar registers the library's members of the collection families and
// its own two lists of windows and widgets.
// GoogleTest and the library come before the X headers: Xlib's None macro
// would break them.
// clang-format off
#include "tests/support/CollectionFamily.h"
#include "editor/XawGUI.h"
// clang-format on

#include <type_traits>

namespace {

static_assert(std::is_same_v<decltype(std::declval<ListOfWidget &>().get(0)), Widget>);
static_assert(std::is_same_v<decltype(std::declval<ListOfXawWindow &>().get(0)), XawWindow *>);

TEST(CollectionFamily, LumenarRegistersTheLibrarysMembersAndItsOwnLists) {
  velltest::expectFamily(velltest::FamilyProgram::kLumenar);
}

}  // namespace
