#pragma once
// The export main page's list of extra styles: every style the program knows (custom ones first, then
// the presets, each group in the loader's order) as a check box in a template grid. Each checked style
// adds one more result per photo that can be retouched; the page keeps the checked names in the order
// they were checked and hands them to the export manager whenever they change.

#include <string>

#include "app/window/TemplateGridCtrl.h"

namespace MyApp {

class CExportMainPage;

class CStyleExportGridItem : public CGridItemBase {
 public:
  CStyleExportGridItem(std::wstring name, CExportMainPage* page) : m_name(std::move(name)), m_page(page) {}
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  const std::wstring& GetName() const { return m_name; }

 private:
  void RegisterElementHandlers(int32_t on);
  static void OnCheckClicked(Object* listener, EventManager* sender, EventArgs* args);

  Ref<Element> m_check;  // "Chk_StyleName" of the bound presenter
  std::wstring m_name;
  CExportMainPage* m_page;  // uncounted: the page detaches its grid before it goes
};

class CStyleExportGrid : public CMyTemplateGridCtrl {
 public:
  using CMyTemplateGridCtrl::CMyTemplateGridCtrl;
};

}  // namespace MyApp
