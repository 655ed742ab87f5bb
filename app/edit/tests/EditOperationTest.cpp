/*
 * Checks that an edit operation keeps its own copies of its parameter blocks, and that the undo
 * history moves through operations by integer key. Each history test stamps its operations with a
 * number, adds them, steps back or forward and reads the number at the current position. Position
 * -1 means no operation is current, as before the first edit.
 */
#include <gtest/gtest.h>

#include "app/edit/EditOperation.h"

namespace {

using namespace MyApp;

// The marker travels in skinCleanIntensity, a field used here just to tell operations apart.
CAppAutoPtr<CEditOperation> Op(int32_t marker) {
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  tagStyleParam b = tagStyleParam::MakeDefault();
  b.skinCleanIntensity = marker;
  op->SetStyleParam(&b);
  return op;
}

// Gives -1 for a null operation or one without a style block, so markers in these tests start at
// 0.
int32_t Marker(CEditOperation* op) {
  return op && op->StyleParam() ? op->StyleParam()->skinCleanIntensity : -1;
}

TEST(EditOperation, SettersOwnCopiesAndNullClears) {
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  tagStyleParam b = tagStyleParam::MakeDefault();
  b.lipstickIntensity = 1;
  op->SetStyleParam(&b);
  b.lipstickIntensity = 2;
  op->SetStyleParam(&b);
  b.lipstickIntensity = 3;  // the operation holds its own copy
  ASSERT_NE(op->StyleParam(), nullptr);
  EXPECT_EQ(op->StyleParam()->lipstickIntensity, 2);
  op->SetStyleParam(nullptr);
  EXPECT_EQ(op->StyleParam(), nullptr);
  tagSpotParam spots{};
  spots.AddSpot(1, 2, 3);
  op->SetSpotParam(&spots);
  ASSERT_NE(op->SpotParam(), nullptr);
  EXPECT_EQ(*op->SpotParam(), spots);
}

TEST(EditHistory, NewHistoryAndOneStep) {
  CAppAutoPtr<CEditOPHistoryMgr> h(new CEditOPHistoryMgr());
  EXPECT_FALSE(h->CanUndo());
  EXPECT_FALSE(h->CanRedo());
  EXPECT_EQ(h->GetCurrentOperation(), nullptr);
  EXPECT_FALSE(h->HasEntries());
  EXPECT_EQ(h->AddOperation(nullptr), -1);
  EXPECT_EQ(h->StepBack(), -1);  // at -1 it stays

  EXPECT_EQ(h->AddOperation(Op(7).Get()), 0);
  // One entry is enough to undo, because stepping back from key 0 lands on -1.
  EXPECT_TRUE(h->CanUndo());
  EXPECT_EQ(h->StepForward(), 0);  // at the last key it stays
  EXPECT_EQ(h->StepBack(), -1);
  EXPECT_EQ(h->GetCurrentOperation(), nullptr);
  EXPECT_TRUE(h->CanRedo());
  EXPECT_EQ(h->StepForward(), 0);
  EXPECT_EQ(Marker(h->GetCurrentOperation()), 7);
}

TEST(EditHistory, NewStepDropsTheRedoTail) {
  CAppAutoPtr<CEditOPHistoryMgr> h(new CEditOPHistoryMgr());
  for (int32_t i = 0; i < 3; ++i) h->AddOperation(Op(i).Get());
  h->StepBack();
  h->StepBack();
  // Two steps back from key 2 leave key 0 current, so the new step takes key 1 and the old keys 1
  // and 2 go.
  EXPECT_EQ(h->AddOperation(Op(9).Get()), 1);
  EXPECT_FALSE(h->CanRedo());
  EXPECT_EQ(h->EntryCount(), 2u);
  EXPECT_EQ(h->EndIndex(), 2);
  EXPECT_EQ(Marker(h->GetCurrentOperation()), 9);
  h->StepBack();
  EXPECT_EQ(Marker(h->GetCurrentOperation()), 0);
}

TEST(EditHistory, KeepsTheNewest1000AndUndoStopsAtTheOldestKept) {
  CAppAutoPtr<CEditOPHistoryMgr> h(new CEditOPHistoryMgr());
  for (int32_t i = 0; i < 1001; ++i) h->AddOperation(Op(i).Get());
  EXPECT_EQ(h->EntryCount(), static_cast<size_t>(kMaxHistoryEntries));
  // Keys are not renumbered when the oldest entry goes: 1001 adds use keys 0 to 1000, and dropping
  // key 0 leaves 1 to 1000. Undo therefore takes 999 steps and ends on key 1, not -1.
  EXPECT_EQ(h->EndIndex(), 1001);
  EXPECT_EQ(h->CurrentIndex(), 1000);
  int32_t steps = 0;
  while (h->CanUndo()) {
    h->StepBack();
    ++steps;
  }
  EXPECT_EQ(steps, 999);
  EXPECT_EQ(h->CurrentIndex(), 1);
  EXPECT_EQ(Marker(h->GetCurrentOperation()), 1);
}

TEST(EditHistory, ResetThenAddLeavesOneEntryAtKeyZero) {
  CAppAutoPtr<CEditOPHistoryMgr> h(new CEditOPHistoryMgr());
  for (int32_t i = 0; i < 4; ++i) h->AddOperation(Op(i).Get());
  EXPECT_EQ(h->ResetIndex(), -1);
  EXPECT_FALSE(h->HasEntries());
  // Numbering restarts at 0 after the reset instead of going on at 4.
  EXPECT_EQ(h->AddOperation(Op(5).Get()), 0);
  EXPECT_EQ(h->EntryCount(), 1u);
  EXPECT_EQ(Marker(h->GetCurrentOperation()), 5);
  h->Clear();
  EXPECT_EQ(h->EndIndex(), 0);
  EXPECT_EQ(h->CurrentIndex(), -1);
}

}  // namespace
