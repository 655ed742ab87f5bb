/*
 * Runs the window in which a photo's skin mask is painted, from creation to OK or Cancel. Clicks,
 * keys and the wheel become changes to the tool state or calls on the mask session, and after a
 * change to the painting UpdateButtons repaints the overlay. The painting view asks for the
 * current tool through a callback, so tool changes need not be pushed to it. Creation builds the
 * session, then the view on it, then the navigator on the view's viewer, and closing takes them
 * down in the opposite order. Session and view can be null, so their users test for that.
 */
#include "app/skinmask/SkinSelectDlg.h"

#include "app/framework/Interfaces.h"
#include "app/library/LibraryServices.h"
#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/TextBlock.h"
#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

constexpr const char* kSection = "SkinSelectDlg";
// Position i here and in the eraser list stands for radius kSkinToolRadii[i], so the order of the
// names matters.
constexpr const char* kBrushBoxes[5] = {"Chk_BSize1", "Chk_BSize2", "Chk_BSize3", "Chk_BSize4", "Chk_BSize5"};
constexpr const char* kEraserBoxes[5] = {"Chk_ESize1", "Chk_ESize2", "Chk_ESize3", "Chk_ESize4",
                                         "Chk_ESize5"};
// Usage report of the help button.
constexpr int32_t kUsageSkinHelp = 3502;

std::string NameOf(EventManager* sender) {
  auto* e = dynamic_cast<Element*>(sender);
  return e && e->GetName() ? e->GetName() : "";
}

void SetChecked(Element* e, bool on) {
  if (auto* box = dynamic_cast<CheckBox*>(e)) box->SetIsChecked(on ? 1 : 0);
}

int32_t BoxIndex(const std::string& name, const char* const (&boxes)[5]) {
  for (int32_t i = 0; i < 5; ++i)
    if (name == boxes[i]) return i;
  return -1;
}

}  // namespace

CSkinSelectDlg::CSkinSelectDlg(CMainWndMgr* manager) : CAppQulShadowDlg(manager) {}

CSkinSelectDlg::~CSkinSelectDlg() = default;

int32_t CSkinSelectDlg::ShowModal(Window* owner, CMediaInfo* photo) {
  m_outOfMemory = false;
  if (!CreateOn(owner, photo)) return kDialogCancelled;
  const int32_t result = DoModal(1, 1);
  // OnOutOfMemory only sets the flag and ends the loop; the manager hears of it here, once the
  // dialog is over.
  if (m_outOfMemory && m_manager) m_manager->OnDialogOutOfMemory();
  return result;
}

int32_t CSkinSelectDlg::CreateOn(Window* owner, CMediaInfo* photo) {
  Application* app = m_manager ? m_manager->GetApplicationObject() : nullptr;
  if (!app || !owner || !m_manager->GetSkinResources()) return 0;
  // Set before Create, as DidCreate reads both the photo and the maximized state.
  m_photo = photo;
  m_mainMaximized = m_manager->IsMaximized() != 0;
  int32_t sw = 0, sh = 0;
  plat::GetWindowSystem().GetScreenSize(&sw, &sh);
  SkinRect work{0, 0, sw, sh};
  const std::vector<plat::MonitorDesc> monitors = plat::GetWindowSystem().GetMonitors();
  if (!monitors.empty())
    work = SkinRect{monitors[0].work.left, monitors[0].work.top, monitors[0].work.right,
                    monitors[0].work.bottom};
  // The dialog is sized from the main window's restored rectangle, so a maximized main window does
  // not inflate it; DidCreate maximizes the dialog in that case.
  const ScreenRect restored = m_manager->GetRestoredRect();
  const SkinRect r = SkinDialogRect(work, restored.Width(), restored.Height());
  const std::wstring path = JoinPath(m_manager->GetUiFolder(), L"LX_SkinSelectDlg.xml");
  return Create(kDialogExStyle, kDialogStyle, path.c_str(), nullptr,
                ScreenRect{r.left, r.top, r.right, r.bottom}, app, owner, m_manager->GetSkinResources(), 1);
}

void CSkinSelectDlg::DidCreate() {
  CAppQulShadowDlg::DidCreate();
  if (!GetNative() || !GetContent()) return;
  SetMinimumSize(kSkinDialogMinWidth, kSkinDialogMinHeight);
  SetWindowStyleFlags((GetStyleFlags() | kStyleResizable | kStyleFlag2) & ~(kStyleFlag4 | kStyleMinimizeBox));
  SetRootElement(GetContent());
  BindCaptionButton("Dpl_Title", kCaptionArea);
  // Chk_Restore takes part twice, excluded from the caption area and as the maximize button, so
  // DidClose has to undo both bindings.
  for (const char* part : {"Btn_Close", "Btn_Help", "Chk_Restore"}) BindCaptionButton(part, kCaptionExclude);
  BindCaptionButton("Chk_Restore", kCaptionMaxRestore);

  // Read before the view and the mode controls are set up, since both take their tool from
  // m_tools.
  LoadToolSettings();
  // Without a photo or the Dpl_View element there is no session; the dialog still opens, and OK
  // then simply confirms.
  if (m_photo && FindUnderRoot("Dpl_View")) {
    SkinMaskSession::Tuning tuning;
    if (ILibraryServices* services = m_photo->GetFramework()) {
      tuning.threshold = services->GetAppInt(L"SkinSelectDlg", L"Threshold", kSkinDefaultThreshold);
      tuning.maxSize = services->GetAppInt(L"SkinSelectDlg", L"MaxSize", kSkinDefaultMaxSize);
      tuning.maxFaceMultiple =
          services->GetAppInt(L"SkinSelectDlg", L"MaxFaceMultiple", kSkinDefaultMaxFaceMultiple);
    }
    SkinMaskSession::Hooks hooks;
    // m_requestAutoMask and m_clock are copied into the hooks, so setting them later does not
    // reach this session. The lambdas that capture the dialog's pointer stay valid because
    // DidClose destroys the session.
    hooks.requestAutoMask = m_requestAutoMask;
    hooks.showWaiting = [this](bool show, bool spin) { ShowWaiting(show, spin); };
    hooks.clock = m_clock ? m_clock : [] { return static_cast<int32_t>(plat::GetTickCount()); };
    hooks.outOfMemory = [this] { OnOutOfMemory(); };
    m_session = std::make_unique<SkinMaskSession>(m_photo->GetFramework(), tuning, std::move(hooks));
    // The result is not needed: without an overlay the view is still created, and the overlay can
    // follow when the automatic mask arrives. The cover further down goes up only when the request
    // for that mask is accepted.
    m_session->LoadPhoto(m_photo);
    CreatePaintingView();
    if (Element* tips = FindUnderRoot("Dpl_Tips"))
      tips->SetVisible(m_session->WorkingSize().resampled ? 1 : 0);
    // A photo whose masks are not both ready opens behind the cover until the automatic mask arrives.
    if ((m_photo->GetSkinMaskStatus() != kImageStatusReady ||
         m_photo->GetAutoSkinMaskStatus() != kImageStatusReady) &&
        m_requestAutoMask && m_requestAutoMask(m_photo))
      ShowWaiting(true, true);
  }
  CreateNavigator();
  m_tools.Activate(kSkinModeBrush);
  UpdateModeControls();
  UpdateSizeChecks(true);
  UpdateButtons();
  Focus("Btn_OK");
  // Bound after the controls have their first state, so setting the check boxes above runs none of
  // these handlers.
  BindCommands();
  if (m_mainMaximized) ShowWindow(SW_SHOWMAXIMIZED);
  CenterWindow(kCenterOnWindow, GetOwnerWindow());
}

// Strokes and overlay are in working pixels, so the picture handed to the view needs the working
// size as well. A 4000 x 3000 photo with MaxSize 2000 is shown at 2000 x 1500; a photo that is not
// resampled is shown as it is.
void CSkinSelectDlg::CreatePaintingView() {
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> original;
  if (m_photo->GetOrgImageStatus() == kImageStatusReady && m_photo->GetOrgImage(&raw)) original.Attach(raw);
  m_workingImage = original;
  const SkinWorkingSize& size = m_session->WorkingSize();
  if (original && size.resampled) {
    ILibraryServices* services = m_photo->GetFramework();
    CImageIOTools* tools = services ? services->GetImageIOTools() : nullptr;
    CImageData* resized = nullptr;
    // Emptied before the attempt, so a failed resize leaves the view without a picture rather than
    // with the full-size one, whose pixels would not line up with the overlay.
    m_workingImage = nullptr;
    if (tools && tools->ResizeImage(original.Get(), &resized, SIZE{size.width, size.height}) && resized)
      m_workingImage.Attach(resized);
  }
  m_view = std::make_unique<CSkinSelectView>(
      FindUnderRoot("Dpl_View"), m_session.get(),
      [this] {
        return CSkinSelectView::Tool{m_tools.GetEditMode(), m_tools.GetToolRadius()};
      },
      [this] { UpdateButtons(); });
  if (!m_view->Create(m_manager->GetUiFolder(), m_workingImage.Get())) m_view.reset();
}

void CSkinSelectDlg::CreateNavigator() {
  if (!m_view) return;
  m_navigator = Make<CNavigatorMgr>(m_manager ? m_manager->GetFramework() : nullptr, m_manager,
                                    FindUnderRoot("Pan_Navigator"), m_view->Viewer(),
                                    m_manager ? m_manager->Environment().photoSet : nullptr);
  if (!m_navigator->Create()) {
    m_navigator = nullptr;
    return;
  }
  if (m_navigator->GetPicture()) {
    m_navigator->GetPicture()->SetPhoto(m_photo);
    m_navigator->GetPicture()->Refresh();
  }
  // The bar runs from the scale at which the photo fits to the largest scale.
  m_navigator->UpdateZoomRange();
  m_navigator->UpdateZoomText(1, 1);
}

// OnClick finds its branch by element name, so a new button needs its name here and a branch
// there. Property-changed events arrive for other properties too, which is why the hover handlers
// go through HoverChange.
void CSkinSelectDlg::BindCommands() {
  for (const char* name : {"Btn_OK", "Btn_Cancel", "Btn_Close", "Btn_Help", "Chk_Brush", "Chk_Eraser",
                           "Chk_Drag", "Btn_Revert", "Btn_Reset", "Btn_Undo", "Btn_Redo"})
    BindNamed(name, kEventClicked, &CSkinSelectDlg::OnClick);
  for (const char* name : kBrushBoxes) BindNamed(name, kEventClicked, &CSkinSelectDlg::OnClick);
  for (const char* name : kEraserBoxes) BindNamed(name, kEventClicked, &CSkinSelectDlg::OnClick);
  for (const char* name : {"Chk_Brush", "Chk_Eraser", "Chk_Drag"})
    BindNamed(name, kEventPropertyChanged, &CSkinSelectDlg::OnToolHover);
  for (const char* name : kBrushBoxes) BindNamed(name, kEventPropertyChanged, &CSkinSelectDlg::OnSizeHover);
  for (const char* name : kEraserBoxes) BindNamed(name, kEventPropertyChanged, &CSkinSelectDlg::OnSizeHover);
}

namespace {

// The element whose pointer-over state changed, or null for any other change.
Element* HoverChange(EventManager* sender, EventArgs* args) {
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (!change || change->GetPropertyId() != kPropIsMouseOver) return nullptr;
  return dynamic_cast<Element*>(sender);
}

}  // namespace

// When the pointer leaves a box, the label goes back to the tool in use; while it is over one, the
// label names that box's tool without switching to it.
void CSkinSelectDlg::OnToolHover(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CSkinSelectDlg*>(listener);
  Element* box = HoverChange(sender, args);
  if (!box) return;
  Ref<Object> hold(self);
  if (!box->IsMouseOver()) {
    self->ShowToolName(self->m_tools.GetEditMode());
    return;
  }
  const std::string name = NameOf(sender);
  self->ShowToolName(name == "Chk_Eraser" ? kSkinModeEraser
                     : name == "Chk_Drag" ? kSkinModePan
                                          : kSkinModeBrush);
}

void CSkinSelectDlg::OnSizeHover(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CSkinSelectDlg*>(listener);
  Element* box = HoverChange(sender, args);
  if (!box || !self->m_view) return;
  Ref<Object> hold(self);
  if (!box->IsMouseOver()) {
    self->m_view->ShowBrushPreview(false, 0, 0);
    return;
  }
  const std::string name = NameOf(sender);
  int32_t index = BoxIndex(name, kBrushBoxes);
  if (index < 0) index = BoxIndex(name, kEraserBoxes);
  if (index >= 0) self->PreviewSize(box, kSkinToolRadii[index]);
}

void CSkinSelectDlg::PreviewSize(Element* box, int32_t radius) {
  if (m_view && box) m_view->ShowBrushPreview(true, box->GetActualY() + box->GetActualHeight() * 0.5, radius);
}

void CSkinSelectDlg::LoadToolSettings() {
  IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
  if (!profile) return;
  m_tools.SetRadii(profile->GetUserInt(kSection, "BrushRadius", kSkinDefaultRadius),
                   profile->GetUserInt(kSection, "EraserRadius", kSkinDefaultRadius));
  const int32_t mode = profile->GetUserInt(kSection, "EditMode", kSkinModeNone);
  // A stored value other than these three is ignored, and m_tools keeps the mode it has.
  if (mode == kSkinModeBrush || mode == kSkinModeEraser || mode == kSkinModePan) m_tools.SetEditMode(mode);
  // UpdateModeControls leaves the size group alone in pan mode, so the group to show has to be
  // chosen here.
  if (mode == kSkinModePan) m_shownGroup = SkinToolState::Group::kBrush;
}

void CSkinSelectDlg::SaveToolSettings() {
  IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
  if (!profile) return;
  profile->SetUserInt(kSection, "BrushRadius", m_tools.GetBrushRadius());
  profile->SetUserInt(kSection, "EraserRadius", m_tools.GetEraserRadius());
  profile->SetUserInt(kSection, "EditMode", m_tools.GetEditMode());
}

void CSkinSelectDlg::OnClick(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CSkinSelectDlg*>(listener);
  // Keeps the dialog alive until the handler returns, since OK and Cancel end it from inside this
  // call.
  Ref<Object> hold(self);
  const std::string name = NameOf(sender);
  if (name == "Btn_OK") {
    self->OnOK();
  } else if (name == "Btn_Cancel" || name == "Btn_Close") {
    self->OnCancel();
  } else if (name == "Btn_Help") {
    if (self->m_manager) {
      self->m_manager->ReportUsage(kUsageSkinHelp, 1);
      self->m_manager->OpenFaqPage();
    }
  } else if (name == "Chk_Brush" || name == "Chk_Eraser" || name == "Chk_Drag") {
    // A tool box cannot be unchecked by a click: the current one is checked again.
    self->SetEditMode(name == "Chk_Brush"    ? kSkinModeBrush
                      : name == "Chk_Eraser" ? kSkinModeEraser
                                             : kSkinModePan);
    // SetEditMode updates the controls only when the mode changes. A click on the current tool
    // changes nothing there but has toggled its box, so the update is made here regardless.
    self->UpdateModeControls();
  } else if (name == "Btn_Revert") {
    self->Revert();
  } else if (name == "Btn_Reset") {
    self->Reset();
  } else if (name == "Btn_Undo") {
    self->Undo();
  } else if (name == "Btn_Redo") {
    self->Redo();
  } else if (const int32_t b = BoxIndex(name, kBrushBoxes); b >= 0) {
    if (self->m_tools.OnSizeClicked(SkinToolState::Group::kBrush, b)) self->UpdateModeControls();
    self->UpdateSizeChecks(false);
  } else if (const int32_t e = BoxIndex(name, kEraserBoxes); e >= 0) {
    if (self->m_tools.OnSizeClicked(SkinToolState::Group::kEraser, e)) self->UpdateModeControls();
    self->UpdateSizeChecks(false);
  }
}

void CSkinSelectDlg::SetEditMode(int32_t mode) {
  if (m_tools.SetEditMode(mode)) UpdateModeControls();
}

void CSkinSelectDlg::UpdateModeControls() {
  const int32_t mode = m_tools.GetEditMode();
  SetChecked(FindUnderRoot("Chk_Brush"), mode == kSkinModeBrush);
  SetChecked(FindUnderRoot("Chk_Eraser"), mode == kSkinModeEraser);
  SetChecked(FindUnderRoot("Chk_Drag"), mode == kSkinModePan);
  // Drag mode also stays on while the space bar pans, so switching tools with the bar held down
  // does not stop the pan.
  if (m_view) m_view->Viewer()->SetDragMode(mode == kSkinModePan || m_view->IsSpacePanning());
  // In pan mode the size group last shown stays visible, and the label below follows it.
  if (mode != kSkinModePan) {
    m_shownGroup = m_tools.ShownGroup(m_shownGroup);
    const bool brush = m_shownGroup == SkinToolState::Group::kBrush;
    if (Element* e = FindUnderRoot("Dpl_BrushSize")) e->SetVisible(brush ? 1 : 0);
    if (Element* e = FindUnderRoot("Dpl_EraserSize")) e->SetVisible(brush ? 0 : 1);
  }
  const bool brushShown = m_shownGroup == SkinToolState::Group::kBrush;
  if (auto* t = dynamic_cast<TextBlock*>(FindUnderRoot("Txt_Size")); t && m_manager) {
    const std::wstring text = m_manager->LoadResString(brushShown ? "IDS_BRUSH_SIZE" : "IDS_ERASER_SIZE");
    if (!text.empty()) t->SetText(text.c_str());
  }
  UpdateSizeChecks(false);
  ShowToolName(mode);
}

// Also called for a box merely pointed at, so mode need not be the current one. Values other than
// eraser and pan show the brush name, and an empty resource text leaves the label as it is.
void CSkinSelectDlg::ShowToolName(int32_t mode) {
  auto* t = dynamic_cast<TextBlock*>(FindUnderRoot("Txt_Pen"));
  if (!t || !m_manager) return;
  const char* id = mode == kSkinModeEraser ? "IDS_SKIN_ERASER"
                   : mode == kSkinModePan  ? "IDS_PAN_TOOL"
                                           : "IDS_SKIN_BRUSH";
  const std::wstring text = m_manager->LoadResString(id);
  if (!text.empty()) t->SetText(text.c_str());
}

void CSkinSelectDlg::UpdateSizeChecks(bool both) {
  for (int32_t i = 0; i < 5; ++i) {
    SetChecked(FindUnderRoot(kBrushBoxes[i]), m_tools.IsSizeChecked(SkinToolState::Group::kBrush, i, both));
    SetChecked(FindUnderRoot(kEraserBoxes[i]), m_tools.IsSizeChecked(SkinToolState::Group::kEraser, i, both));
  }
}

void CSkinSelectDlg::StepSize(bool larger) {
  Element* brushGroup = FindUnderRoot("Dpl_BrushSize");
  // The group on screen decides, not the mode, so in pan mode the visible group is stepped.
  // Without the Dpl_BrushSize element the brush group is taken.
  const auto group =
      brushGroup && !brushGroup->GetVisible() ? SkinToolState::Group::kEraser : SkinToolState::Group::kBrush;
  const int32_t before = m_tools.GetEditMode();
  m_tools.StepSize(group, larger);
  if (m_tools.GetEditMode() != before) UpdateModeControls();
  UpdateSizeChecks(false);
  // The new size is shown as an outline beside the photo (unless the pointer is over it).
  const bool brush = group == SkinToolState::Group::kBrush;
  const int32_t radius = brush ? m_tools.GetBrushRadius() : m_tools.GetEraserRadius();
  // Finds the box that belongs to the radius, as the preview is placed level with it. A radius not
  // in the table shows no preview.
  for (int32_t i = 0; i < 5; ++i)
    if (kSkinToolRadii[i] == radius)
      PreviewSize(FindUnderRoot(brush ? kBrushBoxes[i] : kEraserBoxes[i]), radius);
}

// Repaints the overlay as well as the buttons, which is why undo, redo, Reset and Revert end with
// it. Reset stays enabled while there is only something to redo, since the layer's history can
// still be cleared.
void CSkinSelectDlg::UpdateButtons() {
  if (m_view) m_view->RefreshOverlay();
  const bool canUndo = m_session && m_session->CanUndo();
  const bool canRedo = m_session && m_session->CanRedo();
  auto enable = [this](const char* name, bool on) { EnableCommand(FindUnderRoot(name), on); };
  enable("Btn_Reset", canUndo || canRedo);
  enable("Btn_Undo", canUndo);
  enable("Btn_Redo", canRedo);
  enable("Btn_Revert", true);
}

void CSkinSelectDlg::Undo() {
  // Tested again here because the keyboard reaches this method without going through the button's
  // enabled state.
  if (m_session && m_session->CanUndo()) m_session->Undo();
  UpdateButtons();
}

void CSkinSelectDlg::Redo() {
  if (m_session && m_session->CanRedo()) m_session->Redo();
  UpdateButtons();
}

void CSkinSelectDlg::Reset() {
  if (m_session && (m_session->CanUndo() || m_session->CanRedo())) m_session->ResetPainting();
  UpdateButtons();
}

void CSkinSelectDlg::Revert() {
  if (m_session) m_session->RevertToAutoMask();
  UpdateButtons();
}

// show alone puts up the cover. np_Waiting and Chk_wait need both flags, so hiding the cover turns
// them off whatever spin says.
void CSkinSelectDlg::ShowWaiting(bool show, bool spin) {
  if (Element* e = FindUnderRoot("Dpl_Cover")) e->SetVisible(show ? 1 : 0);
  if (Element* e = FindUnderRoot("np_Waiting")) e->SetVisible(show && spin ? 1 : 0);
  SetChecked(FindUnderRoot("Chk_wait"), show && spin);
}

// The session checks for itself whether the photo is its own. Without a session the photo is
// compared here, and only the cover is lifted.
void CSkinSelectDlg::OnAutoMaskFinished(CMediaInfo* photo) {
  if (m_session)
    m_session->RefreshWhenAutoSkinFinished(photo);
  else if (photo == m_photo)
    ShowWaiting(false, false);
  UpdateButtons();
}

bool CSkinSelectDlg::CoverHidden() const {
  Element* cover = FindUnderRoot("Dpl_Cover");
  return cover && !cover->GetVisible();
}

void CSkinSelectDlg::OnOutOfMemory() {
  // Only the first report counts, and only when the manager wants the dialog to end. Otherwise the
  // session goes on without the block.
  if (m_outOfMemory || !m_manager || !m_manager->EndsDialogOnOutOfMemory()) return;
  m_outOfMemory = true;
  EndModal(kDialogCancelled);  // before the loop runs it ends at once
}

void CSkinSelectDlg::OnOK() {
  if (m_session && !m_session->ApplyOK(m_redoEdit)) {
    // The masks are not ready, or the painted area was not kept: stay open, and say the latter.
    if (m_session->SaveFailed() && m_manager)
      m_manager->ShowMessageBox(m_manager->LoadResString("IDS_SKINMASK_SAVEFAILED").c_str(),
                                m_manager->LoadResString("IDS_APPTITLE").c_str(), kMsgBoxOK, kMsgIconWarning,
                                0);
    return;
  }
  EndModal(kDialogConfirmed);
}

void CSkinSelectDlg::OnCancel() {
  if (m_session) m_session->ApplyCancel();
  EndModal(kDialogCancelled);
}

// Keys, characters and the wheel are turned into a command by SkinDialogInput from a snapshot of
// the dialog's state; other messages go straight to the base class. A command carried out returns
// 1, kIgnore returns 0 without asking the base class, and kPassOn hands the message over.
int32_t CSkinSelectDlg::OnPreviewMessage(const plat::MSG& m) {
  SkinInputKind kind;
  switch (m.message) {
    case plat::WM_KEYDOWN:
      kind = SkinInputKind::kKeyDown;
      break;
    case plat::WM_KEYUP:
      kind = SkinInputKind::kKeyUp;
      break;
    case plat::WM_CHAR:
      kind = SkinInputKind::kChar;
      break;
    case plat::WM_MOUSEWHEEL:
      kind = SkinInputKind::kWheel;
      break;
    default:
      return CAppQulShadowDlg::OnPreviewMessage(m);
  }
  const plat::WindowSystem& ws = plat::GetWindowSystem();
  SkinDialogState state;
  state.coverHidden = CoverHidden();
  state.panelPresent = true;
  state.viewPresent = m_session != nullptr;
  state.strokeArmed = m_session && m_session->StrokeActive();
  state.viewerBusy = m_view && m_view->Viewer()->IsBusy();
  state.ctrl = ws.IsKeyDown(plat::VK_CONTROL) || ws.IsKeyHeld(plat::VK_CONTROL);
  state.shift = ws.IsKeyDown(plat::VK_SHIFT) || ws.IsKeyHeld(plat::VK_SHIFT);
  Application* app = GetApplicationObject();
  Element* focused = app ? app->GetFocusedElement() : nullptr;
  state.textBoxFocused = dynamic_cast<Edit2*>(focused) != nullptr;
  // The wheel turn is the signed upper half of the low 32 bits: wParam 0xFF880000 gives 0xFF88,
  // which as int16_t is -120, one notch towards the user.
  const auto wheel = static_cast<int16_t>((m.wParam >> 16) & 0xFFFF);
  const uint32_t code = static_cast<uint32_t>(m.wParam);
  const SkinCommand command = SkinDialogInput(kind, code, wheel, state);
  switch (command) {
    case SkinCommand::kPassOn:
      return CAppQulShadowDlg::OnPreviewMessage(m);
    case SkinCommand::kIgnore:
      return 0;
    case SkinCommand::kClearFocus:
      if (app) app->SetFocusedElement(nullptr);
      return 1;
    case SkinCommand::kOK:
      OnOK();
      return 1;
    case SkinCommand::kCancel:
      OnCancel();
      return 1;
    case SkinCommand::kUndo:
      Undo();
      return 1;
    case SkinCommand::kRedo:
      Redo();
      return 1;
    case SkinCommand::kModeBrush:
      // No extra refresh as after a click: a key toggles no box, so SetEditMode's own update on a
      // change is enough.
      SetEditMode(kSkinModeBrush);
      return 1;
    case SkinCommand::kModeEraser:
      SetEditMode(kSkinModeEraser);
      return 1;
    case SkinCommand::kModePan:
      SetEditMode(kSkinModePan);
      return 1;
    case SkinCommand::kSizeSmaller:
      StepSize(false);
      return 1;
    case SkinCommand::kSizeLarger:
      StepSize(true);
      return 1;
    case SkinCommand::kZoomIn:
    case SkinCommand::kZoomOut:
      // The wheel zooms about the pointer, the keys about the middle of the view.
      if (m_view)
        m_view->Viewer()->OnWheelZoom(command == SkinCommand::kZoomIn, kind == SkinInputKind::kWheel);
      return 1;
    case SkinCommand::kToggleFit:
      if (m_view) m_view->Viewer()->ToggleFit();
      return 1;
    case SkinCommand::kBeginSpacePan:
      if (m_view) m_view->BeginSpacePan();
      return 1;
    case SkinCommand::kEndSpacePan:
      if (m_view) m_view->EndSpacePan();
      return 1;
    case SkinCommand::kHelp:  // F1: the same page, not counted
      if (m_manager) m_manager->OpenFaqPage();
      return 1;
    default:
      return 1;
  }
}

// The tool settings are saved and the handlers unbound while the members they use still exist. The
// navigator uses the view's viewer and the view holds a plain pointer to the session, so they go
// in that order; the session follows before the photo pointer is cleared.
void CSkinSelectDlg::DidClose() {
  SaveToolSettings();
  for (const char* part : {"Btn_Close", "Btn_Help", "Chk_Restore"})
    UnbindCaptionButton(part, kCaptionExclude);
  UnbindCaptionButton("Chk_Restore", kCaptionMaxRestore);
  UnbindCaptionButton("Dpl_Title", kCaptionArea);
  UnbindAllHandlers();
  SetRootElement(nullptr);
  if (m_navigator) {
    m_navigator->Destroy();
    m_navigator = nullptr;
  }
  m_view.reset();
  m_session.reset();
  m_workingImage = nullptr;
  m_photo = nullptr;
  CAppQulShadowDlg::DidClose();
}

}  // namespace MyApp
