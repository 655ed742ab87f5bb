// The template grid's event arguments: what a handler that touches nothing reads back, the list
// arguments outside their range, and the drop arguments built for leaving.
#include <gtest/gtest.h>

#include "ui/items/TemplateGridEventArgs.h"
#include "ui/window/ElementIds.h"

namespace {

using namespace PubQuillon;

TEST(TemplateGridEventArgs, UntouchedMouseOverAnswerIsNoEffect) {
  auto a =
      Make<TemplateGridQueryMouseOverEventArgs>(kEventTemplateQueryMouseOver, nullptr, DPOINT{3, 4}, -1, 7);
  EXPECT_EQ(a->GetEffectType(), kMouseOverNoEffect);
  EXPECT_EQ(a->GetItemIndex(), -1);
  EXPECT_EQ(a->GetDelay(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(a->GetInsets()[i], 0.2);
  EXPECT_EQ(a->GetPosition().x, 3);
  EXPECT_EQ(a->GetTime(), 7);
}

TEST(TemplateGridEventArgs, ItemListOutsideItsRangeIsMinusOne) {
  const std::vector<int32_t> items{4, 9, 12};
  auto a = Make<ItemsEventArgs>(kEventTemplateFlickDropped, nullptr, items);
  const struct { int32_t position, expected; } cases[] = {{-1, -1}, {0, 4}, {2, 12}, {3, -1}, {1000, -1}};
  for (const auto& c : cases) EXPECT_EQ(a->GetAt(c.position), c.expected) << c.position;
  auto flick =
      Make<TemplateGridFlickDropEventArgs>(kEventTemplateFlickDropped, nullptr, items, 270.0, DPOINT{10, 20});
  EXPECT_EQ(flick->GetCount(), 3);
  EXPECT_EQ(flick->GetAngle(), 270.0);
  EXPECT_EQ(flick->GetPosition().y, 20);
}

TEST(TemplateGridEventArgs, LeavingDropHasKindNoneIndexMinusOneAndOneDragPointer) {
  auto drag = Make<DragDropEventArgs>(kEventDragDrop, nullptr, DPOINT{1, 2}, -1, 0);
  drag->SetPhase(kDragPhaseLeave);
  auto leave = Make<TemplateGridDropEventArgs>(kEventTemplateQueryDrop, nullptr, kGridDropNone);
  leave->SetDragArgs(drag.Get());
  EXPECT_EQ(leave->GetKind(), kGridDropNone);
  EXPECT_EQ(leave->GetItemIndex(), -1);
  EXPECT_EQ((leave->GetDragArgs() != nullptr) + (leave->GetSystemDragArgs() != nullptr), 1);
  // A handler may turn a drop into the gap into a move of the grid's own items.
  leave->SetKind(kGridDropInsertOwn);
  EXPECT_EQ(leave->GetKind(), kGridDropInsertOwn);

  // The drag arguments start with their five drag fields cleared.
  EXPECT_EQ(drag->GetDragId(), 0);
  EXPECT_EQ(drag->GetSession(), nullptr);
  EXPECT_EQ(drag->GetRelatedElement(), nullptr);
  EXPECT_EQ(drag->GetItems(), nullptr);
}

TEST(TemplateGridEventArgs, SizeAndCountChanges) {
  auto size = Make<TemplateSizechangedEventArgs>(kEventTemplateSizeChanged, nullptr, kTemplateHeightChanged,
                                                 120.0, 80.0);
  EXPECT_EQ(size->GetWhich(), kTemplateHeightChanged);
  EXPECT_EQ(size->GetTemplateWidth(), 120.0);
  EXPECT_EQ(size->GetTemplateHeight(), 80.0);
  auto rows = Make<LongValueChangedEventArgs>(kEventTemplateRowCountChanged, nullptr, 3, 5);
  EXPECT_EQ(rows->GetOldValue(), 3);
  EXPECT_EQ(rows->GetNewValue(), 5);
  auto visible = Make<VisibleTemplateChangedEventArgs>(kEventVisibleTemplateChanged, nullptr, 10, 29);
  EXPECT_EQ(visible->GetFirst(), 10);
  EXPECT_EQ(visible->GetLast(), 29);
  auto item = Make<TemplateItemEventArgs>(kEventTemplateClicked, nullptr, nullptr, 42);
  EXPECT_EQ(item->GetItemData(), nullptr);
  EXPECT_EQ(item->GetItemIndex(), 42);
}

}  // namespace
