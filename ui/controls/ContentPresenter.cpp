#include "ui/controls/ContentPresenter.h"

#include "ui/controls/TextBlock.h"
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
  Ref<ContentPresenter> presenter = Adopt(new ContentPresenter);
  if (!presenter || !tip->InsertChild(-1, presenter.Get())) return nullptr;
  presenter->SetTemplatedParent(tip);
  Ref<TextBlock> text = Adopt(new TextBlock);
  if (!text || !presenter->InsertChild(-1, text.Get())) return nullptr;
  text->SetTemplatedParent(tip);
  BindTextToTemplatedParent(text.Get());
  text->SetFontFamily(L"Tahoma");
  text->SetFontSize(20);
  text->SetBkColor(0xFFFFFFD0u);
  text->SetHotkeyPrefix(hotkeyPrefix);
  return text.Get();
}

}  // namespace PubQuillon
