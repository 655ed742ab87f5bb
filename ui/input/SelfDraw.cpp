#include "ui/input/SelfDraw.h"

#include "foundation/StringUtils.h"
#include "ui/core/QulMatrix.h"
#include "ui/render/Device.h"
#include "ui/window/Window.h"

namespace PubQuillon {

void SelfDrawEventArgs::GetWorldTransform(SelfDrawMatrix* out) const {
  if (!out) return;
  *out = SelfDrawMatrix{};
  for (int i = 0; i < 4; ++i) out->m[i][i] = 1;
  Ref<EventManager> sender = Adopt(GetSender());
  auto* element = dynamic_cast<Element*>(sender.Get());
  const QulMatrix* matrix = element ? element->GetWindowMatrix() : nullptr;
  if (!matrix) return;
  const double* m = matrix->m;
  out->m[0][0] = static_cast<float>(m[0]);
  out->m[0][1] = static_cast<float>(m[1]);
  out->m[0][2] = static_cast<float>(m[2]);
  out->m[1][0] = static_cast<float>(m[3]);
  out->m[1][1] = static_cast<float>(m[4]);
  out->m[1][2] = static_cast<float>(m[5]);
  out->m[2][2] = 1;
  out->m[3][0] = static_cast<float>(m[6]);
  out->m[3][1] = static_cast<float>(m[7]);
  out->m[3][2] = 0;
  out->m[3][3] = 1;
}

Object* SelfDraw::Clone() {
  auto* copy = new SelfDraw;
  copy->CopyFrom(this);
  return copy;
}

EventId SelfDraw::GetEventIdByName(const char* name) {
  static constexpr struct {
    const char* name;
    EventId id;
  } kEvents[] = {{"MovePass", kEventSelfDrawMovePass},
                 {"Render", kEventSelfDrawRender},
                 {"DeviceLost", kEventSelfDrawDeviceLost},
                 {"Reset", kEventSelfDrawReset}};
  if (name)
    for (const auto& e : kEvents)
      if (MyApp::CompareNoCase(name, e.name) == 0) return e.id;
  return Element::GetEventIdByName(name);
}

void SelfDraw::RaiseSelfDraw(EventId id) {
  Ref<SelfDraw> self(this);
  IRenderDevice* device = GetWindow() ? GetWindow()->GetRenderDevice() : nullptr;
  const bool software = device && !device->IsHardware();
  const bool deviceEvent = id == kEventSelfDrawDeviceLost || id == kEventSelfDrawReset;
  plat::GraphicsDevice* drawing = device ? device->GetGraphics() : nullptr;
  auto args = Make<SelfDrawEventArgs>(id, this, software ? nullptr : drawing);
  if (software) args->SetGraphics(drawing);
  if (id == kEventSelfDrawRender) args->SetPaint(GetPaint());
  // A hardware device's drawing device is in use for the length of a device event.
  IDeviceLost* lost = !software && deviceEvent && device ? device->GetDeviceLost() : nullptr;
  int64_t token = 0;
  if (lost) lost->BeginUse(&token);
  RaiseRoutedEvent(args.Get());
  if (lost) lost->EndUse(&token);
}

void SelfDraw::RenderBackground() {
  // The owner draws in place of the background colour.
  RaiseSelfDraw(kEventSelfDrawRender);
}

int32_t SelfDraw::GetClipRect(DRect* out) {
  const int32_t result = Element::GetClipRect(out);
  RaiseSelfDraw(kEventSelfDrawMovePass);
  return result;
}

void SelfDraw::OnDeviceLostCore() {
  RaiseSelfDraw(kEventSelfDrawDeviceLost);
}

void SelfDraw::OnDeviceRestoredCore() {
  RaiseSelfDraw(kEventSelfDrawReset);
}

void SelfDraw::Invalidate() {
  InvalidateVisual(true);
  if (Window* w = GetWindow()) w->RequestRepaint();
}

}  // namespace PubQuillon
