// Arbitrary asset files (the list of photos another program hands over) through the asset-file
// reader and the node walk the windowed start uses.
#include <cstdint>
#include <string>

#include "app/framework/CommandLine.h"
#include "fuzz/app/ScratchFolder.h"
#include "platform/Text.h"

using namespace MyApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::wstring path = plat::Utf8ToWide(fuzzapp::WriteScratch("asset.xml", data, size));
  CmdLineFileList list;
  ReadAssetFile(path, list);
  CMBAssetFileParser parser;
  if (parser.Open(path)) {
    parser.GetCurrentFileIndex();
    for (auto node = parser.GetFirstFileNode(); node; node = parser.GetNextFileNode()) {
      std::wstring value;
      node->GetAttribute(L"FilePath", value);
      node->GetMediaType();
      node->GetFileID();
      node->SetFileID(7);
    }
  }
  parser.Close();
  return 0;
}
