#pragma once
// The start page shown while no photo is open: the open-photos and open-folder buttons, the drop area,
// and the grid of sample photos, each of which opens that sample with one click.

#include <cstdint>
#include <string>

#include "app/window/TemplateGridCtrl.h"
#include "app/window/UIComponentBase.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class CMediaInfo;
class CAppEventParam;

// Observer source id of the start page.
inline constexpr int32_t kObserverStartPage = 11;

class CSampleBinItem : public CGridItemBase {
 public:
  CSampleBinItem(std::wstring path, CMediaInfo* photo, CMyTemplateGridCtrl* grid, CMainWndMgr* manager);
  void BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) override;
  void UpdateItem(Element* grid, int32_t index, Element* presenter) override;
  void UnbindItem(Element* grid, int32_t index, Element* presenter) override;
  void Detach() override;
  void Select(int32_t selected, int32_t index, int32_t byUser) override;
  void Clicked(EventManager* sender, EventArgs* args, int32_t index) override;
  const std::wstring& GetPath() const { return m_path; }

 private:
  void RegisterHandlers(int32_t on);
  void ShowFrame(int32_t rollover, int32_t normal, int32_t pushed);
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);

  Ref<Element> m_image, m_rollover, m_normal, m_pushed;
  CMyTemplateGridCtrl* m_grid;  // uncounted; null after Detach
  CMainWndMgr* m_manager;       // uncounted
  std::wstring m_path;
  CAppAutoPtr<CMediaInfo> m_photo;
  int32_t m_loaded = 0;
  int32_t m_index = -1;
};

class CSampleTemplateGrid : public CMyTemplateGridCtrl {
 public:
  CSampleTemplateGrid(PubQuillon::TemplateGrid* grid, CMainWndMgr* manager);
  int32_t AttachItemCustomizer() override;
  void OnTemplateSelectEnd(EventArgs* args) override;
};

class CStartPage : public CUIComponentBase {
 public:
  CStartPage(IAPPFramework* framework, CMainWndMgr* manager, Element* root);
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  void BindElements() override;
  CSampleTemplateGrid* GetSampleGrid() const { return m_grid.Get(); }
  // Rebuilds the sample items (a thumbnail was loaded while the page shows).
  int32_t OnSampleSetChange(int32_t code, CAppEventParam* param);

 private:
  void FillSamples();
  static int32_t SampleChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                                  CAppEventParam* param, int32_t setKind, int32_t* stop);
  static void OnButton(Object* listener, EventManager* sender, EventArgs* args);
  Ref<CSampleTemplateGrid> m_grid;
  bool m_observing = false;
};

}  // namespace MyApp
