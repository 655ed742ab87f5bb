#pragma once
// The two rendering devices: the hardware device (GL ES through SDL2/EGL) with its device-lost manager,
// and the software device over cairo surfaces. CreateRenderDevice makes the hardware device unless told
// not to or it cannot be made, then the software one, as the application's device set-up does.

#include <memory>

#include "ui/render/Device.h"
#include "ui/render/DeviceLost.h"

namespace PubQuillon {

class SoftwareRenderDevice final : public IRenderDevice {
 public:
  SoftwareRenderDevice();
  int32_t IsHardware() const override { return 0; }
  int32_t IsLost() const override { return 0; }
  plat::GraphicsDevice* GetGraphics() const override { return graphics_.get(); }

 private:
  std::unique_ptr<plat::GraphicsDevice> graphics_;
};

class HardwareRenderDevice final : public IRenderDevice {
 public:
  // Takes a hardware drawing device (see CreateRenderDevice).
  explicit HardwareRenderDevice(std::unique_ptr<plat::GraphicsDevice> graphics);
  int32_t IsHardware() const override { return 1; }
  int32_t IsLost() const override;
  plat::GraphicsDevice* GetGraphics() const override { return graphics_.get(); }
  IDeviceLost* GetDeviceLost() override { return &manager_; }
  int32_t Service() override;
  DeviceLostManager& GetManager() { return manager_; }

  // Loses the device as a driver would (every surface dies) and tells the manager.
  void TriggerLoss();

 private:
  std::unique_ptr<plat::GraphicsDevice> graphics_;
  DeviceLostManager manager_;
};

// One reference for the caller; never null (the software device at least).
IRenderDevice* CreateRenderDevice(bool softwareOnly);

}  // namespace PubQuillon
