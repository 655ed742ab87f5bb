#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/StyleFile.h"
#include "codec/engineio/EngineData.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/MyOperationQueueMgr.h"
#include "platform/Debug.h"
#include "platform/Folders.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;

constexpr int32_t kW = 240, kH = 160;

uint8_t* Pixel(CImageData* image, int32_t x, int32_t y) {
  return static_cast<uint8_t*>(image->GetData()) + 40 +
         CImageData::RowBytes(24, kW) * static_cast<uint64_t>(y) + 3 * static_cast<uint64_t>(x);
}

// A textured grey field with dark 5x5 dots at the given spots.
CAppAutoPtr<CImageData> Field(const tagSpotParam& dots) {
  const uint64_t stride = CImageData::RowBytes(24, kW);
  std::vector<uint8_t> block(40 + stride * kH);
  InitBitmapInfoHeader(block.data(), kW, kH, 24);
  CAppAutoPtr<CImageData> image(new CImageData());
  image->SetData(block.data(), static_cast<uint32_t>(block.size()), kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) std::memset(Pixel(image.Get(), x, y), 120 + (x * 7 + y * 13) % 9, 3);
  for (int32_t i = 0; i < dots.count; ++i)
    for (int32_t y = -2; y <= 2; ++y)
      for (int32_t x = -2; x <= 2; ++x)
        std::memset(Pixel(image.Get(), dots.spots[i].x + x, dots.spots[i].y + y), 10, 3);
  return image;
}

tagSpotParam Spots(int32_t n) {
  tagSpotParam s{};
  for (int32_t i = 0; i < n; ++i) s.AddSpot(30 + 45 * i, 60 + (i % 2) * 40, 5);
  return s;
}

CAppAutoPtr<CEditOperation> Op(const tagStyleParam* block, const tagSpotParam* spots) {
  CAppAutoPtr<CEditOperation> op(new CEditOperation());
  op->SetStyleParam(block);
  op->SetSpotParam(spots);
  return op;
}

class EditRun : public testing::Test {
 protected:
  void SetUp() override {
    manager = new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN);
    manager->Init();
  }
  void TearDown() override { manager->Exit(); }
  CAppAutoPtr<CEditProcessorMgr> manager;
  CAppAutoPtr<CMediaInfo> photo{new CMediaInfo(L"/field.png", kSetKindUser, nullptr)};
  plat::test::ScopedEnv program_{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(EditRun, NothingToApplyMakesTheSourceTheResult) {
  auto source = Field(tagSpotParam{});
  photo->SetOrgImage(source.Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  const tagStyleParam off = tagStyleParam::MakeDefault();
  CAppAutoPtr<CPhotoEditTask> task(new CPhotoEditTask());
  task->photo = photo;
  task->operation = Op(&off, nullptr);
  manager->RunTask();  // makes the processors; nothing pending
  ASSERT_EQ(manager->ProcessOneTask(task.Get()), S_OK);
  CImageData* result = nullptr;
  ASSERT_TRUE(photo->GetResultImage(&result));
  EXPECT_EQ(result, source.Get());
  result->Release();
  // The export's re-edit of a style with every effect off and no spots hands out the given image.
  CAppAutoPtr<CYUVImageData> yuv(new CYUVImageData());
  ASSERT_EQ(yuv->FromImageData(source.Get()), S_OK);
  CImageData* out = nullptr;
  ASSERT_EQ(manager->ExportEdit(photo.Get(), source.Get(), yuv.Get(), Op(&off, nullptr).Get(), &out), S_OK);
  EXPECT_EQ(out, source.Get());
  out->Release();
}

TEST_F(EditRun, GrowingSpotListFillsOnlyTheNewSpots) {
  const tagSpotParam five = Spots(5), three = Spots(3);
  // The stored spot image still shows all five dots, as if the first three had been filled already:
  // only spots 3 and 4 may change.
  auto stored = Field(five);
  photo->SetSpotImage(stored.Get(), &three);
  photo->SetSpotImageStatus(kImageStatusReady);
  auto source = Field(five);
  photo->SetOrgImage(source.Get());
  CAppAutoPtr<CPhotoEditTask> task(new CPhotoEditTask());
  task->photo = photo;
  task->kind = kEditKindSpots;
  task->operation = Op(nullptr, &five);
  manager->RunTask();
  ASSERT_EQ(manager->ProcessOneTask(task.Get()), S_OK);
  CImageData* result = nullptr;
  ASSERT_TRUE(photo->GetResultImage(&result));
  CAppAutoPtr<CImageData> held;
  held.Attach(result);
  for (int32_t i = 0; i < 5; ++i) {
    const uint8_t v = *Pixel(result, five.spots[i].x, five.spots[i].y);
    if (i < 3) {
      EXPECT_EQ(v, 10) << i;
    } else {
      EXPECT_GT(v, 100) << i;
    }
  }
  EXPECT_EQ(*Pixel(stored.Get(), five.spots[4].x, five.spots[4].y), 10);  // filled on a copy
  CImageData* spotImage = nullptr;
  tagSpotParam kept{};
  ASSERT_TRUE(photo->GetSpotImage(&spotImage, &kept));
  EXPECT_EQ(kept.count, 5);
  spotImage->Release();

  // A changed first spot runs the full edit: every spot is filled from the source.
  tagSpotParam moved = five;
  moved.spots[0].x += 1;
  task->operation = Op(nullptr, &moved);
  ASSERT_EQ(manager->ProcessOneTask(task.Get()), S_OK);
  ASSERT_TRUE(photo->GetResultImage(&result));
  held.Attach(result);
  for (int32_t i = 1; i < 5; ++i) EXPECT_GT(*Pixel(result, five.spots[i].x, five.spots[i].y), 100) << i;
}

// The spot image is extended only while the photo's effects are those it was made over: once the
// style is switched off, the spots are filled again on the source, where the style does not show.
TEST_F(EditRun, ASpotImageMadeOverOtherEffectsIsNotExtended) {
  const tagSpotParam five = Spots(5), three = Spots(3);
  tagStyleParam soft = tagStyleParam::MakeDefault();
  soft.enableSkin = soft.skinCleanEnable = 1;
  const tagStyleParam off = tagStyleParam::MakeDefault();
  auto source = Field(five);
  photo->SetOrgImage(source.Get());
  CAppAutoPtr<CPhotoEditTask> task(new CPhotoEditTask());
  task->photo = photo;
  task->kind = kEditKindSpots;
  manager->RunTask();
  struct Case {
    const tagStyleParam* madeOver;
    const tagStyleParam* now;
    bool extended;
  };
  for (const Case& c : {Case{&soft, &soft, true}, Case{&soft, &off, false}, Case{&soft, nullptr, false},
                        Case{&off, nullptr, true}, Case{nullptr, &off, true}}) {
    SCOPED_TRACE(testing::Message() << "made over " << (c.madeOver == &soft ? "effects" : "none") << ", now "
                                    << (c.now == &soft ? "effects" : "none"));
    // The kept image still shows all five dots, as if the first three had been filled already.
    auto stored = Field(five);
    photo->SetSpotImage(stored.Get(), &three, c.madeOver);
    photo->SetSpotImageStatus(kImageStatusReady);
    task->operation = Op(c.now, &five);
    ASSERT_EQ(manager->ProcessOneTask(task.Get()), S_OK);
    CImageData* result = nullptr;
    ASSERT_TRUE(photo->GetResultImage(&result));
    CAppAutoPtr<CImageData> held;
    held.Attach(result);
    for (int32_t i = 0; i < 3; ++i) {
      const uint8_t v = *Pixel(result, five.spots[i].x, five.spots[i].y);
      if (c.extended) {
        EXPECT_EQ(v, 10) << i;
      } else {
        EXPECT_GT(v, 100) << i;
      }
    }
    EXPECT_TRUE(photo->IsSpotImageOfStyle(c.now));
  }
}

// A 24-bit image of the size (a bitmap block: header, then the rows) whose bytes past the header
// follow `pattern` of their place in the block.
template <typename Pattern>
CAppAutoPtr<CImageData> PatternedImage(SIZE size, Pattern pattern) {
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
  const size_t blockSize = 40 + static_cast<size_t>(stride) * static_cast<size_t>(size.cy);
  auto* block = static_cast<uint8_t*>(std::malloc(blockSize));
  InitBitmapInfoHeader(block, size.cx, size.cy, 24);
  for (size_t i = 40; i < blockSize; ++i) block[i] = pattern(i);
  CAppAutoPtr<CImageData> image(new CImageData());
  image->Attach(block, static_cast<uint32_t>(blockSize), size.cx, size.cy, 1, 0);
  return image;
}

// The changed pixels are taken back in two row parts: the result is the one pass's, byte for byte,
// for changes in either part, across the middle and at the last row, whether into a copy or into the
// photo itself; images that do not fit give none.
TEST(MergeChangedPixels, GivesTheOnePassBytesAsACopyOrInPlace) {
  for (const SIZE size : {SIZE{31, 9}, SIZE{257, 301}, SIZE{1031, 1027}}) {
    const int32_t w = size.cx & ~1, h = size.cy & ~1;
    const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
    const size_t blockSize = 40 + static_cast<size_t>(stride) * static_cast<size_t>(size.cy);
    CAppAutoPtr<CImageData> original =
        PatternedImage(size, [](size_t i) { return static_cast<uint8_t>(i * 7); });
    const auto* block = static_cast<const uint8_t*>(original->GetData());
    std::vector<uint8_t> was(static_cast<size_t>(w) * 2 * static_cast<size_t>(h));
    for (size_t i = 0; i < was.size(); ++i) was[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<uint8_t> now = was;
    for (const int32_t y : {0, h / 2 - 1, h / 2, h - 1})
      for (int32_t x = 2; x < w - 2; x += 5) now[static_cast<size_t>(y * w * 2 + x)] ^= 0x55;
    KVX_Image before{}, after{};
    before.format = after.format = KVX_FMT_YUYV;
    before.width = after.width = w;
    before.height = after.height = h;
    before.pitch[0] = after.pitch[0] = w * 2;
    before.plane[0] = was.data();
    after.plane[0] = now.data();
    CAppAutoPtr<CImageData> merged;
    merged.Attach(MergeChangedPixels(original.Get(), &before, &after));
    ASSERT_TRUE(merged);
    std::vector<uint8_t> expected(block, block + blockSize);
    CodecImage rows{};
    rows.format = CodecPixelBgr24;
    rows.width = size.cx, rows.height = size.cy;
    rows.pitch[0] = static_cast<int32_t>(stride);
    rows.plane[0] = expected.data() + 40;
    ASSERT_GT(engineio::TakeBackChangedPixels(before, after, rows), 0);
    EXPECT_EQ(std::memcmp(merged->GetData(), expected.data(), blockSize), 0) << size.cx << "x" << size.cy;
    KVX_Image shorter = after;
    shorter.height -= 2;
    EXPECT_EQ(MergeChangedPixels(original.Get(), &before, &shorter), nullptr);
    // The copy left the original as it was; the merge into the original itself gives the same bytes.
    EXPECT_FALSE(TakeChangedPixelsInto(original.Get(), &before, &shorter));
    EXPECT_NE(std::memcmp(original->GetData(), expected.data(), blockSize), 0);
    ASSERT_TRUE(TakeChangedPixelsInto(original.Get(), &before, &after));
    EXPECT_EQ(std::memcmp(original->GetData(), expected.data(), blockSize), 0) << size.cx << "x" << size.cy;
  }
}

// Without the image handed to the engine (its rows converted again band by band from the photo's
// own pixels), the changes taken into the photo are the kept image's, byte for byte: changes in the
// first and last rows, at band edges and in an odd last column's neighbour.
TEST(MergeChangedPixels, TakesTheSameBytesWithoutTheHandedImage) {
  for (const SIZE size : {SIZE{31, 9}, SIZE{257, 301}, SIZE{1031, 1027}}) {
    const int32_t w = size.cx & ~1, h = size.cy & ~1;
    const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(size.cx));
    const size_t blockSize = 40 + static_cast<size_t>(stride) * static_cast<size_t>(size.cy);
    CAppAutoPtr<CImageData> photo =
        PatternedImage(size, [](size_t i) { return static_cast<uint8_t>(i * 7 + i / 97); });
    CAppAutoPtr<CYUVImageData> handed(new CYUVImageData());
    ASSERT_EQ(handed->FromImageData(photo.Get()), S_OK);
    const KVX_Image before = *handed->Image();
    std::vector<uint8_t> now(before.plane[0], before.plane[0] + static_cast<size_t>(w) * 2 * h);
    for (const int32_t y : {0, 63, 64, 65, h / 2, h - 1})
      for (int32_t x = y % 3; x < w * 2; x += 7)
        if (y < h) now[static_cast<size_t>(y) * w * 2 + x] ^= 0x21;
    KVX_Image after = before;
    after.plane[0] = now.data();
    CAppAutoPtr<CImageData> expected;
    expected.Attach(MergeChangedPixels(photo.Get(), &before, &after));
    ASSERT_TRUE(expected);
    handed = nullptr;
    ASSERT_TRUE(TakeChangedRowsInto(photo.Get(), &after));
    EXPECT_EQ(std::memcmp(photo->GetData(), expected->GetData(), blockSize), 0) << size.cx << "x" << size.cy;
    KVX_Image taller = after;
    taller.height = size.cy + 2;
    EXPECT_FALSE(TakeChangedRowsInto(photo.Get(), &taller));
  }
}

// The sample portrait with its working image and its detected face, and the natural preset.
class PortraitRun : public EditRun {
 protected:
  void SetUp() override {
    EditRun::SetUp();
    CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
    CImageData* raw = nullptr;
    ASSERT_TRUE(io->LoadImage(path.c_str(), &raw, 0, CodecPixelBgr24));
    image.Attach(raw);
    ASSERT_EQ(yuv->FromImageData(image.Get()), S_OK);
    CAppAutoPtr<CKarvexEngine> detector(new CKarvexEngine());
    ASSERT_EQ(detector->Create(0), 1);
    ASSERT_EQ(detector->DetectFaceFeaturePoints(portrait.Get(), yuv.Get(), faces.Get()), 1);
    portrait->SetFaceInfoSet(faces.Get());
    StyleFileHeader header;
    ASSERT_TRUE(ReadStyleFile(std::string(LUMETRIX_DATA) + "/PresetStyle/natural.ini", &natural, &header));
  }
  const std::wstring path = LUMETRIX_SAMPLES L"/grace_hopper.jpg";
  CAppAutoPtr<CImageData> image;
  CAppAutoPtr<CYUVImageData> yuv{new CYUVImageData()};
  CAppAutoPtr<CMediaInfo> portrait{new CMediaInfo(path, kSetKindUser, nullptr)};
  CAppAutoPtr<CFaceInfoSet> faces{new CFaceInfoSet(path, 0)};
  tagStyleParam natural = tagStyleParam::MakeDefault();
};

TEST_F(PortraitRun, ExportEditRetouchesTheSamplePortrait) {
  CImageData* out = nullptr;
  ASSERT_EQ(manager->ExportEdit(portrait.Get(), image.Get(), yuv.Get(), Op(&natural, nullptr).Get(), &out),
            S_OK);
  ASSERT_NE(out, nullptr);
  CAppAutoPtr<CImageData> result;
  result.Attach(out);
  SIZE a{}, b{};
  image->GetSize(&a);
  result->GetSize(&b);
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, b.cy);
  ASSERT_EQ(result->GetDataSize(), image->GetDataSize());
  // Inside the face some pixels changed; the corner (backdrop) stays bit for bit.
  const CFaceFeaturePointsParam* p = faces->FaceAt(0)->GetFeaturePoints();
  const uint64_t stride = CImageData::RowBytes(24, static_cast<uint32_t>(a.cx));
  const auto* x = static_cast<const uint8_t*>(image->GetData()) + 40;
  const auto* y = static_cast<const uint8_t*>(result->GetData()) + 40;
  int64_t changed = 0;
  for (int32_t r = p->rect.top; r < p->rect.bottom; ++r)
    for (int32_t c = p->rect.left; c < p->rect.right; ++c)
      changed += std::memcmp(x + stride * static_cast<uint64_t>(r) + 3 * static_cast<uint64_t>(c),
                             y + stride * static_cast<uint64_t>(r) + 3 * static_cast<uint64_t>(c), 3) != 0;
  EXPECT_GT(changed, 1000);
  EXPECT_EQ(std::memcmp(x, y, 3 * 16), 0);

  // The changes taken into the photo's own picture later, after its working image is gone, give the
  // same bytes.
  CAppAutoPtr<CImageData> own;
  own.Attach(CopyImageData(image.Get()));
  CAppAutoPtr<CYUVImageData> working(new CYUVImageData());
  ASSERT_EQ(working->FromImageData(own.Get()), S_OK);
  PendingTakeBack takeBack;
  out = nullptr;
  ASSERT_EQ(manager->ExportEdit(portrait.Get(), own.Get(), working.Get(), Op(&natural, nullptr).Get(), &out,
                                true, &takeBack),
            S_OK);
  CAppAutoPtr<CImageData> later;
  later.Attach(out);
  ASSERT_EQ(later.Get(), own.Get());
  ASSERT_TRUE(takeBack);
  EXPECT_EQ(std::memcmp(own->GetData(), image->GetData(), own->GetDataSize()), 0);  // not yet written
  working = nullptr;
  ASSERT_TRUE(takeBack());
  takeBack = nullptr;
  EXPECT_EQ(std::memcmp(own->GetData(), result->GetData(), result->GetDataSize()), 0);
  // Spots after the engine need its changes first: nothing is left for later.
  const tagSpotParam spots = Spots(2);
  CAppAutoPtr<CImageData> spotted;
  spotted.Attach(CopyImageData(image.Get()));
  out = nullptr;
  ASSERT_EQ(manager->ExportEdit(portrait.Get(), spotted.Get(), yuv.Get(), Op(&natural, &spots).Get(), &out,
                                true, &takeBack),
            S_OK);
  CAppAutoPtr<CImageData> spotResult;
  spotResult.Attach(out);
  EXPECT_TRUE(spotResult);
  EXPECT_FALSE(takeBack);
}

// A synchronous request is done when the call returns, even when a worker of the queue (here a
// thread asking for work all the time, as a queued run does) took it before the caller's own run
// looked for it: the caller waits for that run.
TEST_F(PortraitRun, ASynchronousRequestTakenByAWorkerIsDoneWhenTheCallReturns) {
  portrait->SetOrgImage(image.Get());
  portrait->SetOrgImageStatus(kImageStatusReady);
  ASSERT_GT(portrait->GetCheckedFaceCount(), 0);
  manager->Prepare();
  // The caller's own run looks for the request only after the other thread has had time to take it.
  const std::thread::id caller = std::this_thread::get_id();
  manager->SetBeforeTake([&] {
    if (std::this_thread::get_id() == caller) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  std::atomic<bool> stop{false};
  std::atomic<int32_t> took{0};
  std::thread worker([&] {
    while (!stop.load())
      if (manager->RunTask() != E_FAIL) ++took;
  });
  EXPECT_EQ(manager->AddEditTask(portrait.Get(), kEditKindStyle, Op(&natural, nullptr).Get(), 1, 0, 0), 1);
  CImageData* result = nullptr;
  EXPECT_TRUE(portrait->GetResultImage(&result)) << "the call returned before the edit was done";
  if (result) result->Release();
  stop.store(true);
  worker.join();
  EXPECT_EQ(took.load(), 1) << "the other thread took the request";
  manager->SetBeforeTake({});
}

// With the queue and the exiting flag the edit service gives it, a request runs off the caller's
// thread, and the program's exit (flag set, queues shut down) ends it at once.
TEST(EditQueue, RequestsRunOnTheQueueAndTheExitEndsThemPromptly) {
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
  CMyOperationQueueMgr queues;
  std::atomic<bool> exiting{false};
  CAppAutoPtr<CEditProcessorMgr> manager(
      new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN, queues.CreateOperationQueue(nullptr, 1, true), &exiting));
  manager->Init();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int32_t> finished{0};
  std::atomic<bool> elsewhere{false};
  manager->SetFinishedListener([&](CPhotoEditTask*, int32_t) {
    elsewhere.store(std::this_thread::get_id() != caller);
    ++finished;
  });
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(L"/field.png", kSetKindUser, nullptr));
  auto source = Field(Spots(3));
  photo->SetOrgImage(source.Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  const tagStyleParam off = tagStyleParam::MakeDefault();
  const tagSpotParam spots = Spots(3);
  ASSERT_EQ(manager->AddEditTask(photo.Get(), 1, Op(&off, &spots).Get(), 0, 0, 0), 1);
  for (int i = 0; i < 2000 && finished.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(finished.load(), 1);
  EXPECT_TRUE(elsewhere.load());
  // Requests while the program exits: the shutdown takes well under a second.
  for (int i = 0; i < 20; ++i) manager->AddEditTask(photo.Get(), 1, Op(&off, &spots).Get(), 0, 0, 0);
  exiting.store(true);
  const auto start = std::chrono::steady_clock::now();
  queues.Shutdown(plat::INFINITE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  manager->Exit();
}

// The program's exit shuts the queues down before it stops the edit service: a request made in
// between (or even once the queue manager is gone) reaches the closed queue the processor still
// holds, which refuses it; nothing runs.
TEST(EditQueue, RequestsAfterTheQueuesShutDownAreRefused) {
  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
  auto queues = std::make_unique<CMyOperationQueueMgr>();
  std::atomic<bool> exiting{false};
  CAppAutoPtr<CEditProcessorMgr> manager(
      new CEditProcessorMgr(LUMETRIX_PROGRAM_BIN, queues->CreateOperationQueue(nullptr, 1, true), &exiting));
  manager->Init();
  std::atomic<int32_t> finished{0};
  manager->SetFinishedListener([&](CPhotoEditTask*, int32_t) { ++finished; });
  CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(L"/field.png", kSetKindUser, nullptr));
  auto source = Field(Spots(1));
  photo->SetOrgImage(source.Get());
  photo->SetOrgImageStatus(kImageStatusReady);
  const tagStyleParam off = tagStyleParam::MakeDefault();
  const tagSpotParam spots = Spots(1);
  exiting.store(true);
  queues->Shutdown(plat::INFINITE);
  plat::SetDebugOutputSink([](std::string_view) {});
  EXPECT_EQ(manager->AddEditTask(photo.Get(), 1, Op(&off, &spots).Get(), 0, 0, 0), 1);
  queues.reset();
  EXPECT_EQ(manager->AddEditTask(photo.Get(), 1, Op(&off, &spots).Get(), 0, 0, 0), 1);
  plat::SetDebugOutputSink({});
  EXPECT_EQ(finished.load(), 0);
  manager->Exit();
}

}  // namespace
