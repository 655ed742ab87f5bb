#pragma once
// The two value objects of key-frame timing. A KeyTime says when a key frame is reached: seconds of the
// animation's local time, or a fraction of its duration. A KeySpline is a cubic Bezier easing curve from
// (0, 0) to (1, 1) with two free control points, evaluated through a table of 16-bit samples whose size
// follows the length of the eased stretch of time (one sample per sixtieth of a second, 20 to 2000).

#include <cstdint>
#include <memory>

#include "ui/core/MarkupValue.h"
#include "ui/core/Object.h"

namespace PubQuillon {

enum KeyTimeKind : int32_t {
  kKeyTimeNone = 0,  // resolves to 0; key-frame animations skip such key frames
  kKeyTimeSpan = 1,  // seconds
  kKeyTimePercent = 2,
};

class KeyTime : public Object {
 public:
  // A kind other than TimeSpan or Percent is stored as kKeyTimeNone.
  KeyTime(double value, int32_t kind);
  Object* Clone() override;
  void CopyFrom(Object* source) override;

  double GetValue() const { return value_; }
  int32_t GetKind() const { return kind_; }
  // Seconds: the value for TimeSpan, value x duration for Percent, 0 otherwise.
  double Resolve(double duration) const;

 private:
  double value_;
  int32_t kind_;
};

// The key time of a "KeyTime" attribute ("25%", "0:0:1.5", "1:30", "2"); null for null or empty text.
// One reference for the caller.
KeyTime* KeyTimeFromText(const char* text);

// Sample table bounds and the samples per second of eased time.
inline constexpr int32_t kSplineMinSamples = 20;
inline constexpr int32_t kSplineMaxSamples = 2000;
inline constexpr int32_t kSplineSamplesPerSecond = 60;
inline constexpr double kSplineSampleScale = 65535.0;

class KeySpline : public Object {
 public:
  KeySpline();                              // P1 = (0, 0), P2 = (1, 1)
  explicit KeySpline(const DPOINT& first);  // P2 = (1, 1)
  KeySpline(const DPOINT& first, const DPOINT& second);
  ~KeySpline() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;

  // Clamps the count to 20..2000 and rebuilds the table when the clamped count differs from the
  // current one.
  void SetPrecision(int32_t count);
  // Eased progress for progress x; without a table (no precision yet) x itself. Outside 0..1 the first
  // or last interval is extended.
  double Evaluate(double x) const;

  DPOINT GetFirst() const { return first_; }
  DPOINT GetSecond() const { return second_; }
  int32_t GetSampleCount() const { return count_; }
  // Sample i (0..count) as (x, y) scaled to 0..65535; (0, 0) outside the table.
  void GetSample(int32_t i, uint16_t* x, uint16_t* y) const;
  // How many times the table was built (the precision checks of the tests).
  int32_t GetBuildCount() const { return builds_; }

  // The table's sample count for a stretch of `seconds`: seconds x 60 truncated, before clamping.
  static int32_t PrecisionFor(double seconds);

 private:
  struct Sample {
    uint16_t x;
    uint16_t y;
  };
  void BuildTable();
  int32_t FirstOfRun(int32_t i) const;

  int32_t count_ = 0;  // intervals of the table; 0: no table
  DPOINT first_;
  DPOINT second_;
  std::unique_ptr<Sample[]> table_;  // count_ + 1 entries, or none
  int32_t builds_ = 0;
};

}  // namespace PubQuillon
