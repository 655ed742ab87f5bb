#pragma once
// The converters every markup attribute reader uses to turn text into booleans, numbers, colours, points,
// rectangles, time spans, percentages and key-spline control points. Each exists in a narrow and a wide
// form with the same rules (the wide name ends in W). No converter fails: text that is not a number gives
// 0, or a field's start value in comma lists.

#include <cstdint>

namespace PubQuillon {

struct DPOINT {
  double x;
  double y;
};

struct DRect {
  double left;
  double top;
  double right;
  double bottom;
};

// "true"/"false" in any case, else 1 when the leading decimal integer is non-zero; null or empty: 0.
int32_t ParseBool(const char* text);
int32_t ParseBoolW(const wchar_t* text);
int32_t NonZeroToBool(int32_t value);

// The C library's strtod; null or empty: 0.
double ParseDouble(const char* text);
double ParseDoubleW(const wchar_t* text);

// A leading '#' reads hexadecimal; both saturate at the signed 32-bit range.
int32_t ParseLong(const char* text);
int32_t ParseLongW(const wchar_t* text);

// A leading '#' reads hexadecimal (colours 0xAARRGGBB); above 0xFFFFFFFF saturates; a leading '-' gives
// the 32-bit complement.
uint32_t ParseDword(const char* text);
uint32_t ParseDwordW(const wchar_t* text);

// Comma lists: x, y and left, top, right, bottom. Empty fields take no position; missing ones are 0.
void ParseDPoint(const char* text, DPOINT* out);
void ParseDPointW(const wchar_t* text, DPOINT* out);
DPOINT DPointFromText(const char* text);
DPOINT DPointFromTextW(const wchar_t* text);
void ParseDRect(const char* text, DRect* out);
void ParseDRectW(const wchar_t* text, DRect* out);

// Time spans h:m or h:m:s (seconds may be fractional), in seconds.
int32_t IsTimeText(const char* text);
int32_t IsTimeTextW(const wchar_t* text);
double ParseTimeSpan(const char* text);
double ParseTimeSpanW(const wchar_t* text);

// "50%" gives 0.5.
int32_t IsPercentText(const char* text);
int32_t IsPercentTextW(const wchar_t* text);
double ParsePercent(const char* text);
double ParsePercentW(const wchar_t* text);

// x1, y1, x2, y2 clamped to [0, 1]; missing values keep (0, 0) and (1, 1).
void ParseKeySpline(const char* text, DPOINT* first, DPOINT* second);
void ParseKeySplineW(const wchar_t* text, DPOINT* first, DPOINT* second);

// Enumeration names (compared without regard to case; the whole text must match). 1 and the value,
// or 0 with `out` left as preset.
int32_t ParseOrientation(const wchar_t* text, int32_t* out);
int32_t ParseLayoutAlign(const wchar_t* text, int32_t* out);
int32_t ParseTextAlignment(const wchar_t* text, int32_t* out);
int32_t ParseFlowDirection(const wchar_t* text, int32_t* out);

}  // namespace PubQuillon
