#pragma once
// What the list tests share: a customiser that labels each realised cell with its line and column,
// shades the lines (selected lines blue), counts its calls and can log them, and the column titles of
// the list screen.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "ui/controls/TextBlock.h"
#include "ui/input/list/ListCtrl.h"

namespace uiwin {

using namespace PubQuillon;

class LabelCustomizer : public IDCDataItemUICustomize {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!out || iid != IID_IDCDataItemUICustomize) return plat::E_NOINTERFACE;
    *out = static_cast<IDCDataItemUICustomize*>(this);
    AddRef();
    return plat::S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  void UpdateItem(Element* control, int32_t index, Element* e) override {
    ++updates;
    if (log) calls.push_back("U" + std::to_string(index));
    auto* list = dynamic_cast<ListCtrl*>(control);
    if (!list || !e || list->GetColumnCount() <= 0) return;
    const int32_t line = index / list->GetColumnCount(), column = index % list->GetColumnCount();
    const bool selected = list->IsItemSelected(index) != 0;
    e->SetBkColor(selected ? 0xFF3D6FB6u : (line % 2 ? 0xFF2C323Bu : 0xFF232830u));
    Element* found = nullptr;
    if (e->FindName("text", &found) && found) {
      if (auto* text = dynamic_cast<TextBlock*>(found))
        text->SetText(plat::Utf8ToWide(std::to_string(line) + "." + std::to_string(column)).c_str());
      found->Release();
    }
  }
  void BindItem(Element*, int32_t index, Element*) override {
    ++binds;
    if (log) calls.push_back("B" + std::to_string(index));
  }
  void UnbindItem(Element*, int32_t index, Element*) override {
    ++unbinds;
    if (log) calls.push_back("X" + std::to_string(index));
  }
  int32_t binds = 0, unbinds = 0, updates = 0;
  int32_t refs = 1;
  bool log = false;
  std::vector<std::string> calls;
};

// The list screen's column titles, written into the header items' "title" text blocks.
inline void TitleColumns(ListCtrl* list) {
  static const char* const kTitles[] = {"Name",   "Size",   "Date", "Kind", "Width",
                                        "Height", "Camera", "Lens", "ISO",  "Rating"};
  for (int32_t k = 0; k < list->GetColumnCount() && k < 10; ++k) {
    Ref<Element> item = Adopt(list->GetHeaderElement(2 * k));
    Element* found = nullptr;
    if (!item || !item->FindName("title", &found) || !found) continue;
    if (auto* text = dynamic_cast<TextBlock*>(found)) text->SetText(plat::Utf8ToWide(kTitles[k]).c_str());
    found->Release();
  }
}

}  // namespace uiwin
