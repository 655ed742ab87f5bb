// The export's look-ahead: which photo may be decoded beside the photos not yet done, by what they
// hold. Sizes in megapixels of a run whose largest photo has 24.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/export/ExportLookAhead.h"

namespace {

using namespace MyApp;

constexpr int64_t kBiggest = 24;

// "L" a large photo (24), "S2"/"S6"/"S12" small ones; after a colon what is known of it: d its faces
// found, g its picture let go.
LookAheadPhoto Photo(const std::string& text) {
  LookAheadPhoto p;
  const size_t colon = text.find(':');
  const std::string size = text.substr(0, colon),
                    flags = colon == std::string::npos ? "" : text.substr(colon);
  p.pixels = size == "L" ? kBiggest : std::stoll(size.substr(1));
  p.detected = flags.find('d') != std::string::npos;
  p.pictureGone = flags.find('g') != std::string::npos;
  return p;
}

TEST(ExportLookAhead, TwoLargePhotosInFlightAtMostAndSmallOnesBesideThoseThatLetTheirPicturesGo) {
  struct Case {
    std::vector<std::string> photos;  // from the first not done to the one asking
    bool decoded;
    const char* why;
  } cases[] = {
      {{"L:dg", "L"}, true, "the photo after the first not done always goes"},
      {{"L:dg", "S2:d", "L"}, false, "a large photo in the engine: the next large one waits"},
      {{"L:dg", "L:dg", "L"}, false, "never a third large photo"},
      {{"S6:d", "S6:d", "S6:d", "S6", "S2"}, true, "small photos within two large ones' pixels"},
      {{"S6:d", "S6", "S2", "S2"}, false, "no further than one past the photo in detection"},
      {{"L:dg", "L:dg", "S2"}, true, "a small photo beside large ones whose pictures went"},
      {{"L:dg", "L:d", "S2"}, false, "a large photo keeping its picture"},
      {{"L:dg", "L", "S2"}, false, "a large photo still in detection"},
      {{"L:dg", "L:dg", "S6:d", "S6:d", "S2"}, false, "small photos in flight over half the largest"},
      {{"L:dg", "L:dg", "S12"}, true, "small photos in flight at half the largest"},
      {{"S2:d", "S2:d", "S2:d", "S2:d", "S2:d", "S2:d", "S2:d", "S2"},
       false,
       "seven past the first not done"},
  };
  for (const Case& c : cases) {
    std::vector<LookAheadPhoto> photos;
    for (const std::string& p : c.photos) photos.push_back(Photo(p));
    EXPECT_EQ(MayDecodeNext(photos, kBiggest), c.decoded) << c.why;
  }
}

}  // namespace
