#pragma once
// The skin-area dialog: a modal window over the main window in which the user paints and erases the
// skin area of one photo. It binds "LX_SkinSelectDlg.xml": the tool panel's check boxes and buttons
// (brush, eraser, pan, five sizes each, Revert, Reset, Undo, Redo), the captions, the waiting cover,
// OK and Cancel, and turns keys and the wheel into tool, size and undo commands. The painting itself
// is the photo side's (SkinMaskSession); the dialog ends with OK (the painted mask goes to the photo
// and the photo is edited again) or Cancel (the opening mask is put back after a Revert).
//
// Entry point for the custom panel's button: ShowModal (owner, photo) after setting the two hooks.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/mainwnd/AppDialogs.h"
#include "app/skinmask/SkinDialogRules.h"
#include "app/skinmask/SkinMaskSession.h"
#include "app/skinmask/SkinSelectView.h"
#include "app/skinmask/SkinToolState.h"
#include "app/view/Navigator.h"

namespace MyApp {

class CSkinSelectDlg : public CAppQulShadowDlg {
 public:
  explicit CSkinSelectDlg(CMainWndMgr* manager);
  ~CSkinSelectDlg() override;

  // Asks the edit processor for the photo's automatic skin mask; without it Revert does nothing.
  void SetAutoMaskRequester(std::function<bool(CMediaInfo*)> request) {
    m_requestAutoMask = std::move(request);
  }
  // Runs the current photo's edit again (after OK changed the mask of a photo with an effect).
  void SetRedoEdit(std::function<void()> redo) { m_redoEdit = std::move(redo); }
  // The stroke clock in milliseconds (the tick count by default; tests inject theirs).
  void SetClock(std::function<int32_t()> clock) { m_clock = std::move(clock); }

  // Shows the dialog modally on the photo: 1 after OK, 2 after Cancel or when it cannot be shown.
  // Where the main window ends its dialogs for lack of memory, a block the painting could not have
  // ends the dialog with 2 and, once it has closed, the main window is told.
  int32_t ShowModal(Window* owner, CMediaInfo* photo);
  // The window alone, without its loop (ShowModal's first half; display captures use it). 1 or 0.
  int32_t CreateOn(Window* owner, CMediaInfo* photo);
  void ShowWaiting(bool show, bool spin);
  // The automatic mask of the photo arrived (the edit-finished notification of edit kind 16).
  void OnAutoMaskFinished(CMediaInfo* photo);

  SkinMaskSession* GetSession() const { return m_session.get(); }
  CSkinSelectView* GetView() const { return m_view.get(); }
  // The zoom box, bar and fit check over the tools; null without a painting view.
  CNavigatorMgr* GetNavigator() const { return m_navigator.Get(); }
  const SkinToolState& GetTools() const { return m_tools; }

  // Panel commands (keys and buttons).
  void SetEditMode(int32_t mode);
  void StepSize(bool larger);
  void Undo();
  void Redo();
  void Reset();
  void Revert();
  void UpdateButtons();

  void DidCreate() override;
  void DidClose() override;
  int32_t OnPreviewMessage(const plat::MSG& message) override;

 private:
  void BindCommands();
  void CreatePaintingView();
  void CreateNavigator();
  void LoadToolSettings();
  void SaveToolSettings();
  void UpdateModeControls();
  void UpdateSizeChecks(bool both);
  void ShowToolName(int32_t mode);
  void OnOK();
  void OnCancel();
  bool CoverHidden() const;
  void OnOutOfMemory();
  static void OnClick(Object* listener, EventManager* sender, EventArgs* args);
  // The pointer entering or leaving a tool box (its name in "Txt_Pen") or a size box (its outline
  // previewed beside the photo).
  static void OnToolHover(Object* listener, EventManager* sender, EventArgs* args);
  static void OnSizeHover(Object* listener, EventManager* sender, EventArgs* args);
  void PreviewSize(PubQuillon::Element* box, int32_t radius);

  CMediaInfo* m_photo = nullptr;  // uncounted: the photo set outlives the dialog
  std::unique_ptr<SkinMaskSession> m_session;
  std::unique_ptr<CSkinSelectView> m_view;
  Ref<CNavigatorMgr> m_navigator;
  CAppAutoPtr<CImageData> m_workingImage;  // the photo as painted: resampled above MaxSize x MaxSize
  SkinToolState m_tools;
  SkinToolState::Group m_shownGroup = SkinToolState::Group::kBrush;
  std::function<bool(CMediaInfo*)> m_requestAutoMask;
  std::function<void()> m_redoEdit;
  std::function<int32_t()> m_clock;
  bool m_mainMaximized = false;
  bool m_outOfMemory = false;
};

}  // namespace MyApp
