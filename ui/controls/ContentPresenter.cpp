/*
 * Lays out a container whose visible children share one rectangle, and uses that container to
 * build tool tip content in code. Measure and arrange work on the direct children and skip hidden
 * ones. BuildToolTipContent nests two presenters and a text block under the tip, while
 * FindContentPresenter searches an existing tree for one.
 */
#include "ui/controls/ContentPresenter.h"

#include "ui/controls/TextBlock.h"
#include "ui/window/ControlLook.h"
#include "ui/window/ToolTips.h"

namespace PubQuillon {

Object* ContentPresenter::Clone() {
  auto* copy = new ContentPresenter;
  copy->CopyFrom(this);
  return copy;
}

DPOINT ContentPresenter::MeasureOverride(const DPOINT& available) {
  DPOINT desired{0, 0};
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    child->SetSizeToContentX(child->IsWidthUnset());
    child->SetSizeToContentY(child->IsHeightUnset());
    child->Measure(available.x, available.y);
    // Assigned, not added up or compared: with visible children wanting 80 by 20 and then 50 by
    // 30, the result is 50 by 30.
    desired = {child->GetDesiredWidthWithMargin(), child->GetDesiredHeightWithMargin()};
  }
  return desired;
}

void ContentPresenter::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect own;
  GetActualRect(&own);
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (child->IsVisible()) child->Arrange(own.left, own.top, own.right, own.bottom);
  }
}

int32_t ContentPresenter::IsAffectedByChildChange(Element*, uint32_t mask) {
  // The mask is compared as a number, so a bit above kChildDesiredHeight counts as well as that
  // bit itself; smaller masks give 0.
  return mask >= kChildDesiredHeight ? 3 : 0;
}

Element* FindContentPresenter(Element* element) {
  if (!element) return nullptr;
  for (int32_t i = 0; i < element->GetChildCount(); ++i) {
    Element* child = element->GetChildAt(i);
    if (child->GetTypeId() == kTypeContentPresenter) return child;
    if (Element* below = FindContentPresenter(child)) return below;
  }
  return nullptr;
}

Element* BuildToolTipContent(ToolTips* tip, int32_t hotkeyPrefix) {
  if (!tip) return nullptr;
  // The line round the tip, the panel ground inside it, and the text on the ground.
  Ref<ContentPresenter> frame = Adopt(new ContentPresenter);
  // The pieces go into the tree from the outside in; if a later step fails, those already inserted
  // stay under the tip.
  if (!frame || !tip->InsertChild(-1, frame.Get())) return nullptr;
  frame->SetTemplatedParent(tip);
  frame->SetBkColor(kLookLine);
  Ref<ContentPresenter> ground = Adopt(new ContentPresenter);
  if (!ground || !frame->InsertChild(-1, ground.Get())) return nullptr;
  ground->SetTemplatedParent(tip);
  ground->SetBkColor(kLookPanel);
  // This margin uncovers a strip of the frame's colour on four sides, which is the visible border.
  ground->SetMargin({kToolTipBorder, kToolTipBorder, kToolTipBorder, kToolTipBorder});
  Ref<TextBlock> text = Adopt(new TextBlock);
  if (!text || !ground->InsertChild(-1, text.Get())) return nullptr;
  text->SetTemplatedParent(tip);
  BindTextToTemplatedParent(text.Get());
  text->SetFontFamily(kLookFontFamily);
  text->SetFontSize(kLookFontSize);
  text->SetForeground(kLookText);
  text->SetMargin({kToolTipPaddingX, kToolTipPaddingY, kToolTipPaddingX, kToolTipPaddingY});
  text->SetHotkeyPrefix(hotkeyPrefix);
  return text.Get();
}

}  // namespace PubQuillon
