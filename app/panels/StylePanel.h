#pragma once
// The style panel: the side panel from which the user picks a whole style for the current photo. One
// grouped grid ("MTG_Style") shows the custom styles, then the presets. Clicking a style's name
// renders it on the photo and makes it the photo's style; clicking it again shows the photo
// unedited. Custom styles can be deleted (to the trash); resting on a style's info button opens the
// style info popup; "Btn_StyleApplyToAll" gives the picked style to every photo of the set.

#include <cstdint>
#include <string>

#include "app/edit/EditResLoader.h"
#include "app/panels/SidePanelBase.h"
#include "app/window/MultiTemplateGridCtrl.h"

namespace PubQuillon {
class MultiTemplateGrid;
}

namespace MyApp {

class CMediaInfo;
class CStylePanel;
class CStyleInfoWnd;
class CStyleResource;
class CMediaInfo;

// Style type keys of the two groups.
inline constexpr int32_t kStyleKeyCustom = 0;
inline constexpr int32_t kStyleKeyPreset = 1;

// Group title elements and item elements of the grid's templates.
inline constexpr uint32_t kStyleHoverTimerId = 1;
inline constexpr uint32_t kStyleHoverDelayMs = 500;
// The style picks a photo's history keeps.
inline constexpr size_t kMaxStylePicks = 1000;

// The picture of a style in the grid: the style file's ".png" beside it (the shipped presets'
// renders), or empty.
std::wstring StyleThumbnailPath(const CStyleResource* style);
// The picture of a style saved from a photo, drawn as the presets' are: the photo's retouched result
// around its current face, cut to the grid picture's shape and written as the ".png" beside the style
// file `stylePath`. False (and no file) without a ready result or when it cannot be written.
inline constexpr int32_t kStyleThumbWidth = 136;
inline constexpr int32_t kStyleThumbHeight = 98;
bool WriteStyleThumbnail(CMediaInfo* photo, const std::string& stylePath);

// Relays element events to an object that is not a framework object (the grid's items and groups).
class CStyleEventRelay final : public CAppLogicBase {
 public:
  using Handler = void (*)(void* target, Element* sender, EventArgs* args);
  CStyleEventRelay(void* target, Handler handler) : m_target(target), m_handler(handler) {}
  int32_t Bind(Element* element, EventId id) { return BindElement(element, id, &CStyleEventRelay::Dispatch); }
  // Unbinds everything and forgets the target.
  void Forget() {
    UnbindAllHandlers();
    m_target = nullptr;
  }

 private:
  static void Dispatch(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);
  void* m_target;  // uncounted: the target forgets the relay before it goes
  Handler m_handler;
};

// One style of the grid.
class CStyleMTGDataItem final : public CMTGItemBase {
 public:
  CStyleMTGDataItem(CStylePanel* panel, CStyleResource* style, int32_t key, int32_t selected);

  void RefreshName();
  void Detach() override;
  void UpdateItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override;
  void BindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override;
  void UnbindItem(MultiTemplateGridData* grid, MTGItemRef item, Element* presenter) override;
  int32_t SetSelected(int32_t selected) override;

  // 1 while the style is shown on the photo: "Chk_Style" checked, its tip says what a click does.
  void SetPreviewState(int32_t state);
  int32_t GetPreviewState() const { return m_previewState; }
  CStyleResource* GetStyle() const { return m_style.Get(); }
  std::wstring GetStyleName() const;
  int32_t GetStyleKey() const { return m_key; }
  int32_t IsHoverPending() const { return m_hoverPending; }
  // The hover timer fired (the main thread's timer calls it through its callback).
  void OnHoverTimer();
  Element* FindPart(const char* name) const;

 private:
  ~CStyleMTGDataItem() override;
  void RegisterHandlers(int32_t on);
  void StopHoverTimer();
  void OnEvent(Element* sender, EventArgs* args);
  static void Relay(void* target, Element* sender, EventArgs* args);
  static HRESULT HoverTimerProc(IUnknown* context, int32_t id, int32_t* result);

  CStylePanel* m_panel;  // uncounted: the panel detaches its items before it goes
  Ref<Element> m_select;
  Ref<Element> m_name;
  Ref<Element> m_info;
  Ref<Element> m_delete;
  CAppAutoPtr<CStyleResource> m_style;
  int32_t m_key;
  std::wstring m_styleName;
  int32_t m_hoverPending = 0;
  int32_t m_previewState = 0;
  Ref<CStyleEventRelay> m_relay;
};

// One group of the grid (custom or preset styles) with its title.
class CStyleMTGDataArray final : public CMTGItemArrayBase {
 public:
  CStyleMTGDataArray(CStylePanel* panel, std::wstring title, int32_t key);
  void RemoveAll() override;
  void BindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) override;
  void UnbindTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) override;
  void UpdateTitle(MultiTemplateGridData* grid, int32_t group, Element* presenter) override;
  // "Pan_GroupS" (the empty note) shows while the group is empty or folded.
  void RefreshGroupNote();
  int32_t GetKey() const { return m_key; }
  int32_t GetGroupIndex() const { return m_group; }
  Element* FindPart(const char* name) const;

 private:
  ~CStyleMTGDataArray() override;
  void UnbindParts();
  static void Relay(void* target, Element* sender, EventArgs* args);

  CStylePanel* m_panel;  // uncounted
  Ref<Element> m_titleText;
  Ref<Element> m_expand;
  Ref<Element> m_add;
  Ref<Element> m_note;
  std::wstring m_titleString;
  int32_t m_group = -1;
  int32_t m_key;
  Ref<CStyleEventRelay> m_relay;
};

class CStylePanel : public CSidePanelBase {
 public:
  // `root` is "Dpl_PresetStyle".
  CStylePanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CSidePanelMgr* owner,
              ISidePanelHost* edit);
  ~CStylePanel() override;

  void BindElements() override;
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, CStyleResource* style, int32_t mode) override;
  // Marks the item of the photo's style (by name) and enables apply-to-all when one matched.
  void LoadPhotoStyle(CStyleResource* style) override;

  // Fills the grid from the loader: the custom styles, then the presets.
  void Rebuild();
  void ClearPreviews();
  void MarkStyle(const std::wstring& name);
  void EnableItems(int32_t flag);
  int32_t IsGroupExpanded(int32_t group) const;
  void ToggleGroup(int32_t group);
  // The loaded style of that name becomes (on) or stops being (off) the photo's style.
  void SetPhotoStyle(int32_t on, const std::wstring& name);
  // Renders the clicked style, or the unedited photo when the selected style was clicked off.
  void ApplyStyle(Element* presenter, CStyleResource* style, int32_t on);
  void ApplyToAll();
  // Asks, then moves the custom style's file to the trash and takes it out of the list and grid.
  void DeleteStyle(Element* presenter, CStyleResource* style);
  // A style the save dialog just made: appended to the custom group, scrolled to and marked.
  void AddCustomStyleItem(const std::wstring& name, CStyleResource* style, int32_t preview, int32_t selected);
  void ShowStyleInfo(int32_t show, int32_t x, int32_t y, CStyleResource* style, Element* anchor);

  CMyMultiTemplateGridNew* GetGridWrapper() const { return m_wrapper.Get(); }
  PubQuillon::MultiTemplateGrid* GetGrid() const { return m_grid.Get(); }
  MTGItemRef GetSelection() const;
  Element* GetApplyButton() const { return m_elements[1].Get(); }
  CStyleInfoWnd* GetInfoWindow() const { return m_info.Get(); }
  // The item of a grid reference (no reference added), or null.
  CStyleMTGDataItem* ItemAt(int32_t group, int32_t item) const;

  // Undo and redo over the style picks on the current photo since its style was last loaded into the
  // panel: undo past the first pick gives the photo back the style it had before it (or none).
  int32_t CanUndo() const;
  int32_t CanRedo() const;
  void Undo();
  void Redo();

 private:
  // The photo's style before a pick (kept as the first step when the history is empty) and after it.
  void RecordBeforePick(CMediaInfo* photo);
  void RecordAfterPick(CMediaInfo* photo);
  // Gives the current photo the style of step `index`, marks it in the grid and renders it at once.
  void RestorePick(int32_t index);
  void ClearPicks();
  void SetApplyEnabled(bool on);
  void ForEachItem(void (*fn)(CStyleMTGDataItem* item, void* data), void* data) const;
  static void OnClickedProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);

  Ref<Element> m_elements[2];  // "Chk_Style", "Btn_StyleApplyToAll"
  Ref<CMyMultiTemplateGridNew> m_wrapper;
  CAppAutoPtr<CStyleListListener> m_styleListener;  // rebuilds the grid when the style list changes
  Ref<PubQuillon::MultiTemplateGrid> m_grid;
  int32_t m_selectedGroup = -1;
  int32_t m_selectedItem = -1;
  Ref<CStyleInfoWnd> m_info;
  // The photo's style after each pick (null: no style), the first entry the one before the first pick;
  // the index of the step in force; the photo they belong to.
  std::vector<CAppAutoPtr<CStyleResource>> m_picks;
  int32_t m_pickIndex = -1;
  std::wstring m_pickPhoto;
};

}  // namespace MyApp
