#pragma once
// Stroke tracks: a track follows one pointer and turns its input points into dabs spaced along the
// path by the dab width; CMultiTrack, the base of every brush, holds the brush's path settings, its
// 16 tracks and the ring of queued dabs that the brush paints at the next flush.
//
// Path arithmetic is integer in 1/16 pixel except the curve evaluation. Lengths are worked out in
// 64 bits and points are kept within +-2^24 pixels, so that no input point can overflow the
// arithmetic; between points less than 2048 pixels apart the results are those of 32-bit
// arithmetic.
#include <cstdint>
#include <deque>
#include <memory>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

// One input point; pressure 1024 is full, time is in the caller's unit (milliseconds).
struct VelBrushPoint {
  int32_t x;
  int32_t y;
  int32_t pressure;
  int32_t time;
};

// One queued dab, as the ring stores it (24 bytes).
struct VelBrushDab {
  int32_t x;
  int32_t y;
  float width;        // pixels
  float angle;        // stays 0
  uint16_t strength;  // 1/1024
  uint16_t subX;      // 1/256 pixel, multiples of 16 from 0 to 240
  uint16_t subY;
  uint16_t alpha;  // stays 255
};
static_assert(sizeof(VelBrushDab) == 24);

inline constexpr int32_t kTrackCount = 16;
inline constexpr int32_t kDabRingSize = 65536;
inline constexpr int32_t kPointLimit = 1 << 24;
inline constexpr int32_t kWidthHistory = 128;

// Track modes and width modes.
enum TrackMode : int32_t { kTrackPoint = 0, kTrackLine = 1, kTrackCurve = 3 };
enum WidthMode : int32_t { kWidthPressure = 2, kWidthSpeed = 3 };

// floor(sqrt(n)), exact for every n below 2^63.
uint32_t IntSqrt(uint64_t n);

class CMultiTrack;

class CTrack {
 public:
  explicit CTrack(CMultiTrack* brush) : m_brush(brush) { Reset(); }

  void Reset();
  void Begin(const VelBrushPoint& p);
  // Whether the point was taken.
  int32_t Move(const VelBrushPoint& p);
  void End(const VelBrushPoint& p);

  bool Active() const { return m_active; }
  void SetTrackMode(int32_t mode) { m_trackMode = mode; }
  const VelBrushPoint& LastPoint() const { return m_last; }
  float Width() const { return m_width; }
  int32_t Step() const { return m_step; }

 private:
  void Advance(const VelBrushPoint& p, bool final);
  void StepLine(const VelBrushPoint& p, int64_t e, int64_t c, int64_t d);
  void StepCurve(const VelBrushPoint& p);
  void UpdateWidth(const VelBrushPoint& p, int64_t distance, int32_t timeDelta);
  void SmoothWidth();
  void TrackSpeed(int64_t distance, int32_t timeDelta);
  void TailOff(const VelBrushPoint& p, int64_t e, int64_t c, int64_t d);
  void EmitDab(int32_t x, int32_t y, int32_t subX, int32_t subY);
  // The dab at offset D along (c, d) of length e from the last point and remainders.
  // Steps that can be passed over from a dab at (x, y) outside the visible box; 0 when inside.
  int64_t StepsToSkip(int32_t x, int32_t y, int64_t c, int64_t d) const;
  void PlaceDab(int64_t along, int64_t e, int64_t c, int64_t d, int32_t* x, int32_t* y, int32_t* rx,
                int32_t* ry);
  void CurvePut(const VelBrushPoint& p);
  void CurveEmpty() { m_curveCount = 0, m_curveHead = kCurveSlots - 1; }
  const VelBrushPoint& Curve(int32_t back) const {
    return m_curve[(m_curveHead - back + kCurveSlots) % kCurveSlots];
  }

  static constexpr int32_t kCurveSlots = 4;

  int32_t m_minMove = 0;  // pixels
  float m_width = 0;
  int32_t m_step = 1;
  int32_t m_strength = 1024;
  float m_previousWidth = -1;
  CMultiTrack* m_brush;  // owner, no reference
  bool m_active = false;
  VelBrushPoint m_last{};
  int32_t m_remX = 0, m_remY = 0;  // 1/16 pixel, 0 to 15
  int32_t m_trackMode = kTrackLine;
  // Speed window: sums and the recent steps.
  int64_t m_timeSum = 0, m_distanceSum = 0;
  std::deque<int32_t> m_times;
  std::deque<int64_t> m_distances;
  // Width history: sum and the last up to 128 widths.
  float m_widthSum = 0;
  std::deque<float> m_widths;
  // Curve ring: the last four points taken, head is the newest.
  int32_t m_curveCount = 0, m_curveHead = kCurveSlots - 1;
  VelBrushPoint m_curve[kCurveSlots]{};
};

class CMultiTrack {
 public:
  explicit CMultiTrack(CodecAllocator allocator);
  virtual ~CMultiTrack();
  CMultiTrack(const CMultiTrack&) = delete;
  CMultiTrack& operator=(const CMultiTrack&) = delete;

  // False when the dab ring could not be allocated; such a brush is not used.
  bool Ready() const { return m_ring != nullptr; }

  virtual void ResetTracks();
  virtual void SetFlag(int32_t value) { m_flag = value; }
  virtual void EndAllTracks(int32_t time);

  // Stroke entry points on the track of that index (0 to 15).
  void TrackBegin(int32_t index, const VelBrushPoint& p);
  void TrackMove(int32_t index, const VelBrushPoint& p);
  void TrackEnd(int32_t index, const VelBrushPoint& p);
  CTrack* Track(int32_t index) const {
    return index >= 0 && index < kTrackCount ? m_tracks[index].get() : nullptr;
  }

  // The ring: the index pushed to, or -1 when full (the dab is dropped).
  int32_t PushDab(const VelBrushDab& dab);
  bool PopDab(VelBrushDab* dab);
  int32_t QueuedDabs() const { return (m_write - m_read + kDabRingSize) % kDabRingSize; }
  void EmptyRing() { m_read = m_write = 0; }

  // Settings (parameter ids of the brush interface in brackets).
  void SetSizeAndMinimum(int32_t size);      // [1]
  void SetMinimumWidthRatio(int32_t ratio);  // [5]
  void SetTrackMode(int32_t mode);           // [26]
  // Where a dab can still touch the picture (the layer grown by the largest tip's half); dabs of a
  // fixed-width brush far outside it are passed over in bulk instead of queued one by one, so that
  // a stroke from far away costs no more than its visible part. Without a box every dab is queued.
  void SetVisibleBox(const CodecRect& box) { m_visibleBox = box, m_hasBox = true; }
  bool VisibleBox(CodecRect* box) const {
    if (m_hasBox) *box = m_visibleBox;
    return m_hasBox;
  }
  int32_t size() const { return m_size; }
  int32_t minimumWidth() const { return m_minimumWidth; }

  int32_t m_randomWidth = 0;                // [8] upper bound of the random width percentage
  int32_t m_widthMode = 0;                  // [6] 2 pressure, 3 speed, else fixed
  int32_t m_speedSensitivity = 0;           // [7]
  int32_t m_spacing = 256;                  // [4] 1/1024 of the mean dab width
  int32_t m_minimumMove = 0;                // [27] 1/1024 of the mean dab width
  float m_widthChangeRatio = 0.1f;          // [30]
  float m_widthChangeLimit = 0.5f;          // [31] pixels
  int32_t m_storedSettings[3] = {0, 0, 0};  // [12] [10] [11], not read
  int32_t m_strength = 1024;                // [13] 1/1024
  int32_t m_storedSetting15 = 0;            // [15], not read
  int32_t m_speedWindowMode = 0;            // [14] 3 keeps the speed window in any width mode
  int32_t m_storedSetting21 = 0;            // [21], not read
  int32_t m_flag = 0;                       // only through SetFlag
  int32_t m_subPixel = 0;                   // [29]

 protected:
  CodecAllocator m_allocator;

 private:
  int32_t m_size = 0;
  int32_t m_minimumWidth = 0;
  int32_t m_minimumWidthRatio = 0;
  int32_t m_trackMode = kTrackLine;
  CodecRect m_visibleBox{};
  bool m_hasBox = false;
  // Dab ring, from the allocator: read and write indices wrap at 65536.
  int32_t m_read = 0, m_write = 0;
  VelBrushDab* m_ring = nullptr;
  std::unique_ptr<CTrack> m_tracks[kTrackCount];
};
