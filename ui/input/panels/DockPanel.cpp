#include "ui/input/panels/DockPanel.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/input/panels/PanelLayout.h"

namespace PubQuillon {
namespace {

const int32_t kFill = 1;
const PropertyTableRow kDockRows[] = {
    {"LastChildFill", kPropDockLastChildFill, kKindBool, &kFill, 0},
};

bool IsVerticalDock(uint32_t dock) {
  return dock == kDockTop || dock == kDockBottom;
}

}  // namespace

const PropertyTableRow* GetDockPanelPropertyRows(size_t* count) {
  *count = sizeof(kDockRows) / sizeof(kDockRows[0]);
  return kDockRows;
}

DockPanel::DockPanel() {
  SetHitTestVisible(0);
}

Object* DockPanel::Clone() {
  return CloneAs(this);
}

int32_t DockPanel::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring text;
  if (loader->GetAttribute(text, L"LastChildFill") &&
      !ApplyMarkupExtensionTextW(loader, kPropDockLastChildFill, text.c_str()))
    SetLastChildFill(ParseBoolW(text.c_str()));
  return 1;
}

PropertyId DockPanel::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "LastChildFill") == 0) return kPropDockLastChildFill;
  return Element::GetPropertyId(name);
}

int32_t DockPanel::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (!name || !text || !out) return 0;
  if (std::strcmp(name, "LastChildFill") == 0) {
    *out = QulValue::FromText(kKindBool, text);
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

void DockPanel::OnPropertyChanged(PropertyId id) {
  if (id == kPropDockLastChildFill) {
    InvalidateLayout(kLayoutChildren, false);
    return;
  }
  Element::OnPropertyChanged(id);
}

int32_t DockPanel::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return (mask & (kChildDesiredWidth | kChildDesiredHeight | kChildDock)) ? 1 : 0;
}

Element* DockPanel::FindFillChild() const {
  if (!GetLastChildFill()) return nullptr;
  for (int32_t i = GetChildCount() - 1; i >= 0; --i)
    if (GetChildAt(i)->IsVisible()) return GetChildAt(i);
  return nullptr;
}

DPOINT DockPanel::MeasureOverride(const DPOINT& available) {
  DPOINT remaining = available;
  Element* fill = FindFillChild();
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    const double offerW = child->IsWidthUnset() ? remaining.x : child->GetWidthWithMargin();
    const double offerH = child->IsHeightUnset() ? remaining.y : child->GetHeightWithMargin();
    int32_t toContentX = 0, toContentY = 0;
    if (child != fill) {
      // The child's desired size from its previous measure: it measures itself after this pass, and a
      // change of its desired size re-measures the panel.
      if (IsVerticalDock(child->GetDockPanelDock())) {
        remaining.y = std::max(remaining.y - child->GetDesiredHeightWithMargin(), 0.0);
        toContentY = child->IsHeightUnset();
      } else {
        remaining.x = std::max(remaining.x - child->GetDesiredWidthWithMargin(), 0.0);
        toContentX = child->IsWidthUnset();
      }
    }
    child->SetSizeToContentX(toContentX);
    child->SetSizeToContentY(toContentY);
    child->Measure(offerW, offerH);
  }
  DPOINT desired{0, 0};
  for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
    const Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    const double w = child->GetDesiredWidthWithMargin(), h = child->GetDesiredHeightWithMargin();
    if (IsVerticalDock(child->GetDockPanelDock())) {
      desired.x = std::max(desired.x, w);
      desired.y += h;
    } else {
      desired.x += w;
      desired.y = std::max(desired.y, h);
    }
  }
  return desired;
}

void DockPanel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect r;
  GetActualRect(&r);
  Element* fill = FindFillChild();
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    DRect s = r;
    if (child != fill) {
      switch (child->GetDockPanelDock()) {
        case kDockTop:
          s.bottom = child->IsHeightUnset() ? s.top + child->GetDesiredHeightWithMargin()
                                            : std::min(s.top + child->GetHeightWithMargin(), r.bottom);
          r.top = std::min(s.bottom, r.bottom);
          break;
        case kDockBottom:
          if (child->IsHeightUnset()) {
            s.top = s.bottom - child->GetDesiredHeightWithMargin();
          } else if (r.bottom - r.top >= child->GetHeightWithMargin()) {
            s.top = s.bottom - child->GetHeightWithMargin();
          }  // else the slot keeps the whole remaining height
          r.bottom = std::max(r.top, s.top);
          break;
        case kDockRight:
          if (child->IsWidthUnset()) {
            s.left = s.right - child->GetDesiredWidthWithMargin();
          } else if (r.right - r.left >= child->GetWidthWithMargin()) {
            s.left = s.right - child->GetWidthWithMargin();
          }
          r.right = std::max(r.left, s.left);
          break;
        default:  // Left, and any value outside 0-3
          s.right = child->IsWidthUnset() ? s.left + child->GetDesiredWidthWithMargin()
                                          : std::min(s.left + child->GetWidthWithMargin(), r.right);
          r.left = std::min(s.right, r.right);
          break;
      }
    }
    child->Arrange(s.left, s.top, s.right, s.bottom);
  }
}

}  // namespace PubQuillon
