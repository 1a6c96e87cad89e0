#include "ui/TPrompter.h"

#include <gtest/gtest.h>

TEST(Prompter, RecordingPrompterTakesOverAndGivesBack) {
  TPrompter* outside = &TPrompter::Current();
  {
    TRecordingPrompter outer;
    EXPECT_EQ(&TPrompter::Current(), &outer);
    {
      TRecordingPrompter inner;
      inner.answers = {TPromptAnswer::Yes};
      EXPECT_TRUE(TPrompter::Question(nullptr, "Save?", "a.sor"));
      EXPECT_TRUE(outer.requests.empty());
      ASSERT_EQ(inner.requests.size(), 1u);
      EXPECT_EQ(inner.requests[0].icon, TPromptIcon::Question);
      EXPECT_EQ(inner.requests[0].buttons, TPromptButtons::YesNo);
      EXPECT_EQ(inner.requests[0].caption, "a.sor");
    }
    EXPECT_EQ(&TPrompter::Current(), &outer);
  }
  EXPECT_EQ(&TPrompter::Current(), outside);
}

TEST(Prompter, ShorthandsAskWithTheirIconAndButtons) {
  TRecordingPrompter prompter;
  prompter.answers = {TPromptAnswer::Cancel};
  EXPECT_EQ(TPrompter::QuestionCancel(nullptr, "q", "c"), TPromptAnswer::Cancel);
  TPrompter::Error(nullptr, "Error reading file.", "/tmp/x.sor");
  EXPECT_FALSE(TPrompter::Question(nullptr, "q2", "c"));  // queue empty: the fallback, No
  ASSERT_EQ(prompter.requests.size(), 3u);
  EXPECT_EQ(prompter.requests[0].buttons, TPromptButtons::YesNoCancel);
  EXPECT_EQ(prompter.requests[1].icon, TPromptIcon::Error);
  EXPECT_EQ(prompter.requests[1].buttons, TPromptButtons::Ok);
  EXPECT_EQ(prompter.requests[1].text, "Error reading file.");
}
