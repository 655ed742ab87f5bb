#include "ui/core/MarkupValue.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <string>

namespace PubQuillon {
namespace {

// Field buffer of the comma lists: 49 characters and the terminator.
constexpr size_t kFieldBuffer = 50;
// Percentage buffer: 255 characters and the terminator.
constexpr size_t kPercentBuffer = 256;

template <class C>
bool IsBlank(C c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class C>
int DigitValue(C c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
  return 99;
}

// The C library's integer scan: blanks, one optional sign, an optional 0x before hexadecimal digits,
// digits up to the first that does not fit. The magnitude saturates at the 64-bit range.
template <class C>
struct IntegerScan {
  bool negative = false;
  uint64_t magnitude = 0;
  bool overflow = false;
};

template <class C>
IntegerScan<C> ScanInteger(const C* s, int base) {
  IntegerScan<C> r;
  if (!s) return r;
  while (IsBlank(*s)) ++s;
  if (*s == '+' || *s == '-') {
    r.negative = *s == '-';
    ++s;
  }
  if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && DigitValue(s[2]) < 16) s += 2;
  for (int d; (d = DigitValue(*s)) < base; ++s) {
    if (r.magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(d)) / base) {
      r.overflow = true;
      r.magnitude = std::numeric_limits<uint64_t>::max();
    } else if (!r.overflow) {
      r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  return r;
}

// strtol with a 32-bit long: saturates at INT32_MIN and INT32_MAX.
template <class C>
int32_t ToLong(const C* s, int base) {
  const auto r = ScanInteger(s, base);
  constexpr uint64_t kMaxPos = 0x7FFFFFFFu;
  constexpr uint64_t kMaxNeg = 0x80000000u;
  if (r.negative) {
    if (r.magnitude >= kMaxNeg) return std::numeric_limits<int32_t>::min();
    return -static_cast<int32_t>(r.magnitude);
  }
  if (r.magnitude > kMaxPos) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r.magnitude);
}

// strtoul with a 32-bit unsigned long: a magnitude above 0xFFFFFFFF gives 0xFFFFFFFF; a minus sign
// negates in 32 bits.
template <class C>
uint32_t ToDword(const C* s, int base) {
  const auto r = ScanInteger(s, base);
  if (r.magnitude > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  const auto m = static_cast<uint32_t>(r.magnitude);
  return r.negative ? 0u - m : m;
}

double ToDouble(const char* s) {
  return std::strtod(s, nullptr);
}
double ToDouble(const wchar_t* s) {
  return std::wcstod(s, nullptr);
}

template <class C>
size_t Length(const C* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <class C>
bool EqualsNoCase(const C* s, const char* word) {
  for (; *word; ++s, ++word) {
    C c = *s;
    if (c >= 'A' && c <= 'Z') c = static_cast<C>(c - 'A' + 'a');
    if (c != static_cast<C>(*word)) return false;
  }
  return *s == 0;
}

template <class C>
int32_t BoolOf(const C* text) {
  if (!text || !*text) return 0;
  if (EqualsNoCase(text, "true")) return 1;
  if (EqualsNoCase(text, "false")) return 0;
  return ToLong(text, 10) != 0 ? 1 : 0;
}

template <class C>
double DoubleOf(const C* text) {
  if (!text || !*text) return 0.0;
  return ToDouble(text);
}

template <class C>
int32_t LongOf(const C* text) {
  if (!text) return 0;
  if (*text == '#') return ToLong(text + 1, 16);
  return ToLong(text, 10);
}

template <class C>
uint32_t DwordOf(const C* text) {
  if (!text) return 0;
  if (*text == '#') return ToDword(text + 1, 16);
  return ToDword(text, 10);
}

// Splits at commas; each non-empty field (its first 49 characters) is converted and fills the next of
// `count` positions. Empty fields take no position.
template <class C>
void ParseFields(const C* text, double* values, size_t count) {
  if (!text) return;
  size_t filled = 0;
  const C* p = text;
  while (*p && filled < count) {
    const C* start = p;
    while (*p && *p != ',') ++p;
    const size_t len = static_cast<size_t>(p - start);
    if (len > 0) {
      C field[kFieldBuffer];
      const size_t n = len < kFieldBuffer - 1 ? len : kFieldBuffer - 1;
      for (size_t i = 0; i < n; ++i) field[i] = start[i];
      field[n] = 0;
      values[filled++] = DoubleOf(field);
    }
    if (*p == ',') ++p;
  }
}

template <class C>
void PointOf(const C* text, DPOINT* out) {
  if (!out) return;
  double v[2] = {0.0, 0.0};
  ParseFields(text, v, 2);
  *out = {v[0], v[1]};
}

template <class C>
void RectOf(const C* text, DRect* out) {
  if (!out) return;
  double v[4] = {0.0, 0.0, 0.0, 0.0};
  ParseFields(text, v, 4);
  *out = {v[0], v[1], v[2], v[3]};
}

double Clamp01(double v) {
  if (v < 0.0) return 0.0;
  if (v > 1.0) return 1.0;
  return v;
}

template <class C>
void SplineOf(const C* text, DPOINT* first, DPOINT* second) {
  double v[4] = {0.0, 0.0, 1.0, 1.0};
  ParseFields(text, v, 4);
  if (first) *first = {Clamp01(v[0]), Clamp01(v[1])};
  if (second) *second = {Clamp01(v[2]), Clamp01(v[3])};
}

template <class C>
int32_t IsTimeOf(const C* text) {
  if (!text) return 0;
  const size_t n = Length(text);
  for (size_t i = 0; i < n; ++i)
    if (text[i] == ':') return (i != 0 && i != n - 1) ? 1 : 0;
  return 0;
}

template <class C>
double TimeOf(const C* text) {
  if (!text) return 0.0;
  const std::basic_string<C> s(text);
  const size_t p = s.find(static_cast<C>(':'));
  if (p == std::basic_string<C>::npos) return DoubleOf(text);
  const uint32_t hours = DwordOf(s.substr(0, p).c_str());
  const size_t q = s.find(static_cast<C>(':'), p + 1);
  if (q == std::basic_string<C>::npos) {
    const uint32_t minutes = DwordOf(s.substr(p + 1).c_str());
    return static_cast<double>(hours * 3600u + minutes * 60u);
  }
  const uint32_t minutes = q > p + 1 ? DwordOf(s.substr(p + 1, q - p - 1).c_str()) : 0u;
  const double seconds = q + 1 < s.size() ? DoubleOf(s.c_str() + q + 1) : 0.0;
  return static_cast<double>(hours * 3600u + minutes * 60u) + seconds;
}

template <class C>
int32_t IsPercentOf(const C* text) {
  if (!text) return 0;
  const size_t n = Length(text);
  return n >= 2 && text[n - 1] == '%' ? 1 : 0;
}

// A percentage longer than the buffer keeps its first 255 characters before the '%'.
template <class C>
double PercentOf(const C* text) {
  if (!IsPercentOf(text)) return 0.0;
  const size_t n = Length(text) - 1;
  C buffer[kPercentBuffer];
  const size_t m = n < kPercentBuffer - 1 ? n : kPercentBuffer - 1;
  for (size_t i = 0; i < m; ++i) buffer[i] = text[i];
  buffer[m] = 0;
  return DoubleOf(buffer) / 100.0;
}

}  // namespace

int32_t ParseBool(const char* text) {
  return BoolOf(text);
}
int32_t ParseBoolW(const wchar_t* text) {
  return BoolOf(text);
}
int32_t NonZeroToBool(int32_t value) {
  return value != 0 ? 1 : 0;
}
double ParseDouble(const char* text) {
  return DoubleOf(text);
}
double ParseDoubleW(const wchar_t* text) {
  return DoubleOf(text);
}
int32_t ParseLong(const char* text) {
  return LongOf(text);
}
int32_t ParseLongW(const wchar_t* text) {
  return LongOf(text);
}
uint32_t ParseDword(const char* text) {
  return DwordOf(text);
}
uint32_t ParseDwordW(const wchar_t* text) {
  return DwordOf(text);
}
void ParseDPoint(const char* text, DPOINT* out) {
  PointOf(text, out);
}
void ParseDPointW(const wchar_t* text, DPOINT* out) {
  PointOf(text, out);
}
DPOINT DPointFromText(const char* text) {
  DPOINT p{};
  PointOf(text, &p);
  return p;
}
DPOINT DPointFromTextW(const wchar_t* text) {
  DPOINT p{};
  PointOf(text, &p);
  return p;
}
void ParseDRect(const char* text, DRect* out) {
  RectOf(text, out);
}
void ParseDRectW(const wchar_t* text, DRect* out) {
  RectOf(text, out);
}
int32_t IsTimeText(const char* text) {
  return IsTimeOf(text);
}
int32_t IsTimeTextW(const wchar_t* text) {
  return IsTimeOf(text);
}
double ParseTimeSpan(const char* text) {
  return TimeOf(text);
}
double ParseTimeSpanW(const wchar_t* text) {
  return TimeOf(text);
}
int32_t IsPercentText(const char* text) {
  return IsPercentOf(text);
}
int32_t IsPercentTextW(const wchar_t* text) {
  return IsPercentOf(text);
}
double ParsePercent(const char* text) {
  return PercentOf(text);
}
double ParsePercentW(const wchar_t* text) {
  return PercentOf(text);
}
void ParseKeySpline(const char* text, DPOINT* first, DPOINT* second) {
  SplineOf(text, first, second);
}
void ParseKeySplineW(const wchar_t* text, DPOINT* first, DPOINT* second) {
  SplineOf(text, first, second);
}

namespace {

struct EnumName {
  const wchar_t* text;
  int32_t value;
};

bool SameNoCase(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b)
    if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
  return *a == *b;
}

template <size_t N>
int32_t ParseNames(const EnumName (&names)[N], const wchar_t* text, int32_t* out) {
  if (!text || !out) return 0;
  for (const EnumName& n : names) {
    if (SameNoCase(n.text, text)) {
      *out = n.value;
      return 1;
    }
  }
  return 0;
}

}  // namespace

int32_t ParseOrientation(const wchar_t* text, int32_t* out) {
  static const EnumName names[] = {{L"Horizontal", 1}, {L"Vertical", 2}, {L"Both", 3}};
  return ParseNames(names, text, out);
}

int32_t ParseLayoutAlign(const wchar_t* text, int32_t* out) {
  static const EnumName names[] = {{L"Head", 0}, {L"Center", 1}, {L"Tail", 2}, {L"Average", 3}};
  return ParseNames(names, text, out);
}

int32_t ParseTextAlignment(const wchar_t* text, int32_t* out) {
  static const EnumName names[] = {{L"Left", 0}, {L"Right", 1}, {L"Center", 2}, {L"Justify", 3}};
  return ParseNames(names, text, out);
}

int32_t ParseFlowDirection(const wchar_t* text, int32_t* out) {
  static const EnumName names[] = {{L"LeftToRight", 0}, {L"RightToLeft", 1}};
  return ParseNames(names, text, out);
}

}  // namespace PubQuillon
