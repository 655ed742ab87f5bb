/*
 * Drives template strips and the looks of their items. Binding an item finds its look elements in
 * the presenter and starts hover tracking, updating fills in picture or colour, and selecting
 * switches the looks and, if asked to notify, reports to the owner panel. Unbinding, detaching and
 * clearing stop the tracking. The strip class listens to its grid for scrolling and template
 * changes to keep the arrows right. m_element and m_tracking tie an item to the presenter that
 * holds its handler, so they must change in step.
 */
#include "app/panels/FeatureGridItem.h"

#include <string>

#include "app/view/DisplayLayer.h"
#include "codec/facade/ImageIOTools.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/ElementIds.h"

namespace MyApp {
namespace {

using PubQuillon::TemplateGrid;

// Offsets below this count as the strip's start.
constexpr double kStartOffset = 1e-5;

// Accepts null, so a presenter that lacks one of the looks needs no special case in the callers.
void ShowElement(Element* e, bool visible) {
  if (e) e->SetVisible(visible ? 1 : 0);
}

// A new image source over `image` (an empty one without) for an Image element of the presenter.
void ShowImage(Element* presenter, const char* name, CImageData* image) {
  auto* picture = dynamic_cast<PubQuillon::Image*>(FindElementByName(presenter, name));
  if (!picture) return;
  CAppAutoPtr<CQuillonImageData> source(new CQuillonImageData(image));
  // Set even when there is no image, so the element does not go on showing an earlier picture.
  picture->SetImageThumb(source.Get());
}

}  // namespace

// ---- Strip ---------------------------------------------------------------------------------------

CEffectParamTemplateGrid::CEffectParamTemplateGrid(TemplateGrid* grid, uint32_t extraFlags,
                                                   int32_t keepOneSelected, CMyTemplateGridCallBack* owner)
    : CMyTemplateGridCtrl(grid, extraFlags, keepOneSelected, owner) {}

int32_t CEffectParamTemplateGrid::AttachItemCustomizer() {
  const int32_t attached = CMyTemplateGridCtrl::AttachItemCustomizer();
  FindArrows();
  BindOwnEvents(true);
  return attached;
}

void CEffectParamTemplateGrid::DetachGrid() {
  // Handlers come off first, because BindOwnEvents can do nothing once m_grid is gone.
  BindOwnEvents(false);
  m_back = nullptr;
  m_forward = nullptr;
  CMyTemplateGridCtrl::DetachGrid();
}

// Called at attach and again each time the grid's template is applied, as the named parts may not
// exist before that. Once m_arrowsFound is set, later calls return at once.
void CEffectParamTemplateGrid::FindArrows() {
  if (m_arrowsFound || !m_grid) return;
  m_back = FindElementByName(m_grid.Get(), "polarul");
  m_forward = FindElementByName(m_grid.Get(), "polardr");
  if (m_back || m_forward) m_arrowsFound = true;
}

void CEffectParamTemplateGrid::BindOwnEvents(bool bind) {
  // Binding twice would deliver each event twice; the flag makes a repeated call with the same
  // value harmless.
  if (!m_grid || bind == m_ownEventsBound) return;
  m_ownEventsBound = bind;
  for (EventId id :
       {PubQuillon::kEventTemplateScrollOffsetChanged, PubQuillon::kEventFinishedApplyTemplate}) {
    if (bind)
      m_grid->AddHandler(id, this, &CEffectParamTemplateGrid::OnGridEvent);
    else
      m_grid->RemoveHandler(id, this, &CEffectParamTemplateGrid::OnGridEvent);
  }
}

void CEffectParamTemplateGrid::OnGridEvent(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = static_cast<CEffectParamTemplateGrid*>(listener);
  if (!args) return;
  // Keeps the strip alive until the handler returns, even if the work below drops the last other
  // reference.
  Ref<Object> hold(self);
  if (args->GetEventId() == PubQuillon::kEventTemplateScrollOffsetChanged)
    self->OnScrollOffsetChanged();
  else
    self->OnFinishedApplyTemplate();
}

// Does nothing until both arrows are known. With a scroll extent of 300, offset 0 disables back
// and enables forward, 120 enables both, and 300 disables forward.
void CEffectParamTemplateGrid::OnScrollOffsetChanged() {
  if (!m_grid || !m_back || !m_forward) return;
  const double offset = m_grid->GetScrollOffset();
  const double maximum = std::max(0.0, m_grid->GetScrollExtent());
  if (offset < kStartOffset) {
    m_back->SetEnable(0);
    m_forward->SetEnable(1);
    return;
  }
  m_back->SetEnable(1);
  m_forward->SetEnable(offset < maximum ? 1 : 0);
}

void CEffectParamTemplateGrid::OnFinishedApplyTemplate() {
  FindArrows();
}

void CEffectParamTemplateGrid::UnselectAll() {
  if (!m_grid) return;
  // Raised before the grid clears its selection, so that OnTemplateSelectEnd ignores events
  // arriving during the call. Otherwise the base could select an item again to keep one chosen.
  m_clearing = true;
  m_userSelection = 0;
  m_grid->UnselectAll();
  // -1 stands for no item, so no later step takes an old index for the current selection.
  m_current = m_previous = -1;
  m_clearing = false;
}

void CEffectParamTemplateGrid::OnTemplateSelectEnd(EventArgs* args) {
  if (m_clearing) return;
  CMyTemplateGridCtrl::OnTemplateSelectEnd(args);
}

// ---- Item looks ----------------------------------------------------------------------------------

void CFeatureGridItemBase::FindLooks(Element* presenter) {
  m_roll = FindElementByName(presenter, m_rollName);
  m_select = FindElementByName(presenter, m_selectName);
  m_norm = FindElementByName(presenter, m_normName);
}

void CFeatureGridItemBase::ReleaseLooks() {
  m_roll = nullptr;
  m_select = nullptr;
  m_norm = nullptr;
}

// Selection wins over hover: with both true only the selected look shows, so at most one look is
// visible.
void CFeatureGridItemBase::ShowLook(bool selected, bool hover) {
  ShowElement(m_select.Get(), selected);
  ShowElement(m_norm.Get(), !selected && !hover);
  ShowElement(m_roll.Get(), !selected && hover);
}

// Works on the presenter in m_element at the time of the call. Tracking must therefore stop before
// m_element changes, or the handler would stay on the old presenter. Repeating the current state
// does nothing.
void CFeatureGridItemBase::TrackHover(bool on) {
  Element* presenter = m_element.Get();
  if (!presenter || on == m_tracking) return;
  m_tracking = on;
  if (on)
    presenter->AddHandler(PubQuillon::kEventPropertyChanged, this, &CFeatureGridItemBase::OnPresenterChanged);
  else
    presenter->RemoveHandler(PubQuillon::kEventPropertyChanged, this,
                             &CFeatureGridItemBase::OnPresenterChanged);
}

void CFeatureGridItemBase::OnPresenterChanged(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = static_cast<CFeatureGridItemBase*>(listener);
  auto* change = dynamic_cast<PubQuillon::PropertyChgArgs*>(args);
  // The event reports changes of other properties too; only the pointer entering or leaving
  // matters here.
  if (!change || change->GetPropertyId() != PubQuillon::kPropIsMouseOver) return;
  Element* presenter = self->m_element.Get();
  // Without a hover look the normal one is left alone, since hiding it would leave the item with
  // no look at all.
  if (!presenter || !self->m_roll) return;
  Ref<Object> hold(self);
  const bool hover = presenter->IsMouseOver() != 0;
  if (self->m_selected) {
    ShowElement(self->m_norm.Get(), false);
    ShowElement(self->m_roll.Get(), false);
  } else {
    ShowElement(self->m_norm.Get(), !hover);
    ShowElement(self->m_roll.Get(), hover);
  }
}

void CFeatureGridItemBase::Detach() {
  StopHoverTracking();
  ReleaseLooks();
}

// Leaves the look references in place; the colour swatch overrides this to drop them as well.
void CFeatureGridItemBase::UnbindItem(Element* /*grid*/, int32_t /*index*/, Element* /*presenter*/) {
  StopHoverTracking();
}

void CFeatureGridItemBase::Clear() {
  // Ahead of the base's Clear, because TrackHover can't remove the handler without m_element.
  StopHoverTracking();
  ReleaseLooks();
  CGridItemBase::Clear();
}

// ---- Template thumbnail --------------------------------------------------------------------------

CFeatureGridItem::CFeatureGridItem(IFeatureGridOwner* owner, CfgTemplate* item)
    : CFeatureGridItemBase(owner), m_template(item) {
  m_rollName = "Item_Roll";
  m_selectName = "Item_Select";
  m_normName = "Item_Norm";
}

void CFeatureGridItem::BindItem(Element* /*grid*/, int32_t /*index*/, Element* presenter, int32_t selected) {
  if (!presenter) return;
  // While m_element still names the previous presenter, so its handler is removed from the right
  // one.
  StopHoverTracking();
  m_element = presenter;
  m_selected = selected;
  FindLooks(presenter);
  // Hover starts hidden even if the pointer is already there; the next change of the mouse-over
  // property corrects it.
  ShowElement(m_roll.Get(), false);
  ShowElement(m_select.Get(), selected != 0);
  ShowElement(m_norm.Get(), selected == 0);
  TrackHover(true);
}

void CFeatureGridItem::UpdateItem(Element* /*grid*/, int32_t /*index*/, Element* presenter) {
  if (!presenter) return;
  CAppAutoPtr<CImageData> thumbnail;
  if (m_template) {
    CImageData* raw = nullptr;
    // A failed call or a null result leaves the thumbnail empty, and the element is then given an
    // empty source.
    if (m_template->GetThumbnail(&raw) == S_OK && raw) thumbnail.Attach(raw);
  }
  ShowImage(presenter, "img_display", thumbnail.Get());
  // The looks belong to the bound presenter, so an update for another one must not touch them.
  if (m_element.Get() == presenter) ShowLook(m_selected != 0, false);
}

void CFeatureGridItem::Select(int32_t selected, int32_t index, int32_t notify) {
  m_selected = selected;
  if (Element* presenter = m_element.Get()) {
    Element* chosen = FindElementByName(presenter, m_selectName);
    Element* normal = FindElementByName(presenter, m_normName);
    // Switched only as a pair; with one missing, hiding the other could leave the item blank.
    if (chosen && normal) {
      ShowElement(chosen, selected != 0);
      ShowElement(normal, selected == 0);
    }
  }
  // A selection made with notify 0 stays silent, which lets a panel set its strip without hearing
  // its own change. Deselecting is not reported either.
  if (selected && m_owner && notify) NotifyOwner(index);
}

void CFeatureGridItem::NotifyOwner(int32_t /*index*/) {
  if (m_owner) m_owner->OnTemplateSelected(m_template.Get());
}

// Independent of Select, so a click can be reported without the selection changing.
void CFeatureGridItem::Clicked(EventManager* /*sender*/, EventArgs* /*args*/, int32_t /*index*/) {
  if (m_owner) m_owner->OnTemplateClicked(m_template.Get());
}

std::string CFeatureGridItem::GetTemplateName() const {
  return m_template ? m_template->GetName() : std::string();
}

void CFeatureGridItem::GetTemplateColors(int32_t out[5]) const {
  // Clears the count in out[4] as well, so an item without a template reports zero colours.
  for (int i = 0; i < 5; ++i) out[i] = 0;
  if (m_template) m_template->GetColors(out);
}

// ---- Colour swatch -------------------------------------------------------------------------------

CSelectColorGridItem::CSelectColorGridItem(IFeatureGridOwner* owner, int32_t color, CImageData* layer)
    : CFeatureGridItemBase(owner), m_color(color), m_layer(layer) {
  m_rollName = "_Roll";
  m_selectName = "_Chk";
  m_normName = "_Norm";
}

void CSelectColorGridItem::BindItem(Element* /*grid*/, int32_t /*index*/, Element* presenter,
                                    int32_t selected) {
  if (!presenter) return;
  StopHoverTracking();
  ReleaseLooks();
  m_element = presenter;
  FindLooks(presenter);
  ShowElement(m_roll.Get(), false);
  ShowElement(m_select.Get(), selected != 0);
  ShowElement(m_norm.Get(), selected == 0);
  TrackHover(true);
}

void CSelectColorGridItem::UpdateItem(Element* grid, int32_t index, Element* presenter) {
  if (!grid || !presenter) return;
  // The swatch colour holds red in its low byte and the element wants it in the third, with opaque
  // alpha on top: 0x0000FF becomes 0xFFFF0000.
  if (Element* patch = FindElementByName(presenter, "Pan_BlushColor"))
    patch->SetBkColor(0xFF000000u | SwapRedBlue(static_cast<uint32_t>(m_color)));
  ShowImage(presenter, "Img_BlushMask", m_layer.Get());
  if (auto* number = dynamic_cast<PubQuillon::TextBlock*>(FindElementByName(presenter, "Txt_Num"))) {
    number->SetForeground(0xFFFFFFFFu);
    // The index counts from 0, so the first swatch reads "1".
    number->SetText(std::to_wstring(index + 1).c_str());
  }
}

void CSelectColorGridItem::UnbindItem(Element* /*grid*/, int32_t /*index*/, Element* /*presenter*/) {
  StopHoverTracking();
  ReleaseLooks();
}

void CSelectColorGridItem::Select(int32_t selected, int32_t index, int32_t notify) {
  m_selected = selected;
  // Looked up anew, because unbinding drops the references.
  if (Element* presenter = m_element.Get()) FindLooks(presenter);
  if (m_select && m_norm) {
    ShowElement(m_select.Get(), selected != 0);
    ShowElement(m_norm.Get(), selected == 0);
  }
  if (!selected) return;
  // The pointer is usually still over a swatch just clicked, so the hover look is hidden to leave
  // the selected one alone.
  ShowElement(m_roll.Get(), false);
  if (m_owner && notify) NotifyOwner(index);
}

void CSelectColorGridItem::NotifyOwner(int32_t index) {
  if (m_owner) m_owner->OnColorSelected(index, m_color);
}

void CSelectColorGridItem::Detach() {
  CFeatureGridItemBase::Detach();
  // The owner pointer is uncounted; once it is null, a late Select no longer calls the panel.
  m_owner = nullptr;
}

}  // namespace MyApp
