#pragma once
// The save-as-style dialog: the name of a new custom style, checked and written through the
// edit-resource loader.

#include <cstdint>
#include <string>

#include "ui/core/Object.h"

namespace MyApp {

class CStyleResource;
class CCustomPanel;

class CSaveStyleDlg : public PubQuillon::Object {
 public:
  explicit CSaveStyleDlg(CCustomPanel* panel) : m_panel(panel) {}
  CCustomPanel* GetPanel() const { return m_panel; }

 private:
  CCustomPanel* m_panel;  // uncounted: the panel owns the dialog
};

}  // namespace MyApp
