// Arbitrary markup value text through every converter, narrow and wide, and through QulValue::FromText
// for every kind.
#include <cstdint>
#include <string>

#include "ui/core/MarkupValue.h"
#include "ui/core/QulValue.h"
#include "ui/core/ShortName.h"

using namespace PubQuillon;

// Runs one text through the converters for its character type, picked at compile time by the size
// of C; the entry point calls it with the raw bytes and then with the same bytes paired into wide
// characters.
template <class C>
static void Exercise(const C* text) {
  // Adding the results to a volatile keeps the compiler from discarding them as unused.
  volatile double sink = 0;
  DPOINT p{}, q{};
  DRect r{};
  if constexpr (sizeof(C) == 1) {
    sink = sink + ParseBool(text) + ParseDouble(text) + ParseLong(text) + ParseDword(text);
    ParseDPoint(text, &p);
    ParseDRect(text, &r);
    ParseKeySpline(text, &p, &q);
    if (IsTimeText(text)) sink = sink + ParseTimeSpan(text);
    if (IsPercentText(text)) sink = sink + ParsePercent(text);
    ShortName n(text);
    sink = sink + n.HasText();
  } else {
    sink = sink + ParseBoolW(text) + ParseDoubleW(text) + ParseLongW(text) + ParseDwordW(text);
    ParseDPointW(text, &p);
    ParseDRectW(text, &r);
    ParseKeySplineW(text, &p, &q);
    if (IsTimeTextW(text)) sink = sink + ParseTimeSpanW(text);
    if (IsPercentTextW(text)) sink = sink + ParsePercentW(text);
    // Here the two converters run without the checks above, so they also receive text that is
    // neither a time nor a percentage.
    sink = sink + ParseTimeSpanW(text) + ParsePercentW(text);
    for (int32_t kind = 0; kind <= 10; ++kind) {
      QulValue* v = QulValue::FromText(kind, text);
      if (!v) continue;
      // Each value is tried against targets 0 to 9, and every converted result is released before
      // the value it came from.
      for (int32_t to = 0; to <= 9; ++to)
        if (QulValue* c = v->ConvertTo(to)) c->Release();
      v->Release();
    }
  }
  sink = sink + p.x + q.y + r.bottom;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string narrow(reinterpret_cast<const char*>(data), size);
  Exercise(narrow.c_str());
  std::wstring wide;
  // The low byte comes first, and an odd last byte is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
  Exercise(wide.c_str());
  return 0;
}
