// The two arrays that can hold a graphic grid as rows of cell lists: made at
// full size with null elements, they compare and store raw pointers but
// resolve an unresolved element when it is read, unlike the diagram's
// runtime-only lists, which hand the stored pointer back as it is.
#include "diagram/DiagramLists.h"

#include <gtest/gtest.h>

#include "core/VellMarker.h"
#include "tests/core/VellValueTestSupport.h"

namespace {

TEST(DiagramLists, GridArraysStorePointersAndResolveWhatTheyRead) {
  ListOfGraphic first, second;
  ArrayOfListOfGraphic row(3);
  ASSERT_EQ(row.count(), 3u);
  EXPECT_EQ(row.get(0), nullptr);
  row.put(&first, 0).put(&second, -1).put(nullptr, 1);
  ASSERT_EQ(row.count(), 4u);
  EXPECT_EQ(row.get(0), &first);
  EXPECT_EQ(row.get(3), &second);
  EXPECT_EQ(row.find(&second), 3);
  row.removeAll(&first);
  EXPECT_EQ(row.count(), 3u);
  EXPECT_EQ(row.find(&first), -1);

  ArrayOfArrayOfListOfGraphic rows(1);
  rows.put(&row, 0);
  EXPECT_EQ(rows.get(0), &row);

  // An element that is not loaded yet: outside any design it cannot be, so
  // it reads as null with the warning, and the marker stays.
  vellMarkUnresolved(&row.elements()[1]);
  {
    velltest::MessageCapture messages;
    EXPECT_EQ(row.get(1), nullptr);
    EXPECT_EQ(messages.text(),
              "VELL: warning: External reference in a non-persistent object, ignored.\n");
  }
  EXPECT_TRUE(vellIsUnresolved(row.elements()[1]));

  ListOfRelation relations;
  relations.add(vellUnresolvedMarker<Relation>());
  EXPECT_EQ(relations.get(0), vellUnresolvedMarker<Relation>());
}

}  // namespace
