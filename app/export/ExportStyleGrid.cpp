/*
 * Shows one style as a check box in a grid cell and passes clicks on it to the export page.
 * BindItem finds the check box and hooks its click, UpdateItem fills in the name and checked
 * state, and UnbindItem unhooks it again. The page holds the choice, so a cell can be rebound
 * without losing it.
 */
#include "app/export/ExportStyleGrid.h"

#include "app/export/ExportMainPage.h"
#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"

namespace MyApp {

using namespace PubQuillon;

void CStyleExportGridItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  if (!presenter) return;
  // The handler comes off the old check box first, while m_check still points to it; once m_check
  // is cleared, RegisterElementHandlers returns without doing anything.
  RegisterElementHandlers(0);
  m_check = nullptr;
  CGridItemBase::BindItem(grid, index, presenter, selected);
  m_check = FindElementByName(presenter, "Chk_StyleName");
  if (auto* check = dynamic_cast<CheckBox*>(m_check.Get())) {
    check->SetVisible(1);
    check->SetIsChecked(0);
  }
  RegisterElementHandlers(1);
}

void CStyleExportGridItem::UpdateItem(Element*, int32_t, Element* presenter) {
  auto* check = dynamic_cast<CheckBox*>(m_check.Get());
  if (presenter != m_element.Get() || !check) return;
  check->SetContent(m_name.c_str());
  check->SetTips(m_name.c_str());
  if (auto* label = dynamic_cast<TextBlock*>(FindElementByName(presenter, "Txt_StyleName")))
    label->SetText(m_name.c_str());
  check->SetIsChecked(m_page && m_page->IsStyleChosen(m_name) ? 1 : 0);
}

void CStyleExportGridItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  RegisterElementHandlers(0);
  m_check = nullptr;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

void CStyleExportGridItem::Detach() {
  UnbindItem(nullptr, 0, nullptr);
  m_page = nullptr;
}

void CStyleExportGridItem::RegisterElementHandlers(int32_t on) {
  if (!m_element || !m_check) return;
  if (on)
    m_check->AddHandler(kEventClicked, this, &CStyleExportGridItem::OnCheckClicked);
  else
    m_check->RemoveHandler(kEventClicked, this, &CStyleExportGridItem::OnCheckClicked);
}

void CStyleExportGridItem::OnCheckClicked(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CStyleExportGridItem*>(listener);
  // Keeps the item alive until the handler ends, even if ToggleStyle leads to the grid dropping
  // it.
  Ref<Object> hold(self);
  auto* check = dynamic_cast<CheckBox*>(self->m_check.Get());
  if (self->m_page && check) self->m_page->ToggleStyle(check->GetIsChecked(), self->m_name);
}

}  // namespace MyApp
