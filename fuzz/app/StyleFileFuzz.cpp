// Arbitrary style files (as a user's custom style or the export's parameter file) through the style
// reader: every count and level checked, findings made.
#include <cstdint>
#include <string>

#include "app/edit/StyleFile.h"
#include "fuzz/app/ScratchFolder.h"

using namespace MyApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxStyleFileBytes + 16) return 0;
  const std::string path = fuzzapp::WriteScratch("style.ini", data, size);
  tagStyleParam block = tagStyleParam::MakeDefault();
  StyleFileHeader header;
  StyleFileFindings findings;
  ReadStyleFile(path, &block, &header, &findings);
  return 0;
}
