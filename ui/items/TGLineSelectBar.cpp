// The template grid's line select bar: a press and a sweep along the bar toggle whole lines, and the
// grid scrolls by itself while the pressed pointer stays near either end of the bar.

#include <algorithm>

#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// Turns touch input on the bar into whole-line toggles on the grid. A press stores the pointer
// position and toggles the line there; moves go through UpdateLine, which compares the line under
// the stored position with the current one. Near either end a clock callback scrolls the grid and
// calls UpdateLine with the same stored position, so the sweep goes on under a still pointer.
// Release stops the callback and resets the sweep state for the next press.
constexpr double kEdgeZone = 20;

}  // namespace

// The clone starts without a grid; a grid stores itself in the bar when its ApplyTemplate finds
// the bar by name.
Object* TGLineSelectBar::Clone() {
  auto* copy = new TGLineSelectBar;
  copy->CopyFrom(this);
  return copy;
}

void TGLineSelectBar::CopyFrom(Object* source) {
  Element::CopyFrom(source);  // the sweep state belongs to this bar alone
}

void TGLineSelectBar::Clear() {
  // The callback is registered with this bar as listener, so it has to end before the bar gives up
  // its state.
  StopAutoScroll();
  Element::Clear();
  grid_ = nullptr;
}

bool TGLineSelectBar::CanSweep() const {
  return grid_ && grid_->GetPresenter() && grid_->HasOption(kTGMultiSelect);
}

// Dereferences the grid and its presenter unchecked, so callers test CanSweep first.
int32_t TGLineSelectBar::LineAt(const DPOINT& p) const {
  TGContentPresenter* presenter = grid_->GetPresenter();
  const DPOINT relative{p.x - presenter->GetActualX(), p.y - presenter->GetActualY()};
  return presenter->GetLineAt(presenter->LocalToContent(relative));
}

// A partly selected line counts as unselected, so toggling it selects the whole line.
void TGLineSelectBar::ToggleLine(int32_t line) {
  const int32_t perLine = grid_->GetPresenter()->GetItemsPerLine();
  if (grid_->IsLineSelected(perLine, line))
    grid_->UnselectLine(perLine, line, 0);
  else
    grid_->SelectLine(perLine, line, 0);
}

void TGLineSelectBar::OnTouchDown(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!CanSweep()) return;
  grid_->RaiseSelectBracket(true);
  // With direction 0 the first move either way is not taken for a reversal.
  sweepDirection_ = 0;
  lastPosition_ = WindowToLocal(touch->GetPosition());
  const int32_t line = LineAt(lastPosition_);
  if (line != currentLine_) {
    ToggleLine(line);
    currentLine_ = line;
  }
}

void TGLineSelectBar::OnTouchMove(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  // Multi-select is not needed here: the end zones scroll the grid without it, and UpdateLine
  // makes the stricter test before it toggles.
  if (!grid_ || !grid_->GetPresenter()) return;
  TGContentPresenter* presenter = grid_->GetPresenter();
  barAutoScrollDirection_ = 0;
  lastPosition_ = WindowToLocal(touch->GetPosition());
  const DPOINT p{lastPosition_.x - presenter->GetActualX(), lastPosition_.y - presenter->GetActualY()};
  const double along = grid_->IsVertical() ? p.y : p.x;
  const double size = grid_->IsVertical() ? GetActualHeight() : GetActualWidth();
  if (along < kEdgeZone)
    barAutoScrollDirection_ = -1;
  else if (along > size - kEdgeZone)
    barAutoScrollDirection_ = 1;
  // The armed flag keeps repeated moves inside a zone from registering the callback again; such
  // moves merely refresh the direction.
  if (barAutoScrollDirection_ == 0)
    StopAutoScroll();
  else if (!autoScrollArmed_)
    StartAutoScroll();
  UpdateLine();
}

void TGLineSelectBar::UpdateLine() {
  if (!CanSweep()) return;
  const int32_t line = LineAt(lastPosition_);
  if (line == currentLine_) return;
  bool reversal = false;
  if (line > currentLine_) {
    reversal = sweepDirection_ == -1;
    sweepDirection_ = 1;
  } else {
    reversal = sweepDirection_ == 1;
    sweepDirection_ = -1;
  }
  // Turning back restores the line being left; lines a fast move jumped over stay as they were.
  if (reversal) ToggleLine(currentLine_);
  ToggleLine(line);
  currentLine_ = line;
}

void TGLineSelectBar::OnTouchUp(EventArgs* args) {
  if (!dynamic_cast<TouchEventArgs*>(args)) return;
  args->SetHandled(1);
  StopAutoScroll();
  // OnTouchDown skips a line equal to currentLine_, so without this reset a second press on the
  // same line would do nothing.
  currentLine_ = -1;
  sweepDirection_ = 0;
  if (CanSweep()) grid_->RaiseSelectBracket(false);
}

void TGLineSelectBar::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
}

void TGLineSelectBar::StartAutoScroll() {
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &TGLineSelectBar::OnAutoScrollTick};
  app->RegisterClockCallback(&entry);
  autoScrollArmed_ = 1;
}

void TGLineSelectBar::StopAutoScroll() {
  Application* app = GetApplication();
  if (!app || !autoScrollArmed_) return;
  // Names the same listener and function as the entry in StartAutoScroll, which is how the
  // registration is found again.
  const CallbackEntry entry{this, &TGLineSelectBar::OnAutoScrollTick};
  app->UnregisterClockCallback(&entry);
  autoScrollArmed_ = 0;
}

void TGLineSelectBar::OnAutoScrollTick(Object* listener, EventManager* /*sender*/, EventArgs* /*args*/) {
  auto* self = dynamic_cast<TGLineSelectBar*>(listener);
  if (!self || !self->grid_) return;
  TemplateGrid* grid = self->grid_;
  // A sixth of a cell with its gap per tick: height 90 and gap 6 give 16 units. The floor of 1
  // keeps tiny cells moving.
  const double step =
      std::max(1.0, grid->IsVertical() ? (grid->GetTemplateHeight() + grid->GetTemplateMarginV()) / 6
                                       : (grid->GetTemplateWidth() + grid->GetTemplateMarginH()) / 6);
  if (self->barAutoScrollDirection_ == 0) return;
  // At an end nothing moves and the callback stays until the pointer leaves the zone or is let go.
  if (grid->ScrollByDelta(self->barAutoScrollDirection_ * step) == 0) return;
  // The pointer has not moved, but the content under lastPosition_ has, so the line there may be a
  // new one.
  self->UpdateLine();
  self->InvalidateLayout(kLayoutChildren, true);
}

}  // namespace PubQuillon
