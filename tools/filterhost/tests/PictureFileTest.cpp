// The editor's pictures as files: what is written reads back the same, with and without transparency;
// and a write that fails part-way (here the process's file-size limit) leaves the picture that was at
// the path whole and no temporary file beside it (the editor once wrote straight into the path, so that
// a failed write over the input left a broken picture in place of the photo).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/tests/TempDir.h"
#include "tools/filterhost/PictureFile.h"

namespace filterhost {
namespace {

namespace fs = std::filesystem;

// Pixels that compress badly, so that the file is far larger than the limit below.
HostImage Noise(int32_t width, int32_t height, int32_t planes) {
  HostImage image;
  image.width = width, image.height = height, image.planes = planes;
  image.pixels.resize(static_cast<size_t>(width) * height * planes);
  uint32_t state = 12345;
  for (uint8_t& p : image.pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(state >> 24);
  }
  if (planes == 4)
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PictureFile, WrittenPicturesReadBackTheSame) {
  plat::test::TempDir dir;
  for (const int32_t planes : {3, 4}) {
    SCOPED_TRACE(planes);
    HostImage image = Noise(7, 5, planes);
    if (planes == 4) image.pixels[3] = 0, image.pixels[7] = 128;  // transparent, half transparent
    const std::string path = dir / "picture.png";
    ASSERT_TRUE(WritePicture(path, image));
    HostImage back;
    ASSERT_TRUE(ReadPicture(path, &back));
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    ASSERT_EQ(back.planes, planes);
    // Colours survive premultiplication exactly only where the pixel is opaque.
    for (size_t i = planes == 4 ? 8 : 0; i < image.pixels.size(); ++i)
      ASSERT_EQ(back.pixels[i], image.pixels[i]) << "byte " << i;
    if (planes == 4) {
      EXPECT_EQ(back.pixels[3], 0);
      EXPECT_EQ(back.pixels[7], 128);
    }
  }
}

TEST(PictureFile, AWriteThatFailsPartWayLeavesThePictureThatWasThere) {
  plat::test::TempDir dir;
  const fs::path path = dir / "photo.png";
  ASSERT_TRUE(WritePicture(path.string(), Noise(16, 16, 3)));
  const std::string before = Bytes(path);
  ASSERT_FALSE(before.empty());
  // In a child whose files may not grow past 4 KiB: the new picture (about 750 KiB) cannot be written.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(WritePicture(path.string(), Noise(500, 500, 3)) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as done";
  EXPECT_EQ(Bytes(path), before);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.path() != path;
  EXPECT_EQ(entries, 0) << "a temporary file was left";
}

}  // namespace
}  // namespace filterhost
