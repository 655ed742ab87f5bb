// Arbitrary command lines: the bytes split at NUL and newline into UTF-8 arguments, through the
// parser of all three roads, and the hand-over text made of them split back. Arguments that name
// existing files are looked at as the program would (a photo, an asset file, an export's folders).
#include <cstdint>
#include <string>
#include <vector>

#include "app/framework/CommandLine.h"
#include "platform/Text.h"

using namespace MyApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::wstring> args;
  std::string current;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0 || data[i] == '\n') {
      args.push_back(plat::Utf8ToWide(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  CmdLineResult result;
  ParseCommandLine(args, result);
  const std::vector<std::wstring> back = SplitCommandLine(JoinCommandLine(args));
  CmdLineResult again;
  ParseCommandLine(back, again);
  return 0;
}
