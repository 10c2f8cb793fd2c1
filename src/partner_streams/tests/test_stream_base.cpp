#include <gtest/gtest.h>

#include "core/sources/CStreamBase.h"

TEST(StreamBase, OpenersShareTheObjectUntilTheLastClose) {
  CStreamBase source;
  EXPECT_EQ(source.GetUseCount(), 0);
  source.AddUse();  // first opener
  source.AddUse();  // second opener of the same source
  EXPECT_TRUE(source.ReleaseUse()) << "one close leaves the object open for the other";
  EXPECT_FALSE(source.ReleaseUse()) << "the second close ends it";
  EXPECT_EQ(source.GetUseCount(), 0);

  source.AddUse();
  source.AddUse();
  source.ResetUseCount();  // forced close of every source of a kind
  EXPECT_EQ(source.GetUseCount(), 0);
}
