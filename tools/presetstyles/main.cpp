// presetstyles <out folder> <description.txt>...: writes the program's preset styles, one
// "<stem>.ini" per style description, numbered (ActionID) from 1 in the order given.
#include <stdio.h>

#include <filesystem>
#include <string>

#include "tools/presetstyles/PresetStyle.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: presetstyles <out folder> <description.txt>...\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (int i = 2; i < argc; ++i) {
    const std::string in = argv[i];
    const std::string out = folder + "/" + std::filesystem::path(in).stem().string() + ".ini";
    std::vector<std::string> skipped;
    std::string error;
    if (!presets::WritePresetStyle(in, out, i - 1, &skipped, &error)) {
      fprintf(stderr, "presetstyles: %s\n", error.c_str());
      return 1;
    }
    printf("%s", out.c_str());
    for (const std::string& s : skipped) printf(" (no style field for %s)", s.c_str());
    printf("\n");
  }
  return 0;
}
