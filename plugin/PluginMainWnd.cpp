/*
 * Runs the plug-in edition's main window over the host editor's window, from creation to the end
 * of the run. RegisterPluginMainWindow installs the makers for window and edit screen, so it has
 * to run before a window is made. DidCreate places the window, binds the two buttons and starts
 * observing; DidClose stops observing. Failures reported by the observed services end up in
 * m_ending, while buttons and the close key go to OnPluginOK and OnPluginCancel, which act on the
 * window through the functions that Hooks supplies.
 */
#include "plugin/PluginMainWnd.h"

#include "app/edit/EditOperation.h"
#include "app/edit/EditProcessorMgr.h"
#include "app/edit/StyleResource.h"
#include "app/framework/Framework.h"
#include "app/library/FaceDetector.h"
#include "app/library/MediaChangeObserver.h"
#include "app/mainwnd/MainWndService.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/MainFrame.h"
#include "app/view/ViewStateRules.h"
#include "app/window/QuillonMessageBox.h"
#include "foundation/AppEventParam.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/core/NameScope.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Null without a set or a current photo. The set hands out a counted reference, so Attach takes it
// over without adding another.
CAppAutoPtr<CMediaInfo> CurrentPhotoOf(CMediaFileSetMgr* set) {
  CAppAutoPtr<CMediaInfo> photo;
  CMediaInfo* raw = nullptr;
  if (set) set->GetCurrentMediaInfo(&raw);
  if (raw) photo.Attach(raw);
  return photo;
}

class CPluginMainFrame final : public CUIMainFrame {
 public:
  using CUIMainFrame::CUIMainFrame;

  int32_t Create() override {
    if (!CUIMainFrame::Create()) return 0;
    Element* content = m_manager->GetContent();
    Ref<NameScope> scope = content ? Adopt(content->FindNameScope()) : Ref<NameScope>();
    if (scope) {
      // On a repeated Create the name still belongs to the earlier root, so it is withdrawn before
      // the new root is registered under it. m_registered keeps the earlier root alive until then.
      if (m_registered) scope->Unregister(kRootName, m_registered.Get());
      m_registered = GetRootElement();
      if (m_registered) scope->Register(kRootName, m_registered.Get());
    }
    return 1;
  }

  void OpenHelpPage() override {
    // The default stands when there is no profile. An address that the profile makes empty opens
    // nothing.
    std::string address = kEditionHelpPage;
    if (IAPPProfile* profile = m_manager->GetProfile())
      profile->GetAppString("HelpPages", "PluginHelp", kEditionHelpPage, address);
    const MainWndEnvironment& env = m_manager->Environment();
    if (!address.empty() && env.shellOpen) env.shellOpen(plat::Utf8ToWide(address));
  }

 protected:
  uint8_t CreatedUsageValue() const override { return 1; }

 private:
  static constexpr const char* kRootName = "np_LXRoot";
  Ref<Element> m_registered;
};

}  // namespace

void RegisterPluginEditScreen() {
  SetEditScreenFactory([](CMainWndMgr* manager, Element* host) -> Ref<Object> {
    Ref<CPluginMainFrame> frame = Make<CPluginMainFrame>(manager->GetFramework(), manager, host,
                                                         EditServicesOf(*manager), GetSidePanelFactory());
    return Ref<Object>(frame.Get());
  });
}

// S_OK means either that a task was handed to the processor or that no edit was needed; E_FAIL
// comes only from a missing processor or photo. A null style is allowed.
HRESULT ApplyPhotoEditAndWait(CEditProcessorMgr* processor, CMediaInfo* photo, CStyleResource* style) {
  if (!processor || !photo) return E_FAIL;
  const tagSpotParam* spots = photo->GetSpotParam(0);
  // Spots go into the operation only if they are marked as existing and their count is above 0; a
  // record with count 0 is left out.
  const bool hasSpots = spots && spots->exists && spots->count > 0;
  if (!NeedsAutomaticEdit(style ? style->GetStyleParam() : nullptr, spots)) return S_OK;
  // Used when an edit is needed although the photo has no style: the operation then carries the
  // default parameters, plus the spots if there are some.
  const tagStyleParam fallback = tagStyleParam::MakeDefault();
  CAppAutoPtr<CEditOperation> operation(new CEditOperation());
  operation->SetStyleParam(style ? style->GetStyleParam() : &fallback);
  if (hasSpots) operation->SetSpotParam(spots);
  processor->AddEditTask(photo, 1, operation.Get(), 1, 0, 0);
  return S_OK;
}

namespace {

// The edition's view switches to its one picture by the edition's rule: the picture's path is its
// content key, so the view remembers the host document's file and never asks whether a file exists.
MainWndEnvironment WithEditionPhotoSwitch(MainWndEnvironment environment, CHostImageSet* host) {
  // The host's file path is asked for at each switch, not copied here, because it is filled in
  // only when the host photo loads. The function keeps a plain pointer, so the host set must
  // outlive the environment.
  environment.viewPhotoSwitch = [host](CMediaInfo* photo, const std::wstring& shownPath, bool force) {
    const PluginPhotoSwitch s =
        PluginSwitchPhoto(photo->GetPath(), host ? host->GetHostFilePath() : nullptr, shownPath, force,
                          photo->GetFaceDetectStatus(), photo->GetOrgImageStatus());
    return ViewPhotoSwitch{s.skip, s.shownPath, s.showWait, s.waitTextId};
  };
  return environment;
}

}  // namespace

// The environment gets the edition's photo switch before the base class receives it. The functions
// given to m_ending capture this window, so they may be called only while it lives.
CPluginMainWndMgr::CPluginMainWndMgr(MainWndEnvironment environment, CHostImageSet* host,
                                     std::wstring userDataFolder)
    : CMainWndMgr(WithEditionPhotoSwitch(std::move(environment), host)),
      m_host(host),
      m_userDataFolder(std::move(userDataFolder)),
      m_ending(CPluginRunEnding::Hooks{[this](const char* id) { return LoadResString(id); },
                                       [this](const std::wstring& text, const std::wstring& caption) {
                                         ShowMessageBox(text.c_str(), caption.c_str(), kMsgBoxOK,
                                                        kMsgIconError, kMsgBoxOK);
                                       },
                                       [this] { return CloseMainWindow(1) ? S_OK : E_FAIL; }}) {}

CPluginMainWndMgr::~CPluginMainWndMgr() = default;

uint64_t CPluginMainWndMgr::HostWindowId() const {
  // After the host set's Uninit the record is null and the id is 0, which DidCreate treats as
  // having no owner.
  PluginExchangeRecord* record = m_host ? m_host->GetRecord() : nullptr;
  return record ? reinterpret_cast<uintptr_t>(record->hostWindow) : 0;
}

void CPluginMainWndMgr::DidCreate() {
  // The program's steps: style flags, the 1088 x 690 minimum, the menus and the edit screen, centred.
  CMainWndMgr::DidCreate();
  // Without content or a native window nothing below runs: no placement, no button bindings and no
  // observers.
  if (!GetContent() || !GetNative()) return;
  // Made owned by the editor's window (the desktop keeps it above that window); it opens centred on it.
  plat::PixelBox box;
  const uint64_t owner = HostWindowId();
  // The window is moved only if it really is owned by a native window, the owner's box can be read
  // and it is not maximized. Otherwise the base class's placement stays.
  if (owner && GetWindow()->IsOwnedByNativeWindow() && GetNative()->GetForeignWindowBox(owner, &box) &&
      !IsMaximized()) {
    ScreenRect work;
    GetWorkArea(&work);
    const ScreenRect me = GetWindowRect();
    const PluginWorkArea place =
        CentreOnOwner({me.left, me.top, me.right, me.bottom}, {box.left, box.top, box.right, box.bottom},
                      {work.left, work.top, work.right, work.bottom});
    MoveWindow(ScreenRect{place.left, place.top, place.right, place.bottom});
  }
  auto* screen = dynamic_cast<CAppLogicBase*>(GetEditScreen());
  Element* root = screen ? screen->GetRootElement() : nullptr;
  // A button the layout does not have is skipped.
  for (const char* name : {"Btn_OK", "Btn_Cancel"})
    if (Element* button = FindElementByName(root, name))
      BindElement(button, kEventClicked, &CPluginMainWndMgr::OnButton);
  Observe(true);
  plat::GetWindowSystem().SetFocus(GetNative());
}

void CPluginMainWndMgr::DidClose() {
  // Observing stops before the base class closes, so that no service calls back into a window
  // being taken down.
  Observe(false);
  CMainWndMgr::DidClose();
}

void CPluginMainWndMgr::Observe(bool on) {
  // Repeating the current state does nothing, so DidClose may call this even when DidCreate
  // returned before observing began.
  if (on == m_observing) return;
  m_observing = on;
  if (CMediaFileSetMgr* set = Environment().photoSet) {
    // The entry is a local built anew for each call, so adding and removing must use the same four
    // values for the removal to find its match. The edit callback below works the same way.
    const tagMediaObserverEntry entry{this, &CPluginMainWndMgr::MediaChangeProc, MEDIA_CHANGE_FINISH_PARSEALL,
                                      kObserverPluginWindow};
    if (on)
      set->AddObserver(&entry);
    else
      set->RemoveObserver(&entry);
  }
  // A photo load or a face detection that ran out of memory ends the run with its message.
  if (CFaceDetetor* faces = Environment().faceDetector) {
    // The handler captures this window without holding a reference, so it has to be replaced by an
    // empty one before the window goes away.
    if (on)
      faces->SetOutOfMemoryHandler([this] { EndRun(PluginFailure::kFaceDetection, E_OUTOFMEMORY); });
    else
      faces->SetOutOfMemoryHandler({});
  }
  if (CEditProcessorMgr* edits = Environment().editProcessor) {
    const CEditProcessorMgr::tagNotifyCallback callback{this, &CPluginMainWndMgr::EditProc,
                                                        MSGWND_EVENT_FINISH_EDIT};
    if (on)
      edits->AddEditNotify(&callback);
    else
      edits->RemoveEditNotify(&callback);
  }
}

int32_t CPluginMainWndMgr::MediaChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t,
                                           CAppEventParam* param, int32_t, int32_t*) {
  auto* self = static_cast<CPluginMainWndMgr*>(static_cast<Object*>(listener));
  // Ending the run can close the window; this reference keeps the object alive until the function
  // returns.
  Ref<Object> hold(self);
  const tagMEDIASET_NOTIFY_INFO* info = param ? param->GetValueAs<tagMEDIASET_NOTIFY_INFO>() : nullptr;
  // A notification without its information counts as a failed load.
  const HRESULT loaded = info ? info->reserved : E_FAIL;
  CMediaInfo* raw = nullptr;
  // Only the presence of a photo at the reported index matters here, so the reference obtained is
  // released straight away.
  const bool photo = self->Environment().photoSet &&
                     self->Environment().photoSet->GetMediaInfoAt(static_cast<int32_t>(first), &raw) && raw;
  if (raw) raw->Release();
  if (OnPluginMediaSetChange(code, photo, loaded) == PluginSetAction::kEndRun)
    self->EndRun(PluginFailure::kLoad, loaded);
  return 0;
}

void CPluginMainWndMgr::EditProc(IUnknown* object, int32_t, int32_t success, CPhotoEditTask*) {
  auto* self = static_cast<CPluginMainWndMgr*>(static_cast<Object*>(object));
  Ref<Object> hold(self);
  // The edit reports success as an integer: 0 becomes E_FAIL and other values S_OK.
  OnPluginEditFinished(true, success ? S_OK : E_FAIL, &self->m_ending);
}

HRESULT CPluginMainWndMgr::EndRun(PluginFailure what, HRESULT code) {
  return m_ending.Report(what, code);
}

void CPluginMainWndMgr::OnButton(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CPluginMainWndMgr*>(listener);
  // OK and Cancel can both close the window, so a reference is held until the handler returns.
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !e->GetName()) return;
  // Held as a string so that the comparisons below test the text and not the pointers.
  const std::string name = e->GetName();
  if (name == "Btn_OK")
    self->OnOK();
  else if (name == "Btn_Cancel")
    self->OnCancel();
}

void CPluginMainWndMgr::OnOK() {
  OnPluginOK(m_host, Hooks());
}

void CPluginMainWndMgr::OnCancel() {
  OnPluginCancel(m_host, Hooks());
}

int32_t CPluginMainWndMgr::OnPreviewMessage(const plat::MSG& msg) {
  plat::WindowSystem& system = plat::GetWindowSystem();
  // Ctrl counts as pressed if either query says so.
  const bool ctrl = system.IsKeyDown(plat::VK_CONTROL) || system.IsKeyHeld(plat::VK_CONTROL);
  const bool focus = GetNative() && system.GetFocus() == GetNative();
  // The key rule sees whether this window has the focus, whether the message is a key press, the
  // key, Ctrl and whether the main frame is active. Its answer picks one of three ways out: cancel
  // the run and swallow the message, return 0 without the base class seeing it, or let the base
  // class handle it.
  switch (PluginFilterKey(focus, msg.message == plat::WM_KEYDOWN, static_cast<uint32_t>(msg.wParam), ctrl,
                          IsMainFrameActive() != 0)) {
    case PluginKeyAction::kCloseWindow:
      OnCancel();
      return 1;
    case PluginKeyAction::kIgnore:
      return 0;
    case PluginKeyAction::kToFrame:
      break;
  }
  return CMainWndMgr::OnPreviewMessage(msg);
}

// Returns false and leaves the output untouched when there is no current photo or the photo has no
// style. Callers must test the result before using the settings.
bool CPluginMainWndMgr::CurrentSettings(tagStyleParam* out) const {
  CAppAutoPtr<CMediaInfo> photo = CurrentPhotoOf(Environment().photoSet);
  CStyleResource* raw = nullptr;
  if (!photo || !photo->GetStyleResource(&raw) || !raw) return false;
  CAppAutoPtr<CStyleResource> style;
  style.Attach(raw);
  *out = *style->GetStyleParam();
  return true;
}

void CPluginMainWndMgr::ReapplyEdit() {
  CAppAutoPtr<CMediaInfo> photo = CurrentPhotoOf(Environment().photoSet);
  if (!photo) return;
  CStyleResource* raw = nullptr;
  CAppAutoPtr<CStyleResource> style;
  // A photo without a style still goes on with a null one, and ApplyPhotoEditAndWait then decides
  // whether the defaults are to be applied.
  if (photo->GetStyleResource(&raw) && raw) style.Attach(raw);
  ApplyPhotoEditAndWait(Environment().editProcessor, photo.Get(), style.Get());
}

// Built anew for each OK or Cancel. The functions capture this window without a reference, so the
// hooks must not be kept beyond its life; OnButton holds one during a click.
PluginWindowHooks CPluginMainWndMgr::Hooks() {
  PluginWindowHooks hooks;
  hooks.closeWindow = [this] { return CloseMainWindow(1) ? S_OK : E_FAIL; };
  hooks.hideWindow = [this] {
    if (Window* w = GetWindow()) w->Show(0);
  };
  hooks.reapplyEdit = [this] { ReapplyEdit(); };
  hooks.currentSettings = [this](tagStyleParam* out) { return CurrentSettings(out); };
  hooks.showOutOfMemoryBox = [this] {
    const std::wstring caption = LoadResString("IDS_APPTITLE"), text = LoadResString("IDS_NoEnoughMemory");
    ShowMessageBox(text.c_str(), caption.c_str(), kMsgBoxOK, kMsgIconError, kMsgBoxOK);
  };
  hooks.userDataFolder = m_userDataFolder;
  return hooks;
}

void RegisterPluginMainWindow(CHostImageSet* (*hostSetOf)(CAPPFramework& framework)) {
  RegisterMainWindowService();
  RegisterPluginEditScreen();
  RegisterSidePanel();
  // The host set is looked up when the window is made, not at registration, so it need not exist
  // yet here. With no lookup function the window gets a null host: it then has no owner id and no
  // host file path.
  SetMainWindowMaker([hostSetOf](CAPPFramework& framework, MainWndEnvironment env) -> Ref<CMainWndMgr> {
    env.withFiles = false;
    Ref<CPluginMainWndMgr> window = Make<CPluginMainWndMgr>(
        std::move(env), hostSetOf ? hostSetOf(framework) : nullptr, framework.Paths().userDataFolder);
    return Ref<CMainWndMgr>(window.Get());
  });
}

}  // namespace MyApp
