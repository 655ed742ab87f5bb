#pragma once
// The carousel's test data: a data source of a given item count and a customiser that colours each
// plate by its index and records the binding calls ("B3", "U3", "P3").

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/UnknownImp.h"
#include "ui/input/carousel/Turner.h"

namespace uiwin {

using namespace PubQuillon;

// Only the count is read.
class Items : public MyApp::CUnknownObject<ITurnerDataSource> {
 public:
  explicit Items(int32_t n) : count(n) {}
  int32_t GetCount() override { return count; }
  int32_t count;
};

// Colours plate i by a hue of its own and records the binding calls.
class Plates : public MyApp::CUnknownObject<ITurnerItemCustomize> {
 public:
  MyApp::HRESULT InternalQueryInterface(MyApp::REFIID iid, void** out) override {
    if (!out || iid != IID_ITurnerItemCustomize) return AnswerUnknown(iid, out);
    *out = static_cast<ITurnerItemCustomize*>(this);
    AddRef();
    return MyApp::S_OK;
  }
  static uint32_t ColourOf(int32_t index) {
    static const uint32_t kColours[] = {0xFFD04040, 0xFFD08A30, 0xFFC8C040, 0xFF50B050,
                                        0xFF40A0C0, 0xFF4060D0, 0xFF8050C8, 0xFFC050A0};
    return kColours[static_cast<uint32_t>(index) % 8];
  }
  void UpdateItem(Turner*, int32_t index, Element* e) override {
    log.push_back("P" + std::to_string(index));
    e->SetBkColor(ColourOf(index));
  }
  void BindItem(Turner*, int32_t index, Element* e) override {
    log.push_back("B" + std::to_string(index));
    if (bound.count(e)) ++boundTwice;  // bound again without an unbind in between
    bound[e] = index;
  }
  void UnbindItem(Turner*, int32_t index, Element* e) override {
    log.push_back("U" + std::to_string(index));
    bound.erase(e);
  }
  std::vector<std::string> log;
  std::map<Element*, int32_t> bound;
  int boundTwice = 0;
};

}  // namespace uiwin
