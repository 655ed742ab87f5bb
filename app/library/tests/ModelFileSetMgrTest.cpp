/*
 * Runs CModelFileSetMgr on a temporary program folder that holds a "SampleFolder" with good,
 * damaged and unrelated entries and a "Flash" folder with the demonstration portrait. The loader's
 * procedures are called directly on the UI thread, and Pump runs before the checks so that the
 * posted notices reach the Listener. Its log is then compared by code, path and order. The
 * services object is created outside the UI callback and the set inside it, so the set's pointer
 * goes first. The last test reads the portrait's key points without any set.
 */
#include "app/library/ModelFileSetMgr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/framework/NotificationCenter.h"
#include "app/library/EmbeddedFaceData.h"
#include "app/library/LibraryServices.h"
#include "app/library/tests/LibraryTestUtil.h"
#include "foundation/StringUtils.h"
#include "platform/Thread.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

struct Seen {
  int32_t code;
  std::wstring path;
};

class Listener final : public CUnknownObject<IUnknown> {
 public:
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  std::vector<Seen> seen;
};

int32_t Log(IUnknown* l, int32_t code, uint32_t, uint32_t, CAppEventParam* param, int32_t, int32_t*) {
  static_cast<Listener*>(l)->seen.push_back({code, param ? NotifyInfoOf(param).path : L"<none>"});
  return 0;
}

using libtest::Pump;

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The shipped portrait with a second face beside the first in its embedded record.
void WriteTwoFacePortrait(const std::string& to) {
  const std::string from = std::string(LUMETRIX_DATA) + "/SampleFolder/grace_hopper.jpg";
  EmbeddedFaceRecord record = EmbeddedFaceRecord::Empty();
  // A failed ASSERT leaves this helper alone, not the test that called it; the caller would go on
  // without the file and fail at its own checks.
  ASSERT_TRUE(ReadFaceSegment(from, &record, nullptr));
  record.faceCount = 2;
  // Entries 0 and 2 move by -60, entries 1 and 3 by 40, so the second rectangle keeps its size:
  // {100, 100, 200, 200} would become {40, 140, 140, 240}.
  for (int32_t k = 0; k < 4; ++k) record.rects[1][k] = record.rects[0][k] + (k % 2 == 0 ? -60 : 40);
  std::copy(std::begin(record.outlines[0]), std::end(record.outlines[0]), record.outlines[1]);
  // No mask is read above and none is passed below, so the sizes in the record are set to zero to
  // agree with that.
  record.maskWidth = record.maskHeight = record.maskLength = 0;
  std::vector<uint8_t> out;
  ASSERT_TRUE(AddFaceSegment(Bytes(from), record, {}, &out));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the loader opens it.
  std::ofstream(to, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

TEST(SampleSet, ListsVisibleImagesTakesEmbeddedFacesAndReportsOnTheUiThread) {
  plat::test::TempDir tmp;
  const fs::path program = tmp.path(), samples = program / "SampleFolder";
  // A folder with an image's name: the extension alone must not get it listed. The call also
  // creates the sample folder itself, which the copies below need.
  fs::create_directories(samples / "sub.jpg");
  fs::create_directories(program / "Flash");
  const std::string data = LUMETRIX_DATA;
  fs::copy_file(std::string(LUMETRIX_TESTDATA) + "/library/grace_hopper_small.png", samples / "b.png");
  // A good JPEG whose name starts with a dot; it has to be left out for its name, not for its
  // content.
  fs::copy_file(data + "/SampleFolder/grace_hopper.jpg", samples / ".hidden.jpg");
  fs::copy_file(data + "/Flash/mm.jpg", program / "Flash/mm.jpg");
  WriteTwoFacePortrait((samples / "a.jpg").string());
  std::ofstream(samples / "notes.txt") << "not a photo";
  // Starts with the two bytes that open a JPEG and then breaks off, so it is listed by its name
  // but cannot be decoded.
  std::ofstream(samples / "z.jpg") << "\xFF\xD8 damaged";

  CLibraryServices services(L"");
  libtest::OnUiThread(&services, [&] {
    CAppAutoPtr<CModelFileSetMgr> set(
        new CModelFileSetMgr(kSetKindSample, &services, Utf8ToWide(program.string())));
    CAppAutoPtr<Listener> page(new Listener());
    // The listener is registered before any loading, so that the first notices are logged too.
    for (int32_t code : {MEDIA_CHANGE_THUMBLOAD_FINISH, MEDIA_CHANGE_ORGIMAGELOAD_FINISH}) {
      tagMediaObserverEntry e{page.Get(), Log, code, kSourceMainWindow};
      set->AddObserver(&e);
    }
    // Without a shared queue Init starts nothing; the loader's body runs here instead.
    EXPECT_EQ(set->Init(), 1);
    EXPECT_EQ(set->GetCount(), 0);
    CAppAutoPtr<CAppEventParam> folder(new CAppEventParam(Utf8ToWide(samples.string())));
    set->LoadModelThumbProc(0, 0, folder.Get());
    Pump();

    const std::wstring a = Utf8ToWide((samples / "a.jpg").string()),
                       b = Utf8ToWide((samples / "b.png").string()),
                       z = Utf8ToWide((samples / "z.jpg").string());
    // The folder, the dot file and the text file are left out; a.jpg, b.png and z.jpg remain, in
    // this order, which the indices 0 to 2 below rely on.
    ASSERT_EQ(set->GetCount(), 3);
    // One thumbnail notice with an empty path covers the whole folder, then one image notice
    // follows for each photo. The damaged photo is reported as well, so an observer that counts
    // notices gets its full number.
    std::vector<Seen> expected{{MEDIA_CHANGE_THUMBLOAD_FINISH, L""},
                               {MEDIA_CHANGE_ORGIMAGELOAD_FINISH, a},
                               {MEDIA_CHANGE_ORGIMAGELOAD_FINISH, b},
                               {MEDIA_CHANGE_ORGIMAGELOAD_FINISH, z}};
    // Must stop the test on a mismatch, since the loop below indexes both lists by the expected
    // length.
    ASSERT_EQ(page->seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(page->seen[i].code, expected[i].code) << i;
      EXPECT_EQ(page->seen[i].path, expected[i].path) << i;
    }
    // The returned pointer owns the reference that GetMediaInfoAt handed out. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    auto at = [&](int32_t i) {
      CMediaInfo* raw = nullptr;
      EXPECT_TRUE(set->GetMediaInfoAt(i, &raw));
      CAppAutoPtr<CMediaInfo> p;
      p.Attach(raw);
      return p;
    };
    // Two embedded faces: two 256 x 256 face thumbnails; one face: none.
    auto two = at(0);
    EXPECT_EQ(two->GetSetKind(), kSetKindSample);
    // The faces come from the record inside the file, so the photo counts as stored without a
    // detection run.
    EXPECT_EQ(two->GetFaceDetectStatus(), kFaceStatusStored);
    EXPECT_EQ(two->GetThumbStatus(), kImageStatusReady);
    EXPECT_EQ(two->GetResultImageStatus(), kImageStatusReady);
    CFaceInfoSet* faces = nullptr;
    ASSERT_TRUE(two->GetFaceInfoSet(&faces));
    ASSERT_EQ(faces->GetFaceCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      CImageData* thumb = nullptr;
      ASSERT_TRUE(faces->FaceAt(i)->GetThumbnail(&thumb)) << i;
      SIZE size{};
      thumb->GetSize(&size);
      EXPECT_EQ(size.cx, 256);
      EXPECT_EQ(size.cy, 256);
      thumb->Release();
    }
    // The raw pointer is used again for the next photo, so this reference has to be released
    // first.
    faces->Release();
    auto one = at(1);
    ASSERT_TRUE(one->GetFaceInfoSet(&faces));
    CImageData* none = nullptr;
    EXPECT_FALSE(faces->FaceAt(0)->GetThumbnail(&none));
    faces->Release();
    auto broken = at(2);
    // Both states are back at none after the failed decoding, and this is what makes the second
    // pass below try the photo again.
    EXPECT_EQ(broken->GetThumbStatus(), kImageStatusNone);
    EXPECT_EQ(broken->GetOrgImageStatus(), kImageStatusNone);
    // The demonstration portrait with its key points.
    CImageData* demo = nullptr;
    ASSERT_TRUE(set->GetDemoImage(&demo));
    demo->Release();
    EXPECT_GT(set->GetDemoKeyPoints()[0].x, 0);

    // A second pass passes over the loaded photos; only the damaged one is tried and reported.
    page->seen.clear();
    set->LoadModelImageProc();
    Pump();
    ASSERT_EQ(page->seen.size(), 1u);
    EXPECT_EQ(page->seen[0].path, z);
    // A thumbnail event without a record raises nothing; after Uninit nothing is raised at all.
    EXPECT_EQ(set->OnThumbsLoaded(0, 0, nullptr), E_FAIL);
    // Uninit empties the set, so the following pass finds no photo to load. The one entry still in
    // the log is the second pass's notice for the damaged photo.
    set->Uninit();
    set->LoadModelImageProc();
    Pump();
    EXPECT_EQ(page->seen.size(), 1u);
    EXPECT_EQ(set->GetCount(), 0);
  });
}

// The plug-in edition's set lists the folder but loads and reports no sample photo; it takes the
// demonstration portrait when there is one and stays without it otherwise.
TEST(SampleSet, TheDemonstrationOnlySetLoadsOnlyThePortrait) {
  // Each turn builds a new program folder and a new set; the two turns differ in nothing but the
  // portrait file.
  for (const bool withPortrait : {true, false}) {
    plat::test::TempDir tmp;
    const fs::path program = tmp.path(), samples = program / "SampleFolder";
    fs::create_directories(samples);
    fs::create_directories(program / "Flash");
    const std::string data = LUMETRIX_DATA;
    fs::copy_file(std::string(LUMETRIX_TESTDATA) + "/library/grace_hopper_small.png", samples / "b.png");
    if (withPortrait) fs::copy_file(data + "/Flash/mm.jpg", program / "Flash/mm.jpg");
    CLibraryServices services(L"");
    libtest::OnUiThread(&services, [&] {
      CAppAutoPtr<CModelFileSetMgr> set(
          new CModelFileSetMgr(kSetKindSample, &services, Utf8ToWide(program.string())));
      // Set before Init and before the loader runs, since it decides what the loader does with the
      // listed photos.
      set->SetDemonstrationOnly(true);
      CAppAutoPtr<Listener> page(new Listener());
      for (int32_t code : {MEDIA_CHANGE_THUMBLOAD_FINISH, MEDIA_CHANGE_ORGIMAGELOAD_FINISH}) {
        tagMediaObserverEntry e{page.Get(), Log, code, kSourceMainWindow};
        set->AddObserver(&e);
      }
      EXPECT_EQ(set->Init(), 1);
      CAppAutoPtr<CAppEventParam> folder(new CAppEventParam(Utf8ToWide(samples.string())));
      // The return value is E_FAIL in both turns, although the photo has been listed and the
      // portrait, when present, has been taken.
      EXPECT_EQ(set->LoadModelThumbProc(0, 0, folder.Get()), E_FAIL);
      Pump();
      EXPECT_TRUE(page->seen.empty()) << withPortrait;
      ASSERT_EQ(set->GetCount(), 1);
      CMediaInfo* raw = nullptr;
      ASSERT_TRUE(set->GetMediaInfoAt(0, &raw));
      CAppAutoPtr<CMediaInfo> photo;
      photo.Attach(raw);
      EXPECT_NE(photo->GetThumbStatus(), kImageStatusReady);
      EXPECT_NE(photo->GetOrgImageStatus(), kImageStatusReady);
      CImageData* demo = nullptr;
      // The pointer stays null when there is no portrait, hence the test before Release. The
      // comparison with 0 turns the int32_t result into a bool that can be held against
      // withPortrait.
      EXPECT_EQ(set->GetDemoImage(&demo) != 0, withPortrait);
      if (demo) demo->Release();
      EXPECT_EQ(set->GetDemoKeyPoints()[0].x > 0, withPortrait);
      set->Uninit();
    });
  }
}

TEST(SampleSet, KeyPointsNeedARecord) {
  // The points start at zero, so a positive coordinate at the end proves that the successful call
  // filled them. The README exists but has no face record, which makes reading fail.
  std::array<FacePoint, kKeyPointCount> points{};
  EXPECT_FALSE(ReadSampleKeyPoints(L"", &points));
  EXPECT_FALSE(
      ReadSampleKeyPoints(Utf8ToWide(std::string(LUMETRIX_DATA) + "/SampleFolder/README.md"), &points));
  EXPECT_TRUE(ReadSampleKeyPoints(Utf8ToWide(std::string(LUMETRIX_DATA) + "/Flash/mm.jpg"), &points));
  EXPECT_GT(points[5].x, 0);
}

}  // namespace
