#pragma once
// The picture both rendering devices draw in the window tests: coloured elements with opacity, a
// clipping container, rotate and scale transforms and a merge-cached subtree, in a 200x150 window.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/QulTransform.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {

inline constexpr int32_t kSceneWidth = 200;
inline constexpr int32_t kSceneHeight = 150;

// A transform with a fixed matrix (the animation library makes the real ones).
class MatrixTransform : public QulTransform {
 public:
  explicit MatrixTransform(const QulMatrix& m) : m_(m) {}

 protected:
  void ComputeMatrix(QulMatrix* out) override { *out = m_; }

 private:
  QulMatrix m_;
};

struct RenderScene {
  Element* root = nullptr;     // dark background
  Element* red = nullptr;      // opaque
  Element* green = nullptr;    // opacity 128, over the red one
  Element* clipper = nullptr;  // ClipBound; its yellow child reaches outside
  Element* yellow = nullptr;
  Element* rotated = nullptr;  // 30 degrees about its centre
  Element* scaled = nullptr;   // 1.5 about its top-left corner
  Element* cached = nullptr;   // UseMergeCache: translucent white with a blue child
  Element* blue = nullptr;
  Element* tiny = nullptr;  // 10x10 at (5, 135): the dirty-rectangle probe
};

// The device-level texture drawing, straight on a drawing device: nine-blocks grown (faded), shrunk and
// rotated, a tiled fill with a negative offset and part of an image at a fractional position, on a dark
// ground.
// Premultiplied BGRA rows of kTextureSceneWidth x kTextureSceneHeight; empty when the device failed.
inline constexpr int32_t kTextureSceneWidth = 200;
inline constexpr int32_t kTextureSceneHeight = 120;
std::vector<uint8_t> DrawTextureScene(plat::GraphicsDevice* device);

// Builds the scene as the content of the window (the window owns it).
RenderScene BuildRenderScene(Window* window);

// Device factories of the device tests: a new software (cairo) device, and the program's one GL ES
// device (making a context on llvmpipe is the slow part of those tests), a reference added per call
// (null without GL ES).
IRenderDevice* MakeSoftwareDevice();
IRenderDevice* MakeSharedHardwareDevice();

// Installs a device factory for its lifetime. The factory is process state: one left installed makes
// every later application of the test program draw, and frames pumped on the manual clock then wait
// for a frame timer that never fires.
class ScopedDeviceFactory {
 public:
  explicit ScopedDeviceFactory(RenderThread::DeviceFactory factory) {
    RenderThread::SetDeviceFactory(factory);
  }
  ~ScopedDeviceFactory() { RenderThread::SetDeviceFactory(nullptr); }
  ScopedDeviceFactory(const ScopedDeviceFactory&) = delete;
  ScopedDeviceFactory& operator=(const ScopedDeviceFactory&) = delete;
};

// A fixture whose application draws on the software device: the factory is installed when the fixture
// is made (before any set-up) and removed when it goes (after every tear-down), so a derived fixture's
// own SetUp or TearDown cannot skip either.
template <class Base>
class OnSoftwareDevice : public Base {
 private:
  ScopedDeviceFactory software_{&MakeSoftwareDevice};
};

// Frames until nothing is queued: the update, render and layer passes, as the frame pump runs them.
void DrawFrames(Application* app, int frames = 4);

// The window's capture as premultiplied BGRA rows.
std::vector<uint8_t> Capture(Window* window);
uint32_t PixelAt(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y);
// Source-over of premultiplied colours, per channel (rounded as the devices do).
uint32_t Over(uint32_t src, uint32_t dst);
// Every channel of two pixels within `tolerance`.
bool Near(uint32_t a, uint32_t b, int tolerance = 1);
// The largest difference of one channel between two pictures of the same size.
int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
std::string TestDataPath(const char* name);
// A golden picture of testdata/ui of the given size (empty when missing or of another size). With
// LUMETRIX_UPDATE_GOLDENS set, `fresh` is written there first (then looked at).
// Runs the UI thread's timers that fell due on the injected clock (WM_TIMER only: the frame pump's own
// messages stay queued, as the tests draw with DrawFrames).
void RunDueThreadTimers();

std::vector<uint8_t> ReadGolden(const char* name, int32_t width, int32_t height,
                                const std::vector<uint8_t>* fresh = nullptr);

// Headless windows drawn by the software device.
using SoftwareWindowTest = OnSoftwareDevice<UiWindowTest>;

}  // namespace uiwin
