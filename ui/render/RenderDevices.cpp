/*
 * Pairs each drawing device with its loss handling and falls back to software when GL ES is
 * unavailable.
 */
#include "ui/render/RenderDevices.h"

#include <utility>

namespace PubQuillon {

SoftwareRenderDevice::SoftwareRenderDevice() : graphics_(plat::CreateSoftwareGraphics()) {}

// The reset callback uses `graphics_` through `this`; being declared before `manager_`, it is
// built first and destroyed last.
HardwareRenderDevice::HardwareRenderDevice(std::unique_ptr<plat::GraphicsDevice> graphics)
    : graphics_(std::move(graphics)), manager_([this] { return graphics_->Reset() ? 0 : 1; }) {}

int32_t HardwareRenderDevice::IsLost() const {
  int32_t lost = 0;
  manager_.IsLost(&lost);
  return lost;
}

int32_t HardwareRenderDevice::Service() {
  // Delivering first starts the recovery timer, without which Tick tries no reset.
  manager_.DeliverNotices();
  manager_.Tick();
  manager_.DeliverNotices();  // a reset in this tick is told at once
  return IsLost();
}

void HardwareRenderDevice::TriggerLoss() {
  graphics_->SimulateLoss();
  manager_.NotifyLost();
}

IRenderDevice* CreateRenderDevice(bool softwareOnly) {
  if (!softwareOnly)
    if (auto gles = plat::CreateGlesGraphics()) return new HardwareRenderDevice(std::move(gles));
  return new SoftwareRenderDevice;
}

}  // namespace PubQuillon
