#pragma once
// The first-run guide: a layer of the main window, loaded from its own markup, that shows up to five
// hints in turn; a click, Enter, Space, Right or Down steps on, Left or Up steps back, stepping past
// either end of the run hides it, and Escape ends it at any step. While it shows, the main window
// hands it every key, wherever the keyboard focus is.

#include <cstdint>

#include "app/window/UIComponentBase.h"

namespace MyApp {

inline constexpr int32_t kGuideStepCount = 5;

class CStartGuidMgr : public CUIPluginBase {
 public:
  CStartGuidMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* host);
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  void BindElements() override;
  void ShowSteps(int32_t first, int32_t last);
  void ShowStep(int32_t index);
  void HideAll();
  int32_t GetCurrentStep() const { return m_current; }
  int32_t GetFirstStep() const { return m_first; }
  int32_t GetLastStep() const { return m_last; }
  // Whether step `index`'s element shows.
  int32_t IsStepShown(int32_t index) const;
  // A key pressed while the guide shows; 1 when it was the guide's (every key is, while it is active).
  int32_t OnKey(uint32_t key);

 private:
  static void OnEvent(Object* listener, EventManager* sender, EventArgs* args);
  Ref<Element> m_steps[kGuideStepCount];
  int32_t m_first = 5, m_last = 5, m_current = 5;
};

}  // namespace MyApp
