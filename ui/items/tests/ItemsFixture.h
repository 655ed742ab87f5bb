#pragma once
// What the item-view tests share: an item source of a given count, a customiser that counts and logs
// its calls and colours each item's element by its index, and the grid screen's markup.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ui/display/ImageDsp.h"
#include "ui/items/DataContainer.h"
#include "ui/items/MultiTemplateGridData.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Element.h"

namespace uiwin {

using namespace PubQuillon;

// Items are plain numbers: the array only tells how many there are.
class CountArray : public QulArray {
 public:
  explicit CountArray(int32_t n) : count(n) {}
  HRESULT QueryInterface(plat::REFIID, void**) override { return plat::E_NOINTERFACE; }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  int32_t GetCount() override { return count; }
  MyApp::IUnknown* GetAt(int32_t) override { return nullptr; }
  int32_t count;
  int32_t refs = 1;
};

// The colour of item i: a walk around the hue circle, 37 steps apart, so neighbours differ.
inline uint32_t ItemColour(int32_t i) {
  const int32_t h = (i * 37) % 360;
  const int32_t x = (h % 60) * 255 / 60;
  int32_t r = 0, g = 0, b = 0;
  switch (h / 60) {
    case 0:
      r = 255, g = x;
      break;
    case 1:
      r = 255 - x, g = 255;
      break;
    case 2:
      g = 255, b = x;
      break;
    case 3:
      g = 255 - x, b = 255;
      break;
    case 4:
      r = x, b = 255;
      break;
    default:
      r = 255, b = 255 - x;
      break;
  }
  return 0xFF000000u | (static_cast<uint32_t>(r * 3 / 4 + 32) << 16) |
         (static_cast<uint32_t>(g * 3 / 4 + 32) << 8) | static_cast<uint32_t>(b * 3 / 4 + 32);
}

// A drag image of w x h pixels of one colour (0xAARRGGBB), one reference for the caller.
inline ImagePri* SolidDragImage(int32_t w, int32_t h, uint32_t argb) {
  const int32_t stride = PackedStride(w, 32);
  auto block = std::make_unique<uint8_t[]>(sizeof(PackedBitmapHeader) + static_cast<size_t>(stride) * h);
  PackedBitmapHeader header{40, w, h, 1, 32, 0, static_cast<uint32_t>(stride * h), 0, 0, 0, 0};
  std::memcpy(block.get(), &header, sizeof header);
  for (int32_t i = 0; i < w * h; ++i) std::memcpy(block.get() + sizeof header + i * 4, &argb, 4);
  auto* image = new ImagePri();
  image->SetBitmap(std::move(block));
  image->SetImageSize(w, h);
  return image;
}

// Groups of counted items for the grouped grid: group g holds counts[g] plain items.
class GroupArray : public QulArrayArray {
 public:
  explicit GroupArray(std::vector<int32_t> n = {}) : counts(std::move(n)) {}
  HRESULT QueryInterface(plat::REFIID, void**) override { return plat::E_NOINTERFACE; }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  int32_t GetCount() override { return static_cast<int32_t>(counts.size()); }
  QulArray* GetAt(int32_t g) override {
    if (g < 0 || g >= GetCount()) return nullptr;
    auto* a = new CountArray(counts[static_cast<size_t>(g)]);
    groups.emplace_back(a);
    return a;  // the fixture keeps it; the caller's release only counts down
  }
  std::vector<int32_t> counts;
  std::vector<std::unique_ptr<CountArray>> groups;
  int32_t refs = 1;
};

class CountingCustomizer : public IDCDataItemUICustomize {
 public:
  explicit CountingCustomizer(bool answers = true) : answers_(answers) {}
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!answers_ || !out || iid != IID_IDCDataItemUICustomize) return plat::E_NOINTERFACE;
    *out = static_cast<IDCDataItemUICustomize*>(this);
    AddRef();
    return plat::S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  void UpdateItem(DataContainer*, int32_t index, Element* e) override {
    ++updates;
    if (log) calls.push_back("U" + std::to_string(index));
    if (e) e->SetBkColor(ItemColour(index));
  }
  void BindItem(DataContainer*, int32_t index, Element*) override {
    ++binds;
    if (log) calls.push_back("B" + std::to_string(index));
  }
  void UnbindItem(DataContainer*, int32_t index, Element*) override {
    ++unbinds;
    if (log) calls.push_back("X" + std::to_string(index));
  }
  int32_t binds = 0, unbinds = 0, updates = 0;
  int32_t refs = 1;
  bool log = false;
  std::vector<std::string> calls;

 private:
  bool answers_;
};

// A customiser that also answers the item drag: the drag id (0: no drag) and, when asked to, a list of
// one object per selected item.
class DraggingCustomizer : public CountingCustomizer, public IDCDataItemDragDrop {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (out && iid == IID_IDCDataItemDragDrop && answersDrag) {
      *out = static_cast<IDCDataItemDragDrop*>(this);
      AddRef();
      return plat::S_OK;
    }
    return CountingCustomizer::QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return CountingCustomizer::AddRef(); }
  uint32_t Release() override { return CountingCustomizer::Release(); }
  int32_t QueryItemDrag(TemplateGrid* grid, int32_t index, Element*, DDQulArray** list) override {
    ++dragQueries;
    lastDragIndex = index;
    if (giveList) {
      auto* made = new DDQulArray;
      for (int32_t i = 0; i < grid->GetSelectedCount(); ++i) {
        auto* item = new Object;
        made->Add(item);
        item->Release();
      }
      *list = made;
    }
    return dragId;
  }
  bool answersDrag = false, giveList = true;
  int32_t dragId = 1;
  int32_t dragQueries = 0, lastDragIndex = -1;
};

inline std::string RefText(MTGItemRef r) {
  return std::to_string(MTGRefGroup(r)) + "." + std::to_string(MTGRefItem(r));
}

// Answers only the interfaces it is told to; counts the calls by kind (0 item, 1 title, 2 group) and,
// when logging, logs them as "BI0.3", "UT2", "XG1" (Bind, Update, unbind X; Item, Title, Group). Item
// elements are coloured by their reference, titles a fixed grey.
class PartCustomizer : public IMTGDataItemUICustomize,
                       public IMTGDataItemTitleCustomize,
                       public IMTGDataItemGroupCustomize {
 public:
  PartCustomizer(bool items, bool titles, bool groups) : items_(items), titles_(titles), groups_(groups) {}
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (items_ && iid == IID_IMTGDataItemUICustomize) {
      *out = static_cast<IMTGDataItemUICustomize*>(this);
    } else if (titles_ && iid == IID_IMTGDataItemTitleCustomize) {
      *out = static_cast<IMTGDataItemTitleCustomize*>(this);
    } else if (groups_ && iid == IID_IMTGDataItemGroupCustomize) {
      *out = static_cast<IMTGDataItemGroupCustomize*>(this);
    } else {
      return plat::E_NOINTERFACE;
    }
    ++refs;
    return plat::S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  int32_t UpdateItem(MultiTemplateGridData*, MTGItemRef r, Element* e) override {
    if (e) e->SetBkColor(ItemColour(MTGRefGroup(r) * 100 + MTGRefItem(r)));
    return Log(0, 'U', "I" + RefText(r));
  }
  int32_t BindItem(MultiTemplateGridData*, MTGItemRef r, Element*) override {
    return Log(0, 'B', "I" + RefText(r));
  }
  int32_t UnbindItem(MultiTemplateGridData*, MTGItemRef r, Element*) override {
    return Log(0, 'X', "I" + RefText(r));
  }
  int32_t UpdateTitle(MultiTemplateGridData*, int32_t g, Element* e) override {
    if (e) e->SetBkColor(0xFF506070);
    return Log(1, 'U', "T" + std::to_string(g));
  }
  int32_t BindTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(1, 'B', "T" + std::to_string(g));
  }
  int32_t UnbindTitle(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(1, 'X', "T" + std::to_string(g));
  }
  int32_t UpdateGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(2, 'U', "G" + std::to_string(g));
  }
  int32_t BindGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(2, 'B', "G" + std::to_string(g));
  }
  int32_t UnbindGroup(MultiTemplateGridData*, int32_t g, Element*) override {
    return Log(2, 'X', "G" + std::to_string(g));
  }
  int32_t Log(int kind, char what, const std::string& s) {
    if (what == 'B') ++binds[kind];
    if (what == 'X') ++unbinds[kind];
    if (logging) log += (log.empty() ? std::string() : std::string(" ")) + what + s;
    return 1;
  }
  void Reset() {
    log.clear();
    for (int k = 0; k < 3; ++k) binds[k] = unbinds[k] = 0;
  }
  std::string log;
  bool logging = true;
  int32_t binds[3] = {0, 0, 0}, unbinds[3] = {0, 0, 0};
  int32_t refs = 1;

 private:
  bool items_, titles_, groups_;
};

}  // namespace uiwin
