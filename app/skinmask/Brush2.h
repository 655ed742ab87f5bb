#pragma once
// Brushes: CBrush2 turns the dabs its tracks queued into pixels on one layer: it builds the tip of
// every dab (a soft round tip from size and hardness, or a caller's tip), shifts it by the dab's
// sub-pixel offset, saves the 32 x 32 tiles a dab touches for undo and runs its class kernel over
// the dab. Three brushes: the mask brush raises the alpha plane to the tip, the erase brush lowers
// it, the paint brush lays a colour with its alpha, optionally at a stroke opacity.
#include <cstdint>

#include "app/skinmask/BrushHistory.h"
#include "app/skinmask/BrushImage.h"
#include "app/skinmask/MultiTrack.h"

inline constexpr int32_t kMaxCustomTips = 16;
inline constexpr int32_t kMaxTipRepeats = 3;
// The largest brush size taken: the tip stops growing at a diameter of 1000 pixels well before it.
inline constexpr int32_t kMaxBrushSize = 8192;
// How far beyond its centre a dab can reach: half the largest tip (a caller's tip of 4096) and a margin.
inline constexpr int32_t kTipReach = 2048 + 64;

// Parameter ids of VelBrushSetBrushParam.
enum VelBrushParam : int32_t {
  kParamSize = 1,
  kParamHardness = 2,
  kParamColor = 3,
  kParamSpacing = 4,
  kParamMinWidthRatio = 5,
  kParamWidthMode = 6,
  kParamSpeedSensitivity = 7,
  kParamRandomWidth = 8,
  kParamOpacity = 9,
  kParamStrength = 13,
  kParamSpeedWindow = 14,
  kParamNoise = 22,
  kParamErosion = 23,
  kParamErosionFalloff = 24,
  kParamErosionDepth = 25,
  kParamTrackMode = 26,
  kParamMinimumMove = 27,
  kParamCustomTip = 28,
  kParamSubPixel = 29,
  kParamWidthChangeRatio = 30,
  kParamWidthChangeLimit = 31,
};

class CBrush2 : public CMultiTrack {
 public:
  CBrush2(CodecAllocator allocator, int32_t kind);
  ~CBrush2() override;

  virtual void SetCustomTips(const CodecImage* const* tips, const CodecImage* const* second, int32_t count);
  virtual void SetSize(int32_t size);
  virtual void SetHardness(int32_t hardness);
  virtual void SetNoise(int32_t value) { m_noise = value; }
  virtual void SetErosion(int32_t value) { m_erosionAmount = value; }
  virtual void SetErosionFalloff(int32_t value) { m_erosionFalloff = value; }
  virtual void SetErosionDepth(int32_t value) { m_erosionDepth = value; }
  virtual void SetColor(int32_t) {}
  virtual void SetOpacity(int32_t) {}
  virtual void Commit() {}
  virtual void ResetState();
  // Binds the brush to a layer for the next stroke. `entry` is the layer's open undo entry (null
  // without a history); `refuse` says the layer wanted an entry but none could be made, so the
  // stroke must not paint.
  virtual void BeginTarget(const VelBrushTarget& target, VelBrushUndoEntry* entry, bool refuse);
  // Paints every queued dab, oldest first; 1 with the union of the painted dab rectangles.
  virtual int32_t Flush(CodecRect* rect);
  // The store's tile set after saving the tiles meeting the rectangle; null without an entry.
  // *failed is set when a tile could not be saved.
  virtual VelBrushTileSet* SaveTiles(const VelBrushTarget& target, const CodecRect& rect, bool* failed);
  virtual int32_t PaintDab(const VelBrushTarget& target, const VelBrushDab& dab, CodecRect* rect);
  virtual bool PrepareTip(const VelBrushDab& dab);
  virtual void BuildTip(const VelBrushDab& dab);
  virtual void ShiftTipForDab(const VelBrushDab& dab);

  // One parameter as the interface sets it; `scale` is the layer's width over the canvas width.
  void SetParam(int32_t id, intptr_t value, int32_t byteCount, float scale);
  // Forgets the undo entry when the history no longer holds it (released by a push, a discarding
  // undo or a clear), and the target when its planes are gone, so that queued dabs never reach
  // freed memory.
  void ForgetEntry() { m_undoEntry = nullptr, m_store = nullptr, m_refuse = false; }
  void ForgetTarget() { m_target = VelBrushTarget{}; }
  VelBrushUndoEntry* undoEntry() const { return m_undoEntry; }

  int32_t kind() const { return m_kind; }
  int32_t hardness() const { return m_hardness; }
  const CodecImage* tip() const { return m_tip; }
  const CodecImage* shiftedTip() const { return m_shifted; }

 protected:
  // The pixel kernel of the class over the clip; tip pixel (x - dab.left, y - dab.top).
  virtual void Kernel(const VelBrushTarget& target, const VelBrushDab& dab, const CodecRect& dabRect,
                      const CodecRect& clip) = 0;
  void FreeTips();
  void FreeTip();
  // Whether a dab may be painted at all (the paint brush needs its stroke buffers).
  virtual bool CanPaint() const { return true; }

  CodecImage* m_customTips[kMaxCustomTips] = {};
  CodecImage* m_tip = nullptr;      // tip of the last built dab, owned
  CodecImage* m_shifted = nullptr;  // the tip painted: m_tip or its shifted copy
  bool m_shiftOwned = false;
  int32_t m_halfWidth = 0, m_halfHeight = 0;
  int32_t m_customCount = 0;
  int32_t m_hardness = 0;
  int32_t m_noise = 0;
  int32_t m_erosionAmount = 0, m_erosionFalloff = 0, m_erosionDepth = 0;
  int32_t m_kind;
  VelBrushTarget m_target{};
  VelBrushUndoEntry* m_undoEntry = nullptr;  // no reference: owned by the layer's history
  VelBrushTileStore* m_store = nullptr;      // that entry's store, no reference
  bool m_refuse = false;
  VelBrushTileSet* m_dabTiles = nullptr;  // the tile set the current dab saved into, no reference
  int32_t m_repeatCount = 0;
  int32_t m_lastCustom = -1;
  // What the last tip was built for.
  float m_lastWidth = 0;
  int32_t m_lastHardness = 0, m_lastErosion = 0, m_lastCustomCount = 0;
};

class CMaskBrush final : public CBrush2 {
 public:
  explicit CMaskBrush(CodecAllocator allocator) : CBrush2(allocator, kBrushKindMask) {}

 protected:
  void Kernel(const VelBrushTarget& target, const VelBrushDab& dab, const CodecRect& dabRect,
              const CodecRect& clip) override;
};

class CEraseBrushs final : public CBrush2 {
 public:
  explicit CEraseBrushs(CodecAllocator allocator) : CBrush2(allocator, kBrushKindErase) {}

 protected:
  void Kernel(const VelBrushTarget& target, const VelBrushDab& dab, const CodecRect& dabRect,
              const CodecRect& clip) override;
};

class CPaintBrushs final : public CBrush2 {
 public:
  explicit CPaintBrushs(CodecAllocator allocator) : CBrush2(allocator, kBrushKindPaint) {}
  ~CPaintBrushs() override;

  void SetColor(int32_t value) override { m_color = value; }
  void SetOpacity(int32_t percent) override;
  void ResetState() override;
  void BeginTarget(const VelBrushTarget& target, VelBrushUndoEntry* entry, bool refuse) override;
  int32_t opacity() const { return m_opacity; }

 protected:
  void Kernel(const VelBrushTarget& target, const VelBrushDab& dab, const CodecRect& dabRect,
              const CodecRect& clip) override;
  bool CanPaint() const override { return m_opacity >= 255 || (m_bufferColor && m_bufferAlpha); }

 private:
  void FreeBuffers();

  int32_t m_opacity = 255;
  int32_t m_color = 0;  // low three bytes: the colour bytes of a pixel, lowest first
  CodecImage* m_bufferColor = nullptr;
  CodecImage* m_bufferAlpha = nullptr;
};
