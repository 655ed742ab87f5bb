#pragma once
// The rendering device interface that windows and elements draw through, and the device-lost service
// of a hardware device. Two devices implement it (RenderDevices.h): the hardware device over GL ES and
// the software device over cairo; the null device draws nothing (headless windows, most tests). Every
// drawing call goes to the device's `plat::GraphicsDevice`, which draws the same way on both.

#include <cstdint>

#include "platform/Graphics.h"
#include "ui/core/Object.h"

namespace PubQuillon {

// Listener callback of the device-lost service: called (later, on the UI thread) after the device became
// lost and again after it was reset; the listener asks IsLost which.
using DeviceLostCallback = void (*)(void* context);

class IDeviceLost {
 public:
  virtual ~IDeviceLost() = default;
  // A use token is 0 (no use) or 1 (one use begun). BeginUse on a null token and EndUse on a null
  // token or one that holds 0 fail with E_FAIL.
  virtual int32_t BeginUse(int64_t* token) = 0;
  virtual int32_t EndUse(int64_t* token) = 0;
  virtual int32_t NotifyLost() = 0;
  virtual int32_t IsLost(int32_t* out) const = 0;
  virtual int32_t AddListener(void* context, DeviceLostCallback callback) = 0;
  virtual int32_t RemoveListener(void* context, DeviceLostCallback callback) = 0;
};

class IRenderDevice : public Object {
 public:
  // Whether the device is a hardware device (device loss) or the software one.
  virtual int32_t IsHardware() const = 0;
  virtual int32_t IsLost() const = 0;
  // The drawing device; null for a device that draws nothing.
  virtual plat::GraphicsDevice* GetGraphics() const { return nullptr; }
  // The device-lost service of a hardware device (no reference); null on the software device.
  virtual IDeviceLost* GetDeviceLost() { return nullptr; }
  // Run by the frame pump on the UI thread each frame: delivers the device-lost notices and runs the
  // recovery timer. 1 while the device is lost (frames must keep coming), else 0.
  virtual int32_t Service() { return 0; }
};

// Draws nothing and is never lost: the device of headless windows and of the tests.
class NullRenderDevice : public IRenderDevice {
 public:
  int32_t IsHardware() const override { return 0; }
  int32_t IsLost() const override { return 0; }
};

}  // namespace PubQuillon
