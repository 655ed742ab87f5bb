/*
 * Runs the compare view: inserts its own markup tree into the view area, connects the tool bar
 * controls to zoom and compare actions, and zooms onto a face. BindElements has to succeed before
 * the controls react, and UnbindElements undoes its work. Clicks reach OnControl through one relay
 * object, and mode or zoom changes are written back to the check boxes. A face zoom asked for
 * before the fit scale is known waits on the kSlotOwn timer, and OnOwnTimer then makes a new
 * attempt.
 */
#include "app/view/NormalCompareViewer.h"

#include <algorithm>
#include <map>

#include "app/mainwnd/AppResources.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Button.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using PubQuillon::CheckBox;
using PubQuillon::Element;
using PubQuillon::EventArgs;
using PubQuillon::EventManager;

namespace {

// The order must match ToolIndex, because BindElements fills m_tools by position and the other
// methods read it by those names.
constexpr const char* kToolNames[5] = {"Chk_Compare", "Pan_LineV", "Chk_FitIn", "Btn_ZoomIn", "Btn_ZoomOut"};
enum ToolIndex { kToolCompare, kToolLine, kToolFit, kToolZoomIn, kToolZoomOut };
constexpr const char* kLabelNames[2] = {"Pan_Before", "Pan_After"};
// Returns an owning pointer, empty when the root is null or the name is not found. The pointer
// holds a reference of its own, so the one from FindName is released here.
CAppAutoPtr<Element> Named(Element* root, const char* name) {
  Element* found = nullptr;
  if (!root || !root->FindName(name, &found) || !found) return {};
  CAppAutoPtr<Element> held(found);
  found->Release();
  return held;
}

}  // namespace

CNormalCompareViewer::CNormalCompareViewer(std::wstring uiFolder, PubQuillon::Resources* resources,
                                           Element* root, Element* tools)
    : m_uiFolder(std::move(uiFolder)), m_resources(resources), m_viewRoot(root), m_toolRoot(tools) {}

CNormalCompareViewer::~CNormalCompareViewer() {
  // The timers and the relay both lead back to this object, so they are stopped before its members
  // go.
  DisarmAll();
  RegisterControlHandlers(false);
  if (m_controlEvents.Get()) m_controlEvents->Detach();
}

int32_t CNormalCompareViewer::BindElements(Element* root) {
  if (root) m_viewRoot = root;
  if (!m_viewRoot.Get()) return 0;
  // The tree is loaded once and kept, so a second call without an unbind reuses it, and m_inserted
  // keeps it from being inserted twice.
  if (!m_tree.Get()) {
    PubQuillon::MarkupFileLoader loader;
    Element* tree = nullptr;
    if (!loader.LoadElementFile(JoinPath(m_uiFolder, kPVCtrlMarkup), &tree, nullptr, m_resources) || !tree)
      return 0;
    m_tree = tree;
    tree->Release();
  }
  if (!m_inserted) {
    m_viewRoot->InsertChild(0, m_tree.Get());
    m_inserted = true;
  }
  if (!CComparePhotoViewer::BindElements(m_viewRoot.Get())) return 0;
  LeftView()->SetVisible(0);
  RightView()->SetVisible(0);
  for (int i = 0; i < 5; ++i) m_tools[i] = Named(m_toolRoot.Get(), kToolNames[i]);
  for (int i = 0; i < 2; ++i) {
    m_labels[i] = Named(m_viewRoot.Get(), kLabelNames[i]);
    if (m_labels[i].Get()) m_labels[i]->SetVisible(0);
  }
  RegisterControlHandlers(true);
  m_spotTool.Bind(this, m_viewRoot.Get());
  return 1;
}

void CNormalCompareViewer::UnbindElements() {
  m_spotTool.Unbind();
  CancelFitToFace();
  DisarmAll();
  // Must run before m_tools is cleared: RegisterControlHandlers reaches the elements through it
  // and would otherwise remove nothing.
  RegisterControlHandlers(false);
  for (auto& e : m_tools) e = nullptr;
  for (auto& e : m_labels) e = nullptr;
  CComparePhotoViewer::UnbindElements();
  // The tree leaves the view root before it is disposed of. m_viewRoot is cleared afterwards, so a
  // later BindElements needs a root passed in.
  if (m_inserted && m_viewRoot.Get() && m_tree.Get()) m_viewRoot->RemoveChild(m_tree.Get());
  m_inserted = false;
  if (m_tree.Get()) PubQuillon::Object::Dispose(m_tree.Detach());
  m_viewRoot = nullptr;
  m_toolRoot = nullptr;
}

void CNormalCompareViewer::RegisterControlHandlers(bool on) {
  // Handlers are neither added nor removed twice, because a call that repeats the current state
  // ends here.
  if (on == m_controlsOn) return;
  if (!m_controlEvents.Get())
    m_controlEvents = PubQuillon::Adopt(new ControlEvents(this, &CNormalCompareViewer::OnControl));
  for (int i : {kToolCompare, kToolFit, kToolZoomIn, kToolZoomOut}) {
    Element* e = m_tools[i].Get();
    if (!e) continue;
    if (on)
      e->AddHandler(PubQuillon::kEventClicked, m_controlEvents.Get(), &ControlEvents::OnEvent);
    else
      e->RemoveHandler(PubQuillon::kEventClicked, m_controlEvents.Get(), &ControlEvents::OnEvent);
  }
  m_controlsOn = on;
}

void CNormalCompareViewer::OnControl(EventManager* sender, EventArgs* args) {
  if (!args || args->GetEventId() != PubQuillon::kEventClicked) return;
  auto* e = dynamic_cast<Element*>(sender);
  if (!e) return;
  if (e == m_tools[kToolCompare].Get()) {
    auto* check = dynamic_cast<CheckBox*>(e);
    const int32_t mode = check && check->GetIsChecked() ? kCompareBoth : kCompareRightOnly;
    SetCompareMode(mode);
    // The listener is told from the click path, not from this class's SetCompareMode.
    if (GetCompareModeListener()) GetCompareModeListener()->OnCompareModeChanged(mode);
  } else if (e == m_tools[kToolFit].Get()) {
    auto* check = dynamic_cast<CheckBox*>(e);
    if (check && check->GetIsChecked())
      ZoomToFitAnimated(true);
    else
      ZoomToActualSize(true);
  } else if (e == m_tools[kToolZoomIn].Get()) {
    OnWheelZoom(true, false);
    UpdateZoomControls();
  } else if (e == m_tools[kToolZoomOut].Get()) {
    OnWheelZoom(false, false);
    UpdateZoomControls();
  }
}

void CNormalCompareViewer::SetCompareMode(int32_t mode) {
  // A pending face retry would otherwise fire after the mode change and zoom the view again.
  CancelFitToFace();
  CTimedCompareViewer::SetCompareMode(mode);
  if (auto* check = dynamic_cast<CheckBox*>(m_tools[kToolCompare].Get()))
    check->SetIsChecked(mode == kCompareBoth ? 1 : 0);
  for (auto& label : m_labels)
    if (label.Get()) label->SetVisible(mode == kCompareBoth ? 1 : 0);
}

void CNormalCompareViewer::ResetFitScale() {
  CancelFitToFace();
  CTimedCompareViewer::ResetFitScale();
}

void CNormalCompareViewer::UpdateZoomControls() {
  if (m_tools[kToolZoomIn].Get()) m_tools[kToolZoomIn]->SetEnable(CanZoomIn() ? 1 : 0);
  if (m_tools[kToolZoomOut].Get()) m_tools[kToolZoomOut]->SetEnable(CanZoomOut() ? 1 : 0);
  if (auto* fit = dynamic_cast<CheckBox*>(m_tools[kToolFit].Get())) fit->SetIsChecked(GetFitState() ? 1 : 0);
}

void CNormalCompareViewer::ZoomToActualSizeAnimated(bool animated) {
  CancelFitToFace();
  CTimedCompareViewer::ZoomToActualSizeAnimated(animated);
  if (auto* fit = dynamic_cast<CheckBox*>(m_tools[kToolFit].Get())) fit->SetIsChecked(0);
}

void CNormalCompareViewer::ZoomToFitAnimated(bool animated) {
  CTimedCompareViewer::ZoomToFitAnimated(animated);
  if (auto* fit = dynamic_cast<CheckBox*>(m_tools[kToolFit].Get())) fit->SetIsChecked(1);
}

void CNormalCompareViewer::DoFitToFace(const tagFaceRect& face, bool animated) {
  int32_t w = 0;
  int32_t h = 0;
  GetPhotoSize(&w, &h);
  PubQuillon::PhotoViewer* view = GetActiveViewer(nullptr);
  const double vw = view ? view->GetActualWidth() : 0;
  const double vh = view ? view->GetActualHeight() : 0;
  // PlanFaceZoom decides and the rest carries it out: None and Refused change nothing, RetryLater
  // starts the timer, and Zoom is animated or set directly.
  const tagFaceZoomPlan plan = PlanFaceZoom(face, w, h, GetFitScale(), vw, vh, kZoomMaxScale);
  if (plan.kind == FaceZoom::None || plan.kind == FaceZoom::Refused || !view) return;
  StopZoomAnimation();
  if (plan.kind == FaceZoom::RetryLater) {
    // The face is not stored for the retry. OnOwnTimer asks m_faceSource again, so the next
    // attempt uses the face that is current by then.
    ScheduleFitToFace(kFaceZoomRetryMs);
    return;
  }
  const tagZoomOffset target{plan.offsetX, plan.offsetY};
  // When ZoomToRect returns false, scale and offset are set at once, just as for a request without
  // animation.
  if (!animated || !ZoomToRect(plan.scale, target)) {
    SetScale(plan.scale);
    SetOffset(target);
  }
  UpdateZoomControls();
}

void CNormalCompareViewer::ScheduleFitToFace(int32_t ms) {
  Arm(kSlotOwn, ms);
}
void CNormalCompareViewer::CancelFitToFace() {
  Disarm(kSlotOwn);
}

void CNormalCompareViewer::StopAllZoom() {
  CancelFitToFace();
  StopZoomAnimation();
}

void CNormalCompareViewer::ShowCompareControls(bool visible) {
  for (int i : {kToolCompare, kToolLine})
    if (m_tools[i].Get()) m_tools[i]->SetVisible(visible ? 1 : 0);
}

bool CNormalCompareViewer::IsCompareControlShown() const {
  return m_tools[kToolCompare].Get() && m_tools[kToolCompare]->IsVisible();
}

bool CNormalCompareViewer::IsCompareChecked() const {
  auto* check = dynamic_cast<CheckBox*>(m_tools[kToolCompare].Get());
  return check && check->GetIsChecked();
}

void CNormalCompareViewer::OnOwnTimer() {
  // Disarmed first so that the timer fires once. DoFitToFace may arm it again, and disarming
  // afterwards would cancel that new retry.
  Disarm(kSlotOwn);
  tagFaceRect face;
  if (m_faceSource && m_faceSource(m_faceContext, &face)) DoFitToFace(face, true);
}

}  // namespace MyApp
