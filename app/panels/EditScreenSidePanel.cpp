/*
 * Joins the side panel to the edit screen around it. Calls from the main frame go in to whichever
 * panel is in front, while requests from the panels go out to the frame, its services, the viewer,
 * the main window manager or the framework. The frame pointer is the one piece of state kept here;
 * the rest is looked up again on each call, and a missing link in such a chain gives a neutral
 * answer such as 0, null or E_FAIL. RegisterSidePanel installs the factory through which the panel
 * gets made.
 */
#include "app/panels/EditScreenSidePanel.h"

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/EditServices.h"
#include "app/framework/AppEvents.h"
#include "app/framework/Framework.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/DeSpotSubPanel.h"
#include "app/panels/StylePanel.h"
#include "app/skinmask/SkinSelectDlg.h"
#include "app/view/MainFrame.h"
#include "platform/Text.h"

namespace MyApp {

// The manager receives this object as its host before m_frame is set and before the overrides
// below are in force. Its constructor may therefore keep the pointer, but a host call made from
// there would not reach this class.
CEditScreenSidePanel::CEditScreenSidePanel(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                           CUIMainFrame* frame)
    : CSidePanelMgr(framework, manager, root, this), m_frame(frame) {}

CEditScreenSidePanel::~CEditScreenSidePanel() = default;

void CEditScreenSidePanel::EnableStyleItems(int32_t enable) {
  if (CStylePanel* panel = GetStylePanel()) panel->EnableItems(enable);
}

// The history of the panel in front: the custom panel's changes or the style panel's picks.
bool CEditScreenSidePanel::CanPanelUndo() const {
  // The panel in front decides whose history counts. While the style panel is in front its answer
  // is final, even if the custom panel has changes that could be undone.
  if (GetCurrentPanelId() == kStylePanelId) {
    CStylePanel* styles = GetStylePanel();
    return styles && styles->CanUndo();
  }
  CCustomPanel* panel = GetCustomPanel();
  // With neither of the two panels in front the answer is false, whatever history the custom panel
  // still holds.
  return GetCurrentPanelId() == kCustomPanelId && panel && panel->CanUndo();
}

bool CEditScreenSidePanel::CanPanelRedo() const {
  if (GetCurrentPanelId() == kStylePanelId) {
    CStylePanel* styles = GetStylePanel();
    return styles && styles->CanRedo();
  }
  CCustomPanel* panel = GetCustomPanel();
  return GetCurrentPanelId() == kCustomPanelId && panel && panel->CanRedo();
}

// Picks its target by the same rule as CanPanelUndo but doesn't ask CanUndo first; with neither
// panel in front the call does nothing.
void CEditScreenSidePanel::PanelUndo() {
  if (GetCurrentPanelId() == kStylePanelId) {
    if (CStylePanel* styles = GetStylePanel()) styles->Undo();
  } else if (CCustomPanel* panel = GetCurrentPanelId() == kCustomPanelId ? GetCustomPanel() : nullptr) {
    panel->Undo();
  }
}

void CEditScreenSidePanel::PanelRedo() {
  if (GetCurrentPanelId() == kStylePanelId) {
    if (CStylePanel* styles = GetStylePanel()) styles->Redo();
  } else if (CCustomPanel* panel = GetCurrentPanelId() == kCustomPanelId ? GetCustomPanel() : nullptr) {
    panel->Redo();
  }
}

// Null while there is no custom panel or it has no spot sub-panel, since a dynamic_cast of null
// gives null. Which panel is in front plays no part here, so a tool can be returned while the
// style panel is showing.
ISpotTool* CEditScreenSidePanel::GetSpotTool() const {
  CCustomPanel* panel = GetCustomPanel();
  return panel ? dynamic_cast<CDeSpotSubPanel*>(panel->GetDeSpotSubPanel()) : nullptr;
}

// Adds the two conditions GetSpotTool leaves out: the custom panel must be in front and the tool
// must be open.
bool CEditScreenSidePanel::IsSpotToolActive() const {
  ISpotTool* tool = GetSpotTool();
  return GetCurrentPanelId() == kSidePanelCustom && tool && tool->IsSpotToolOpen();
}

int32_t CEditScreenSidePanel::SetSpotMode(int32_t on) {
  return m_frame ? m_frame->SetSpotMode(on) : 0;
}

void CEditScreenSidePanel::SetViewerSpotSize(int32_t radius) {
  // The frame, its view manager and the viewer are each checked, because the size can be set while
  // one of them doesn't exist; the call is then dropped and the size isn't kept for later.
  if (CNormalCompareViewer* viewer =
          m_frame && m_frame->GetViewMgr() ? m_frame->GetViewMgr()->GetViewer() : nullptr)
    viewer->SetSpotSize(radius);
}

void CEditScreenSidePanel::SetSpotCursor(int32_t show, double y, int32_t radius) {
  if (CNormalCompareViewer* viewer =
          m_frame && m_frame->GetViewMgr() ? m_frame->GetViewMgr()->GetViewer() : nullptr)
    viewer->SpotTool().SetSpotCursor(show, y, radius);
}

namespace {

// Hands the automatic skin masks that the edit processor finishes to the open skin-area dialog.
class AutoMaskListener final : public CUnknownObject<IUnknown> {
 public:
  // The dialog pointer isn't counted, so the dialog must outlive the listener's registration with
  // the edit processor.
  explicit AutoMaskListener(CSkinSelectDlg* dialog) : m_dialog(dialog) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  // Static because the callback record takes a plain function pointer. The cast back is valid only
  // because the object registered along with it is an AutoMaskListener.
  static void OnEdit(IUnknown* object, int32_t, int32_t, CPhotoEditTask* task) {
    auto* self = static_cast<AutoMaskListener*>(object);
    // Finished edits of other kinds can arrive here too, for example one started through
    // SetRedoEdit while the dialog is open. They are ignored, so that the dialog receives photos
    // only from mask edits.
    if (self->m_dialog && task && task->kind == kEditKindAutoSkinMask)
      self->m_dialog->OnAutoMaskFinished(task->photo.Get());
  }

 private:
  CSkinSelectDlg* m_dialog;  // uncounted: the listener is removed before the dialog goes
};

}  // namespace

// Runs the dialog modally, with the mask listener registered just for that time. The order
// matters: register and set the callbacks, show the dialog, then unregister while the listener and
// the dialog still exist.
void CEditScreenSidePanel::ShowSkinSelectDlg() {
  CMediaInfo* photo = GetCurrentPhoto();
  PubQuillon::Window* owner = GetMainWindow();
  // A photo with a face count of 0 opens no dialog, and the caller isn't told.
  if (!photo || !owner || !GetMainWndMgr() || !m_frame || photo->GetFaceCount() == 0) return;
  CEditProcessorMgr* editor = m_frame->Services().editor;
  PubQuillon::Ref<CSkinSelectDlg> dialog = PubQuillon::Make<CSkinSelectDlg>(GetMainWndMgr());
  // Declared after the dialog and so destroyed before it, which keeps the listener's uncounted
  // pointer valid for the listener's whole life.
  CAppAutoPtr<AutoMaskListener> listener(new AutoMaskListener(dialog.Get()));
  // The same record serves for adding and removing, so both calls name the same object, function
  // and event.
  const CEditProcessorMgr::tagNotifyCallback callback{listener.Get(), &AutoMaskListener::OnEdit,
                                                      MSGWND_EVENT_FINISH_EDIT};
  if (editor) {
    editor->AddEditNotify(&callback);
    // The photo handed to the requester is ignored: the edit processor works on its current photo.
    // Any nonzero result counts as a started request. Without an edit processor no requester is
    // set, and the dialog still opens.
    dialog->SetAutoMaskRequester([editor](CMediaInfo*) {
      return editor->EditCurrentPhoto(kEditKindAutoSkinMask, nullptr, 0, 0) != 0;
    });
  }
  // A local copy lets the lambda capture the frame itself instead of this panel.
  CUIMainFrame* frame = m_frame;
  dialog->SetRedoEdit([frame] { frame->ReapplyCurrentEdit(1, 0); });
  dialog->ShowModal(owner, photo);
  // The record is a local and the listener goes at the end of this function, so a registration
  // left in place would point at destroyed objects.
  if (editor) editor->RemoveEditNotify(&callback);
}

// Returns a borrowed pointer: the count that GetCurrentMediaInfo gave is handed back before
// returning. Callers must not release it, and those who need it for longer must take a count of
// their own.
CMediaInfo* CEditScreenSidePanel::GetCurrentPhoto() {
  CMediaFileSetMgr* set = GetPhotoSet();
  CMediaInfo* photo = nullptr;
  if (!set || set->GetCurrentMediaInfo(&photo) < 0 || !photo) return nullptr;
  photo->Release();  // the set holds it
  return photo;
}

CMediaFileSetMgr* CEditScreenSidePanel::GetPhotoSet() {
  return m_frame ? m_frame->Services().photos : nullptr;
}

// A framework of another class, or a slot with no service or one of another type, ends in null,
// because each cast is checked or passes null through.
CLumetrixEditResLoader* CEditScreenSidePanel::GetEditResLoader() {
  auto* framework = dynamic_cast<CAPPFramework*>(GetFramework());
  auto* service =
      framework ? dynamic_cast<IEditResLoaderService*>(framework->GetService(ServiceSlot::EditResLoader))
                : nullptr;
  return service ? service->GetEditResLoader() : nullptr;
}

bool CEditScreenSidePanel::HasEditProcessor() {
  return m_frame && m_frame->Services().editor;
}

// Returns the edit processor's own result, or 0 when there is no edit processor to ask.
int32_t CEditScreenSidePanel::EditCurrentPhoto(int32_t kind, const tagStyleParam* block, int32_t synchronous,
                                               int32_t force) {
  if (!HasEditProcessor()) return 0;
  return m_frame->Services().editor->EditCurrentPhoto(kind, block, synchronous, force);
}

// Sends the photo's own spot data instead of a style block, so it needs a current photo as well as
// an edit processor; if either is missing it returns 0 and no edit is started.
int32_t CEditScreenSidePanel::EditCurrentPhotoSpotsOnly(int32_t synchronous) {
  CMediaInfo* photo = GetCurrentPhoto();
  if (!HasEditProcessor() || !photo) return 0;
  return m_frame->Services().editor->EditCurrentPhotoSpots(kEditKindSpots, photo->GetSpotParam(0),
                                                           synchronous, 0);
}

void CEditScreenSidePanel::UpdateBinItem(const std::wstring& path) {
  if (CMediaBinMgr* bin = m_frame ? m_frame->GetPhotoBin() : nullptr) bin->UpdateItemByPath(path);
}

void CEditScreenSidePanel::RefreshVisibleBinItems() {
  if (CMediaBinMgr* bin = m_frame ? m_frame->GetPhotoBin() : nullptr) bin->RefreshVisibleItems();
}

void CEditScreenSidePanel::UpdateCommandStates() {
  if (m_frame) m_frame->UpdateCommandStates();
}

void CEditScreenSidePanel::ShowWaitMessage(int32_t show, const std::wstring& text) {
  if (CViewMgr* view = m_frame ? m_frame->GetViewMgr() : nullptr) view->ShowWaitMessage(show != 0, &text);
}

void CEditScreenSidePanel::AddWheelElement(PubQuillon::Element* element) {
  if (m_frame) m_frame->AddWheelElement(element);
}

void CEditScreenSidePanel::RemoveWheelElement(PubQuillon::Element* element) {
  if (m_frame) m_frame->RemoveWheelElement(element);
}

int32_t CEditScreenSidePanel::ShowDeleteWarning(int32_t kind) {
  return m_frame ? m_frame->ShowDeleteWarning(nullptr, kind) : 0;
}

void CEditScreenSidePanel::ShowStartGuideSteps(int32_t first, int32_t last) {
  if (CStartGuidMgr* guide = GetMainWndMgr() ? GetMainWndMgr()->GetStartGuide() : nullptr)
    guide->ShowSteps(first, last);
}

// Without a manager no box appears and 0 comes back, so callers should not take 0 for one of the
// buttons.
int32_t CEditScreenSidePanel::ShowMessageBox(const std::wstring& text, uint32_t buttons, int32_t icon) {
  CMainWndMgr* manager = GetMainWndMgr();
  if (!manager) return 0;
  const std::wstring caption = manager->LoadResString("IDS_APPTITLE");
  return manager->ShowMessageBox(text.c_str(), caption.c_str(), buttons, icon, 0);
}

IAPPProfile* CEditScreenSidePanel::GetProfile() {
  return GetMainWndMgr() ? GetMainWndMgr()->GetProfile() : nullptr;
}

// The framework keeps the folder as wide text; callers get UTF-8, or an empty string without a
// framework.
std::string CEditScreenSidePanel::GetCustomStyleFolder() {
  auto* framework = dynamic_cast<CAPPFramework*>(GetFramework());
  return framework ? plat::WideToUtf8(framework->GetCustomStyleFolder()) : std::string();
}

// Folder and name are joined as they stand, with no separator added between them. A null name
// gives an empty string.
std::wstring CEditScreenSidePanel::GetUiFile(const wchar_t* name) {
  return GetMainWndMgr() && name ? GetMainWndMgr()->GetUiFolder() + name : std::wstring();
}

std::wstring CEditScreenSidePanel::LoadString(const char* id) {
  return GetMainWndMgr() ? GetMainWndMgr()->LoadResString(id) : std::wstring();
}

void CEditScreenSidePanel::ReportUsage(int32_t action, int32_t value) {
  if (GetMainWndMgr()) GetMainWndMgr()->ReportUsage(action, value);
}

// Without a manager nothing is parsed: the fallback is returned unchanged and the error flag,
// which may be null, is set to 1.
int32_t CEditScreenSidePanel::ParseNumberInRange(int32_t fallback, const wchar_t* text, int32_t minimum,
                                                 int32_t maximum, const wchar_t* suffix, int32_t* error) {
  if (!GetMainWndMgr()) {
    if (error) *error = 1;
    return fallback;
  }
  return GetMainWndMgr()->ParseNumberInRange(fallback, text, minimum, maximum, suffix, error);
}

PubQuillon::Application* CEditScreenSidePanel::GetUIApplication() {
  return GetMainWndMgr() ? GetMainWndMgr()->GetUIApplication() : nullptr;
}

PubQuillon::Window* CEditScreenSidePanel::GetMainWindow() {
  return GetMainWndMgr() ? GetMainWndMgr()->GetWindow() : nullptr;
}

HRESULT CEditScreenSidePanel::AddTimerCallback(const TimerCallbackInfo* info, uint32_t intervalMs) {
  return GetFramework() ? GetFramework()->AddTimerCallback(info, intervalMs) : E_FAIL;
}

HRESULT CEditScreenSidePanel::RemoveTimerCallback(const TimerCallbackInfo* info) {
  return GetFramework() ? GetFramework()->RemoveTimerCallback(info) : E_FAIL;
}

SidePanelFactory EditScreenSidePanelFactory() {
  return [](IAPPFramework* framework, CMainWndMgr* manager, PubQuillon::Element* host,
            CUIMainFrame* frame) -> PubQuillon::Ref<PubQuillon::Object> {
    // This reference keeps the new panel alive until the returned one, typed as the base Object,
    // has taken hold of it.
    PubQuillon::Ref<CEditScreenSidePanel> panel =
        PubQuillon::Make<CEditScreenSidePanel>(framework, manager, host, frame);
    return PubQuillon::Ref<PubQuillon::Object>(panel.Get());
  };
}

// Makes no panel itself; that happens when the factory is called with a frame and a host element.
void RegisterSidePanel() {
  SetSidePanelFactory(EditScreenSidePanelFactory());
}

}  // namespace MyApp
