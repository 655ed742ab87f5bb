#pragma once
// What the tree tests share: the photo library of the tree screen (the root, 9 albums of 10 sessions of
// 10 photos: 1,000 nodes), and the application side of the screen: a customiser that fills a row when
// it is made (label, body plate lit for a selected node, "+" or "-" on the expander) and a listener that
// repaints a row whose node changes state.

#include <map>
#include <string>

#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"
#include "ui/input/tree/TreeCtrl.h"

namespace uiwin {

using namespace PubQuillon;

inline constexpr uint32_t kTreeSelectedPlate = 0xFF3D6FB6;
inline constexpr uint32_t kTreeFocusedPlate = 0xFF3A4250;

class TreeRows : public ITreeItemUICustomize {
 public:
  HRESULT QueryInterface(plat::REFIID iid, void** out) override {
    if (!out || iid != IID_ITreeItemUICustomize) return plat::E_NOINTERFACE;
    *out = static_cast<ITreeItemUICustomize*>(this);
    AddRef();
    return plat::S_OK;
  }
  uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t Release() override { return static_cast<uint32_t>(--refs); }
  int32_t UpdateItem(TreeItem* node, Element* row) override {
    ++updates;
    Paint(node, row);
    return 1;
  }

  // `unfocusing`: the node is losing the focus (its Unfocused event comes before its flag is cleared).
  void Paint(TreeItem* node, Element* row, bool unfocusing = false) const {
    if (!node || !row) return;
    Element* found = nullptr;
    if (row->FindName("label", &found) && found) {
      auto it = names.find(node);
      if (auto* text = dynamic_cast<TextBlock*>(found))
        text->SetText(it == names.end() ? L"?" : it->second.c_str());
      found->Release();
    }
    found = nullptr;
    if (row->FindName(kTreePartBody, &found) && found) {
      const bool focused = node->IsFocused() && !unfocusing;
      found->SetBkColor(node->IsSelected() ? kTreeSelectedPlate : focused ? kTreeFocusedPlate : 0);
      found->Release();
    }
    found = nullptr;
    if (row->FindName(kTreePartExpander, &found) && found) {
      if (auto* box = dynamic_cast<Button*>(found)) box->SetContent(node->IsExpanded() ? L"-" : L"+");
      found->Release();
    }
  }

  // Builds the library under a new root (all flags on); the root's node count, 1,000.
  int32_t BuildLibrary(TreeCtrl* tree) {
    TreeItem* root = tree->CreateRoot(kTreeShowRoot | kTreeExpandRoot | kTreeRootExpander);
    if (!root) return 0;
    names[root] = L"Library";
    int32_t count = 1;
    TreeItem* album = nullptr;
    for (int a = 1; a <= 9; ++a) {
      album = tree->InsertItem(root, album);
      names[album] = L"Album " + std::to_wstring(a);
      ++count;
      TreeItem* session = nullptr;
      for (int s = 1; s <= 10; ++s) {
        session = tree->InsertItem(album, session);
        names[session] = L"Session " + std::to_wstring(a) + L"." + std::to_wstring(s);
        ++count;
        TreeItem* photo = nullptr;
        for (int p = 1; p <= 10; ++p) {
          photo = tree->InsertItem(session, photo);
          photo->SetItemFlags(0);
          names[photo] =
              L"Photo " + std::to_wstring(a) + L"." + std::to_wstring(s) + L"." + std::to_wstring(p);
          ++count;
        }
      }
    }
    return count;
  }

  // The node of a name (null when absent).
  TreeItem* Node(const std::wstring& name) const {
    for (const auto& [node, n] : names)
      if (n == name) return node;
    return nullptr;
  }

  std::map<TreeItem*, std::wstring> names;
  int32_t updates = 0;
  int32_t refs = 1;
};

// Repaints the row of a node whose selection, focus or expansion changed (the application's part).
class TreeRowPainter : public Object {
 public:
  explicit TreeRowPainter(TreeRows* rows) : rows_(rows) {}
  void Listen(TreeCtrl* tree) {
    for (EventId id : {kEventTreeItemSelected, kEventTreeItemUnselected, kEventTreeItemFocused,
                       kEventTreeItemUnfocused, kEventTreeItemExpanded, kEventTreeItemCollapsed})
      tree->AddHandler(id, this, &OnEvent);
  }
  void Stop(TreeCtrl* tree) {
    for (EventId id : {kEventTreeItemSelected, kEventTreeItemUnselected, kEventTreeItemFocused,
                       kEventTreeItemUnfocused, kEventTreeItemExpanded, kEventTreeItemCollapsed})
      tree->RemoveHandler(id, this, &OnEvent);
  }

 private:
  static void OnEvent(Object* listener, EventManager*, EventArgs* args) {
    auto* self = static_cast<TreeRowPainter*>(listener);
    if (auto* a = dynamic_cast<TreeCtrlEventArgs*>(args))
      self->rows_->Paint(a->GetItem(), a->GetElement(), args->GetEventId() == kEventTreeItemUnfocused);
  }
  TreeRows* rows_;
};

}  // namespace uiwin
