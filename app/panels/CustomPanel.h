#pragma once
// The custom panel: the side panel in which the user adjusts every effect of the current photo by
// hand. It shows three collapsible groups (clean-up, skin, makeup) with a group on/off check box each
// and hosts the 21 effect sub-panels in one scroll panel. It is the one road from a parameter change
// to the edit processor: sub-panels write the current photo's block through GetCurrentEditParam and
// then call ChangeCurrentFaceEditParam, which records an undo step, marks the photo's style as a
// hand-made one and asks for a re-render. Undo, redo, apply-to-all and save-as-style live here too.

#include <cstdint>
#include <map>
#include <string>

#include "app/edit/EditResLoader.h"
#include "app/panels/DIYSubPanelBase.h"
#include "app/panels/SidePanelBase.h"

namespace PubQuillon {
class ScrollPanel;
}

namespace MyApp {

class CEditOPHistoryMgr;
class CEditOperation;
class CMediaInfo;
class CSaveStyleDlg;
class CStyleResource;

// The name every hand-made style takes while it is not saved.
inline constexpr const wchar_t* kCustomStyleMarker = L"D0B801FD-00F7-4624-9FA2";

// At most this many custom styles can be saved.
inline constexpr size_t kMaxCustomStyles = 30;

// Number of sub-panel ids (0..20).
inline constexpr int32_t kSubPanelCount = 21;

// Sub-panel ids.
enum SubPanelId : int32_t {
  kSubSoftSkin = 0,
  kSubRemoveShine = 1,
  kSubSlimFace = 2,
  kSubBrightenEye = 3,
  kSubEnlargeEye = 4,
  kSubRemoveCircle = 5,
  kSubEnhanceNose = 6,
  kSubDeepenSmile = 7,
  kSubWhitenTeeth = 8,
  kSubBrightSkin = 9,
  kSubSkinTone = 10,
  kSubDeblemish = 11,
  kSubBlush = 12,
  kSubLiftCheek = 13,
  kSubEyeLiner = 14,
  kSubContactLens = 15,
  kSubIrisColor = 16,
  kSubEyeLashes = 17,
  kSubEyeShadow = 18,
  kSubEyeBrows = 19,
  kSubLipstick = 20,
};

// Makes one sub-panel (one reference for the caller).
using SubPanelCreator = CDIYSubPanelBase* (*)(IAPPFramework* framework, CMainWndMgr* manager,
                                              Element* content, CCustomPanel* owner);
// The creators of the slider and skin-tone sub-panels (ids 0-10 and 13); null for other ids.
SubPanelCreator CoreSubPanelCreator(int32_t id);
// The creators of the makeup and blemish sub-panels (ids 11, 12, 14-20), filled in by their own
// files; null for an id that has none yet.
SubPanelCreator MakeupSubPanelCreator(int32_t id);

// Group controls of the panel, in the order of their name table.
enum CustomPanelControl : size_t {
  kCtlCleanupOpen = 0,
  kCtlCleanupOnOff,
  kCtlCleanUp,
  kCtlSkinOpen,
  kCtlSkinOnOff,
  kCtlSkinClear,
  kCtlMakeupOpen,
  kCtlMakeupOnOff,
  kCtlMakeup,
  kCtlAdjustSkinArea,
  kCtlBlemishRemove,
  kCustomPanelControlCount
};

class CCustomPanel : public CSidePanelBase {
 public:
  // `root` is "Dpl_Edit".
  CCustomPanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CSidePanelMgr* owner,
               ISidePanelHost* edit);
  ~CCustomPanel() override;

  void BindElements() override;
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, CStyleResource* style, int32_t mode) override;
  // Empties the history, remembers the style's name and refreshes every control from the photo.
  void LoadPhotoStyle(CStyleResource* style) override;

  // The address of the current photo's block in *out (the photo keeps owning it); with `create` the
  // photo first gets its own copy of its style (or a fresh custom style). 1 with *out set, else 0.
  int32_t GetCurrentEditParam(tagStyleParam** out, int32_t create);
  // The edit request after a parameter change: `record` adds an undo step, `synchronous` goes to the
  // edit processor; the third argument is not used. The processor's result, or 0.
  int32_t ChangeCurrentFaceEditParam(int32_t record, int32_t synchronous, int32_t reserved);
  // The changes recorded while one of these lives belong to the drag `serial` names (a colour
  // selector's DragSerial; 0: none): the first records an undo step and each later change of the same
  // drag replaces that step, so that the drag is undone in one step, as a slider's is.
  class DragChange {
   public:
    DragChange(CCustomPanel* panel, int32_t serial);
    ~DragChange();
    DragChange(const DragChange&) = delete;
    DragChange& operator=(const DragChange&) = delete;

   private:
    CCustomPanel* m_panel;
  };
  // Every sub-panel refreshes from the block, then the group boxes and the adjust buttons.
  void RefreshFromPhoto();
  // Writes the photo's spot list to the database; a write that failed is said to the user.
  void StoreSpots(CMediaInfo* photo);
  // "Btn_AdjustSA" and "Btn_BlemishR" are enabled while the current photo has a detected face.
  void UpdateAdjustButtons();
  void SyncCleanupGroupCheck();
  void SyncSkinGroupCheck();
  void SyncMakeupGroupCheck();
  void SyncGroupCheck(SubPanelGroup group);
  // The sub-panel of an id (no reference added), or null.
  CDIYSubPanelBase* FindSubPanel(int32_t id) const;
  // Makes `id` the current sub-panel and activates it; nothing when it already is.
  void ActivateSubPanel(int32_t id);
  // Opens the clean-up group, the blemish panel and its spot tool (the group's "Blemishes" button).
  void OpenBlemishTool();
  int32_t GetCurrentSubPanelId() const { return m_currentSubPanel; }
  // The deblemish sub-panel's manual spot sub-panel, or null.
  CDIYSubPanelBase* GetDeSpotSubPanel() const;
  // Entering (1) and leaving (0) the manual spot tool folds the skin group away and back.
  void SetSpotMode(int32_t entering);
  // Re-measures every item of the scroll panel.
  void RefreshScroll();
  // The number check of the number boxes (the host's message on a bad number).
  int32_t ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum, int32_t maximum,
                             const wchar_t* suffix, int32_t* error);

  // Undo and redo over the history of parameter changes.
  int32_t CanUndo();
  int32_t CanRedo();
  void Undo();
  void Redo();
  // The current photo's style on every photo of the set.
  void ApplyToAll();
  // Saves the current block as a new custom style: 1 with *out set (no reference added), else 2.
  int32_t SaveAsStyle(int32_t reserved, CStyleResource** out);

  Element* GroupControl(size_t index) const {
    return index < kCustomPanelControlCount ? m_controls[index].Get() : nullptr;
  }
  Element* GetContentElement() const { return m_content.Get(); }
  CEditOPHistoryMgr* GetHistory() const { return m_history.Get(); }
  const std::wstring& GetLoadedStyleName() const { return m_loadedStyleName; }
  int32_t GetSaveMode() const { return m_saveMode; }

 private:
  // The sub-panel of an id made by its creator (one reference), or null.
  CDIYSubPanelBase* MakeSubPanel(int32_t id);
  void BindGroupHandlers();
  void OnGroupOpenClicked(Element* sender);
  void OnGroupOnOffClicked(Element* sender);
  // Undo (back) or redo.
  void StepHistory(bool back);
  // The current photo's style and spots as they are when its style is loaded into the panel: undo
  // past the first recorded change gives them back (the history holds the states after each change).
  void KeepBase();
  void ClearBase();
  void RestoreBase(CMediaInfo* photo);
  static void OnClickedProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* args);

  Ref<Element> m_controls[kCustomPanelControlCount];
  int32_t m_saveMode = 0;
  int32_t m_currentSubPanel = -1;
  std::map<int32_t, Ref<CDIYSubPanelBase>> m_subPanels;
  CAppAutoPtr<CSaveStyleDlg> m_saveDialog;
  CAppAutoPtr<CEditOPHistoryMgr> m_history;
  // The drag of the change being made now (DragChange), and the drag and step recorded last: a change
  // of that drag while its step is still the current one replaces it.
  int32_t m_drag = 0;
  int32_t m_recordedDrag = 0;
  const CEditOperation* m_recordedDragStep = nullptr;  // compared only, never used
  CAppAutoPtr<CStyleListListener> m_styleListener;     // the custom style list's changes
  Ref<PubQuillon::ScrollPanel> m_scrollPanel;
  Ref<Element> m_content;
  int32_t m_rememberedSkinOpen = 0;
  std::wstring m_loadedStyleName;
  bool m_groupHandlersBound = false;
  // The state before the first recorded change (see KeepBase): the photo, its style object (null: no
  // style) and a copy of its spots (null: none).
  std::wstring m_basePhoto;
  CAppAutoPtr<CStyleResource> m_baseStyle;
  CAppAutoPtr<CEditOperation> m_baseSpots;
};

}  // namespace MyApp
