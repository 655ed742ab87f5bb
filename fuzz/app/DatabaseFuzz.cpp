// A damaged photo database: a sound file made once (two photos with faces and thumbnails, a painted
// mask) is damaged by the input and opened as the program opens its database, its rows read into
// photo records, written and deleted.
//
// The input: byte 0 bit 0 cuts the file to (byte 1 / 256) of its length; then groups of three bytes
// (offset low, offset high, value) each XOR one byte of the file. A file that cannot be used is said
// and moved aside; one that opens is used as it stands.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/library/DBConnection.h"
#include "app/library/DBFaceOp.h"
#include "app/library/LibraryServices.h"
#include "app/library/MediaInfo.h"
#include "app/library/PhotoInfo.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/StringUtils.h"
#include "fuzz/app/ScratchFolder.h"

using namespace MyApp;
using libtest::GiveFaces;
using libtest::MakeImage;

namespace {

const wchar_t* const kPhotos[] = {L"/fuzz/a.jpg", L"/fuzz/b.jpg"};

CAppAutoPtr<CMediaInfo> Photo(const wchar_t* path, ILibraryServices* services) {
  CAppAutoPtr<CMediaInfo> p(new CMediaInfo(path, 1234, 99, kSetKindUser, services));
  p->SetFrameInfo(PhotoFrameInfo{200, 160, 2, 0, 24});
  return p;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sound file's bytes.
std::vector<uint8_t> SoundFile() {
  const std::string folder = fuzzapp::ScratchFolder() + "/sound";
  {
    CLibraryServices services(Utf8ToWide(folder));
    auto source = MakeImage(200, 160, 24, 128);
    auto a = Photo(kPhotos[0], &services);
    GiveFaces(a.Get(), {{10, 10, 60, 70}, {100, 20, 150, 90}});
    a->SaveFaceInfoToDB(source.Get());
    auto b = Photo(kPhotos[1], &services);
    GiveFaces(b.Get(), {{20, 30, 80, 90}});
    b->SaveFaceInfoToDB(source.Get());
    b->SetSkinMask(MakeImage(20, 16, 8, 3).Get());
    b->SaveSkinMaskToDB();
  }
  return ReadAll(folder + "/" + WideToUtf8(kDatabaseFileName));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> sound = SoundFile();
  if (sound.empty() || size > 3 * 4096) return 0;
  std::vector<uint8_t> file = sound;
  if (size >= 2 && (data[0] & 1)) file.resize(file.size() * data[1] / 256);
  size_t at = std::min<size_t>(size, 2);
  for (; at + 3 <= size; at += 3) {
    const size_t offset = (static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8) %
                          std::max<size_t>(file.size(), 1);
    if (!file.empty()) file[offset] ^= data[at + 2];
  }
  const std::string folder = fuzzapp::ScratchFolder() + "/damaged";
  const std::string db = folder + "/" + WideToUtf8(kDatabaseFileName);
  std::remove((db + "-journal").c_str());
  std::remove((db + ".damaged").c_str());
  std::remove((db + ".damaged-journal").c_str());
  static const bool made = mkdir(folder.c_str(), 0700) == 0;
  (void)made;
  fuzzapp::WriteScratch("damaged/" + WideToUtf8(kDatabaseFileName), file.data(), file.size());

  CLibraryServices services(Utf8ToWide(folder));
  CFolderRowCache cache(&services);
  for (const wchar_t* path : kPhotos) {
    auto photo = Photo(path, &services);
    GetFileInfoFromDB(photo.Get(), &services);
    auto cached = Photo(path, &services);
    cache.GetFileInfo(cached.Get());
    CImageData* thumb = nullptr;
    if (photo->GetFaceCount() > 0 && photo->GetFaceThumb(&thumb, 0)) thumb->Release();
    IAPPSQLiteConnection* raw = nullptr;
    if (services.GetDBConnection(&raw) == S_OK && raw) {
      CAppAutoPtr<IAPPSQLiteConnection> conn;
      conn.Attach(raw);
      CDBFaceOp op(&services);
      CImageData* mask = nullptr;
      if (op.GetManualSkinMask(conn.Get(), path, &mask) == S_OK && mask) mask->Release();
      std::vector<FileInfoRecord> rows;
      op.GetFolderFileInfos(conn.Get(), "/fuzz", &rows);
    }
    photo->SetFaceChecked(0, 0);
    photo->SetFaceDataChanged(1);
    photo->UpdateFaceInfoInDB();
    photo->ResetFaceInfoInDB();
  }
  return 0;
}
