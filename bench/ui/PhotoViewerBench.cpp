// The photo viewer over a 24-megapixel photo (6000 x 4000) in a 1920 x 1080 window on the software
// device: a pan at 100 % (blocks uploaded per frame, resident block memory), the step from fit to
// 100 %, and the time to show a 24 MP JPEG at fit (decoded at a reduction, then shown) beside
// libjpeg-turbo's scaled decode of the same file to the same size, in the same run. The photo is
// generated here (a colour wash with a grid) and written as a quality-90 4:2:0 JPEG.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/display/ImageFileService.h"
#include "ui/display/PhotoViewer.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/Application.h"
#include "ui/window/Window.h"

namespace {

using namespace PubQuillon;

constexpr int32_t kPhotoW = 6000, kPhotoH = 4000, kViewW = 1920, kViewH = 1080;

uint32_t PhotoPixel(int32_t x, int32_t y) {
  if (x % 250 < 3 || y % 250 < 3) return 0xFFF0F0F0u;
  return 0xFF000000u | (uint32_t(40 + 180 * x / kPhotoW) << 16) | (uint32_t(60 + 120 * y / kPhotoH) << 8) |
         uint32_t(200 - 150 * x / kPhotoW);
}

// A layer over generated pixels, or over a decoded packed bitmap shown at a reduction.
class BenchLayer final : public IVILayer {
 public:
  // The bitmap is borrowed, not copied, so it must outlive the layer. Without one the pixels come
  // from PhotoPixel.
  BenchLayer(int32_t w, int32_t h, uint32_t scale, const PackedBitmapHeader* bitmap = nullptr)
      : w_(w), h_(h), scale_(scale), bitmap_(bitmap) {}
  uint32_t AddRef() override { return ++refs_; }
  // The count is kept but nothing is deleted at zero, because the layers here live on the stack of
  // the benchmark functions.
  uint32_t Release() override { return --refs_; }
  uint32_t GetScale() override { return scale_; }
  void GetSize(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }
  // Fills the region for r->rect, in the layer's own pixels. With a bitmap it points straight into
  // that bitmap; otherwise it generates the block into buffer_, which the next lock overwrites, so
  // only the latest generated region is valid.
  int32_t LockRect(BitmapRegion* r) override {
    // Counts the locks in both modes; the pan benchmark reads this as the number of blocks
    // uploaded.
    ++locks;
    if (bitmap_) {
      const int32_t stride = PackedStride(bitmap_->width, bitmap_->bitCount);
      // The pixels start right after the header. At 32 bits per pixel, left = 10 moves the pointer
      // 40 bytes into the row; the stride stays that of the whole bitmap, not of the block.
      r->pixels = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bitmap_ + 1)) +
                  static_cast<size_t>(r->rect.top) * stride +
                  static_cast<size_t>(r->rect.left) * bitmap_->bitCount / 8;
      r->stride = stride;
      r->bitsPerPixel = static_cast<int16_t>(bitmap_->bitCount);
      return 0;
    }
    const int32_t w = r->rect.Width(), h = r->rect.Height();
    buffer_.resize(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = PhotoPixel(r->rect.left + x, r->rect.top + y);
        std::memcpy(&buffer_[(static_cast<size_t>(y) * w + x) * 4], &p, 4);
      }
    r->pixels = buffer_.data();
    r->stride = w * 4;
    r->bitsPerPixel = 32;
    return 0;
  }
  int32_t UnlockRect(BitmapRegion*) override { return 0; }
  uint16_t GetRotation() override { return 1; }
  int64_t locks = 0;

 private:
  int32_t w_, h_;
  uint32_t scale_;
  const PackedBitmapHeader* bitmap_;
  uint32_t refs_ = 1;
  std::vector<uint8_t> buffer_;
};

class BenchProvider final : public IVIProvider {
 public:
  BenchProvider(BenchLayer* layer, int32_t w, int32_t h) : layer_(layer), w_(w), h_(h) {}
  // Fixed answers: the provider is a stack object, so its lifetime does not follow the count.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  void GetImageSize(int32_t* w, int32_t* h) override {
    *w = w_;
    *h = h_;
  }
  IVILayer* GetLayer(IVIViewer* viewer) override {
    if (!viewer) return nullptr;
    // The caller receives a reference of its own, balanced by a later Release.
    layer_->AddRef();
    return layer_;
  }

 private:
  BenchLayer* layer_;
  int32_t w_, h_;
};

// Owns the headless window system, application, window and viewer for one benchmark. The window
// system and device factory are installed before the application and window are created, and
// removed after both are disposed of, window first.
struct Screen {
  plat::HeadlessWindowSystem screen{kViewW, kViewH};
  Application* app = nullptr;
  Window* window = nullptr;
  PhotoViewer* viewer = nullptr;
  Screen() {
    plat::SetWindowSystem(&screen);
    RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    app = CreateApplication();
    app->SetOption(kOptionUnitScale, 1);
    app->CreateWindow(plat::WS_VISIBLE, 0, L"bench", 0, 0, kViewW, kViewH, nullptr, &window);
    viewer = new PhotoViewer;
    window->SetContent(viewer, 1);
    // Drops the reference from new; the viewer pointer stays usable only while the window holds
    // its content.
    viewer->Release();
  }
  ~Screen() {
    Object::Dispose(window);
    Object::Dispose(app);
    plat::SetWindowSystem(nullptr);
    RenderThread::SetDeviceFactory(nullptr);
  }
  // One frame by hand, without a message loop. The second round picks up whatever the first
  // round's later passes queued for the earlier ones, and the closing render pass does the same
  // for the second layer pass.
  void Frame() {
    ElementUpdateQueues* q = app->GetElementUpdateQueues();
    for (int i = 0; i < 2; ++i) {
      q->RunUpdatePass();
      q->RunRenderPass();
      q->RunLayerPass();
    }
    q->RunRenderPass();
  }
  // Sums the block textures at 4 bytes per pixel, so a 256 x 256 texture adds 262,144 bytes.
  // Blocks without a record or a texture add nothing, and without a block manager the result is 0.
  int64_t ResidentBytes() const {
    int64_t bytes = 0;
    PVMultiBlockMgr* m = viewer->GetBlockManager();
    for (int32_t i = 0; m && i < m->GetBlockCount(); ++i)
      if (BlockRecord* b = m->GetBlock(i, 1); b && b->texture)
        bytes += int64_t{b->texture->Width()} * b->texture->Height() * 4;
    return bytes;
  }
};

void BM_PanAt100Percent(benchmark::State& state) {
  Screen s;
  BenchLayer layer(kPhotoW, kPhotoH, 1);
  BenchProvider provider(&layer, kPhotoW, kPhotoH);
  s.viewer->SetProvider(&provider);
  s.Frame();
  s.viewer->SetScale(1.0);
  s.Frame();
  // Taken after the frames at fit and at 100 %, so their uploads stay out of the per-frame figure.
  const int64_t before = layer.locks;
  DPOINT off{0, 0};
  int64_t frames = 0, resident = 0;
  for (auto _ : state) {
    off.x += 48;
    off.y += 27;
    // The 42nd step reaches x = 2016 and jumps back to (-2000, -1400), so the 60 iterations
    // contain one long jump among the small steps.
    if (off.x > 2000) off = {-2000, -1400};
    s.viewer->SetOffset(&off);
    s.Frame();
    ++frames;
    resident = std::max(resident, s.ResidentBytes());
  }
  state.counters["blocks_uploaded_per_frame"] = double(layer.locks - before) / double(frames);
  state.counters["resident_MiB_max"] = double(resident) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PanAt100Percent)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_FitTo100Percent(benchmark::State& state) {
  Screen s;
  BenchLayer layer(kPhotoW, kPhotoH, 1);
  BenchProvider provider(&layer, kPhotoW, kPhotoH);
  s.viewer->SetProvider(&provider);
  s.Frame();
  for (auto _ : state) {
    state.PauseTiming();
    // Going back to fit and drawing it is untimed; only the change of scale and the frame after it
    // are measured.
    s.viewer->FitToView();
    s.Frame();
    state.ResumeTiming();
    s.viewer->SetScale(1.0);
    s.Frame();
  }
}
BENCHMARK(BM_FitTo100Percent)->Unit(benchmark::kMillisecond)->Iterations(10);

const std::string& JpegPath() {
  // Generated and encoded once, on the first call. Both JPEG benchmarks call this before their
  // loops, so encoding is never timed.
  static const std::string path = [] {
    std::vector<uint8_t> bgrx(static_cast<size_t>(kPhotoW) * kPhotoH * 4);
    for (int32_t y = 0; y < kPhotoH; ++y)
      for (int32_t x = 0; x < kPhotoW; ++x) {
        const uint32_t p = PhotoPixel(x, y);
        // On a little-endian machine the value 0xAARRGGBB lies in memory as B, G, R, A, which
        // matches TJPF_BGRX below.
        std::memcpy(&bgrx[(static_cast<size_t>(y) * kPhotoW + x) * 4], &p, 4);
      }
    tjhandle tc = tjInitCompress();
    // A null buffer lets TurboJPEG allocate the output, which is why it goes back through tjFree.
    unsigned char* jpg = nullptr;
    unsigned long size = 0;
    tjCompress2(tc, bgrx.data(), kPhotoW, kPhotoW * 4, kPhotoH, TJPF_BGRX, &jpg, &size, TJSAMP_420, 90, 0);
    const std::string out = "/tmp/photo-viewer-bench-24mp.jpg";
    if (FILE* f = std::fopen(out.c_str(), "wb")) {
      std::fwrite(jpg, 1, size, f);
      std::fclose(f);
    }
    tjFree(jpg);
    tjDestroy(tc);
    return out;
  }();
  return path;
}

// The reduction that fits the photo into the view: 1/4 (1500 x 1000).
constexpr uint32_t kReduction = 4;

void BM_ShowJpegAtFit(benchmark::State& state) {
  const std::string& path = JpegPath();
  Screen s;
  ImageFileService service;
  service.Open();
  for (auto _ : state) {
    PackedBitmapHeader* bitmap = nullptr;
    service.DecodeReduced(plat::Utf8ToWide(path), &bitmap, kReduction);
    if (!bitmap) {
      state.SkipWithError("decode failed");
      return;
    }
    // The layer has the size of the reduced bitmap and reports scale 4, while the provider still
    // reports the full 6000 x 4000.
    BenchLayer layer(bitmap->width, bitmap->height, kReduction, bitmap);
    BenchProvider provider(&layer, kPhotoW, kPhotoH);
    s.viewer->SetProvider(&provider);
    s.Frame();
    // The viewer must let go of the provider before this iteration ends: provider and layer are
    // locals, and the layer points into the bitmap freed below. The extra frame runs while all
    // three still exist.
    s.viewer->SetProvider(nullptr);
    s.Frame();
    ImageFileService::FreeBitmap(bitmap);
  }
}
BENCHMARK(BM_ShowJpegAtFit)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TurboJpegScaledDecode(benchmark::State& state) {
  const std::string& path = JpegPath();
  std::vector<unsigned char> file;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    file.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    // A short read leaves the buffer empty, as does a file that cannot be opened, so the decode
    // fails and the row reports an error.
    if (std::fread(file.data(), 1, file.size(), f) != file.size()) file.clear();
    std::fclose(f);
  }
  tjhandle td = tjInitDecompress();
  // 1500 x 1000 x 4 = 6,000,000 bytes. The decoder picks its scaling from the requested size, and
  // the pitch of 0 passed below means tightly packed rows.
  std::vector<unsigned char> out(static_cast<size_t>(kPhotoW / kReduction) * (kPhotoH / kReduction) * 4);
  for (auto _ : state) {
    // Reading the file is part of showing it: the decoder above reads it too.
    if (tjDecompress2(td, file.data(), file.size(), out.data(), kPhotoW / kReduction, 0, kPhotoH / kReduction,
                      TJPF_BGRX, 0) != 0) {
      state.SkipWithError("turbojpeg failed");
      break;
    }
  }
  tjDestroy(td);
}
BENCHMARK(BM_TurboJpegScaledDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
