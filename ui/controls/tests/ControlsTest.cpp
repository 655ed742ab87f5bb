// The image element in its three kinds, the image cache and the image display's file road, drawn on
// the software device of a headless window.

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Text.h"
#include "ui/controls/Image.h"
#include "ui/controls/tests/ImageFixtures.h"
#include "ui/display/ImageData.h"
#include "ui/display/ImageFileService.h"
#include "ui/render/RenderDevices.h"
#include "ui/window/tests/RenderScene.h"
#include "ui/window/tests/UiWindowFixture.h"

namespace uiwin {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGround = 0xFF202020u;

void RegisterImageRows() {
  size_t count = 0;
  const PropertyTableRow* rows = GetImagePropertyRows(&count);
  RegisterPropertyTable(rows, count);
}

TEST(ImageElementTest, PropertyTableNamesAndFit) {
  size_t count = 0;
  const PropertyTableRow* rows = GetImagePropertyRows(&count);
  ASSERT_EQ(count, 11u);
  const char* names[] = {"File",  "Stretch", "Kind",     "ExtWidth",    "ExtHeight",  "NBLeft",
                         "NBTop", "NBRight", "NBBottom", "TileOffsetX", "TileOffsetY"};
  for (size_t i = 0; i < count; ++i) {
    EXPECT_STREQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].id, kPropImageFile + i);
    EXPECT_EQ(rows[i].parseFlag != 0, i == 1 || i == 2) << names[i];
  }
  uint32_t v = 9;
  EXPECT_TRUE(ParseImageStretch(L"uniformtofill", &v));
  EXPECT_EQ(v, kStretchUniformToFill);
  EXPECT_TRUE(ParseImageKind(L"nineblock", &v));
  EXPECT_EQ(v, kImageKindNineBlock);
  EXPECT_FALSE(ParseImageStretch(L"Stretch", &v));  // the alignment word is no fit mode
  EXPECT_FALSE(ParseImageKind(L"", &v));

  struct Case {
    uint32_t stretch;
    double aw, ah, nw, nh, w, h;
  };
  const Case cases[] = {
      {kStretchUniform, 100, 100, 300, 200, 100, 66},
      {kStretchUniformToFill, 100, 100, 300, 200, 150, 100},
      {kStretchFill, 100, 100, 300, 200, 100, 100},
      {kStretchNone, 100, 100, 300, 200, 300, 200},
      {kStretchUniform, 100, 100, 0, 0, 0, 0},
      {kStretchFill, 100, 100, 0, 0, 100, 100},
      {kStretchUniform, 200, 100, 200, 100, 200, 100},
      {7, 100, 100, 30, 20, 30, 20},
      {kStretchUniform, DBL_MAX, DBL_MAX, 300, 200, 300, 200},
  };
  for (const Case& c : cases) {
    const DPOINT d = FitImageSize(c.stretch, c.aw, c.ah, c.nw, c.nh);
    EXPECT_EQ(d.x, c.w) << c.stretch << " " << c.aw;
    EXPECT_EQ(d.y, c.h) << c.stretch << " " << c.aw;
  }
}

class ImageTest : public UiWindowTest {
 protected:
  void SetUp() override {
    SetFrameworkClassRegistrar(&RegisterImageRows);
    RenderThread::SetDeviceFactory([]() -> IRenderDevice* { return new SoftwareRenderDevice; });
    UiWindowTest::SetUp();
    dir = fs::temp_directory_path() / ("lumetrix-image-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const FixturePicture* p : {&kPhotoPicture, &kFramePicture, &kTilePicture}) {
      ASSERT_TRUE(WriteFixture(*p, (dir / p->name).string()));
      if (std::getenv("LUMETRIX_UPDATE_GOLDENS")) WriteFixture(*p, TestDataPath(p->name));
    }
  }
  void TearDown() override {
    UiWindowTest::TearDown();
    RenderThread::SetDeviceFactory(nullptr);
    SetFrameworkClassRegistrar(nullptr);
    fs::remove_all(dir);
  }
  std::wstring Path(const char* name) const { return plat::Utf8ToWide((dir / name).string()); }
  // A window whose content is an overlay panel on a dark ground; the images go into it.
  Element* Screen(int32_t w, int32_t h) {
    Window* win = NewWindow(w, h);
    auto* panel = new OverlayPanel<>;
    panel->SetBkColor(kGround);
    win->SetContent(panel, 1);
    panel->Release();
    return panel;
  }
  Image* AddImage(Element* panel, const char* file, uint32_t kind, double x, double y, double w, double h) {
    return uiwin::AddImage(panel, dir.string(), file, kind, x, y, w, h);
  }
  fs::path dir;
};

// Blue, green, red of a captured pixel, unpremultiplied for opaque pixels.
struct Rgb {
  int b, g, r;
};
Rgb At(const std::vector<uint8_t>& px, int32_t width, int32_t x, int32_t y) {
  const uint32_t p = PixelAt(px, width, x, y);
  return {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
}

// The three kinds side by side, against their golden picture.
TEST_F(ImageTest, ThreeKindsMatchTheGoldenPicture) {
  Element* panel = Screen(kImageKindsWidth, kImageKindsHeight);
  AddImageKinds(panel, dir.string());
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  ASSERT_EQ(px.size(), 200u * 100 * 4);
  const std::vector<uint8_t> golden = ReadGolden("image-kinds.png", 200, 100, &px);
  ASSERT_FALSE(golden.empty());
  EXPECT_LE(MaxChannelDifference(px, golden), 1);
  // The committed pictures (what the device tests and the markup samples show) are the generator's.
  for (const FixturePicture* p : {&kPhotoPicture, &kFramePicture, &kTilePicture}) {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> committed;
    ASSERT_TRUE(plat::ReadPng(TestDataPath(p->name), &w, &h, &committed)) << p->name;
    EXPECT_EQ(committed, FixturePixels(*p)) << p->name;
  }
}

// Normal: Uniform fits 30 x 20 into 60 x 60 as 60 x 40, centred; the picture's ramps come through.
TEST_F(ImageTest, NormalFitsTheWholePictureThroughItsDisplayChild) {
  Element* panel = Screen(80, 80);
  Image* image = AddImage(panel, kPhotoPicture.name, kImageKindNormal, 0, 0, 60, 60);
  DrawFrames(app);
  ASSERT_NE(image->GetDisplayChild(), nullptr);
  int32_t nw = 0, nh = 0;
  image->GetNaturalSize(&nw, &nh);
  EXPECT_EQ(nw, 30);
  EXPECT_EQ(nh, 20);
  EXPECT_EQ(image->GetDisplayChild()->GetActualWidth(), 60);
  EXPECT_EQ(image->GetDisplayChild()->GetActualHeight(), 40);
  EXPECT_EQ(image->GetDisplayChild()->GetActualY(), 10);
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  EXPECT_EQ(PixelAt(px, 80, 30, 5), kGround);  // above the fitted picture
  for (int32_t x : {3, 20, 41, 56})
    for (int32_t y : {13, 30, 46}) {
      const double u = (x + 0.5) / 2 - 0.5, v = (y - 10 + 0.5) / 2 - 0.5;
      const Rgb c = At(px, 80, x, y);
      EXPECT_NEAR(c.b, 8 * std::clamp(u, 0.0, 29.0), 2) << x << "," << y;
      EXPECT_NEAR(c.g, 12 * std::clamp(v, 0.0, 19.0), 2) << x << "," << y;
      EXPECT_EQ(c.r, 180);
    }
  // Stretch None in a slot smaller than the picture: the element is cut to the slot, its child keeps
  // the natural size, centred on the slot.
  image->SetStretch(kStretchNone);
  image->SetWidth(20);
  image->SetHeight(10);
  image->SetMargin({30, 30, 0, 0});
  image->SetHorizontalAlignment(kAlignCenter);
  image->SetVerticalAlignment(kAlignCenter);
  DrawFrames(app);
  ImageDsp* child = image->GetDisplayChild();
  EXPECT_EQ(child->GetActualWidth(), 30);
  EXPECT_EQ(child->GetActualHeight(), 20);
}

// A file rewritten under a shown image: RefreshSource re-reads its size and reloads the shared entry, and
// the next layout hands the new picture to the display child. Other kinds answer their kind.
TEST_F(ImageTest, RefreshSourceShowsARewrittenFile) {
  Element* panel = Screen(40, 40);
  fs::copy_file(dir / kPhotoPicture.name, dir / "rewritten.png");
  Image* image = AddImage(panel, "rewritten.png", kImageKindNormal, 0, 0, 32, 32);
  DrawFrames(app);
  ImageData* entry = image->GetDisplayChild()->GetImageData();
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetBitmap()->width, 30);
  fs::copy_file(dir / kTilePicture.name, dir / "rewritten.png", fs::copy_options::overwrite_existing);
  EXPECT_EQ(image->RefreshSource(), 0);
  EXPECT_EQ(entry->GetBitmap()->width, 16);
  image->InvalidateMeasure();
  DrawFrames(app);
  int32_t nw = 0, nh = 0;
  image->GetNaturalSize(&nw, &nh);
  EXPECT_EQ(nw, 16);
  EXPECT_EQ(image->GetDisplayChild()->GetActualHeight(), 32);  // square now
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  EXPECT_NEAR(At(px, 40, 29, 29).b, 228, 2);  // the tile at 2x: picture column 14.25
  image->SetKind(kImageKindTile);
  EXPECT_EQ(image->RefreshSource(), 2);
  DrawFrames(app);
  EXPECT_EQ(image->GetDisplayChild(), nullptr);  // the Normal kind's child goes with it
  EXPECT_EQ(image->GetChildCount(), 0);
  ASSERT_NE(image->GetCacheEntry(), nullptr);  // the tile takes the path's entry for itself
  EXPECT_EQ(image->GetCacheEntry()->GetPath(), Path("rewritten.png"));
  EXPECT_FALSE(image->GetGeometry().IsEmpty());
}

// UniformToFill lets the display child grow past the element, which limits what the child draws.
TEST_F(ImageTest, UniformToFillIsCutToTheElement) {
  Element* panel = Screen(80, 60);
  Image* image = AddImage(panel, kPhotoPicture.name, kImageKindNormal, 10, 10, 40, 40);
  image->SetStretch(kStretchUniformToFill);
  DrawFrames(app);
  EXPECT_EQ(image->GetClipBound(), 2);
  EXPECT_EQ(image->GetDisplayChild()->GetActualWidth(), 60);  // 30 x 20 filling 40 x 40
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  EXPECT_NE(PixelAt(px, 80, 45, 30), kGround);
  EXPECT_EQ(PixelAt(px, 80, 55, 30), kGround);  // the child reaches x = 60; the element ends at 50
  EXPECT_EQ(PixelAt(px, 80, 5, 30), kGround);
}

// NineBlock, 20 x 20 with margins of 5 on a 100-wide element: bands of 40, the centre at its size.
TEST_F(ImageTest, NineBlockKeepsMarginsAndSpreadsTheBands) {
  Element* panel = Screen(110, 50);
  Image* image = AddImage(panel, kFramePicture.name, kImageKindNineBlock, 0, 0, 100, 40);
  image->SetNBLeft(5);
  image->SetNBRight(5);
  image->SetNBTop(5);
  image->SetNBBottom(5);
  DrawFrames(app);
  ASSERT_FALSE(image->GetGeometry().IsEmpty());
  ASSERT_NE(image->GetDeviceImage(), nullptr);
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  const int32_t y = 1;                      // the top margin: opaque everywhere
  EXPECT_NEAR(At(px, 110, 2, y).b, 24, 1);  // margin: picture column 2
  for (int32_t x = 7; x < 44; ++x) EXPECT_EQ(At(px, 110, x, y).b, At(px, 110, 6, y).b) << x;
  for (int32_t x = 46; x < 54; ++x) EXPECT_NEAR(At(px, 110, x, y).b, 12 * (x - 40), 1) << x;  // centre
  for (int32_t x = 57; x < 94; ++x) EXPECT_EQ(At(px, 110, x, y).b, At(px, 110, 56, y).b) << x;
  EXPECT_NEAR(At(px, 110, 97, y).b, 12 * 17, 1);  // margin: picture column 17
  EXPECT_EQ(PixelAt(px, 110, 104, y), kGround);
  // Alpha hit test through the same frame: the centre is half transparent, the margin opaque.
  EXPECT_EQ(image->GetAlphaAt({50, 20}), 128);
  EXPECT_EQ(image->GetAlphaAt({2, 2}), 255);
  EXPECT_EQ(image->GetAlphaAt({97, 37}), 255);
  // ExtWidth 40 on the 20-pixel picture: the margins are in the 40-unit space; u = 30 reads column 15.
  image->SetExtWidth(40);
  image->SetExtHeight(40);
  image->SetNBLeft(10);
  image->SetNBRight(10);
  DrawFrames(app);
  EXPECT_EQ(image->GetAlphaAt({70, 2}), 255);  // column 15, the right margin
  EXPECT_EQ(image->GetAlphaAt({50, 20}), 128);
}

// Tile, 16 x 16, TileOffsetX 4: x = 0 shows column 4, x = 12 column 0; the pattern repeats every 16.
TEST_F(ImageTest, TileRepeatsThePictureFromItsOffset) {
  Element* panel = Screen(70, 40);
  Image* image = AddImage(panel, kTilePicture.name, kImageKindTile, 0, 0, 64, 32);
  image->SetTileOffsetX(4);
  DrawFrames(app);
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  struct Probe {
    int32_t x, y, column, row;
  };
  for (const Probe& p : {Probe{0, 1, 4, 1}, Probe{11, 3, 15, 3}, Probe{12, 3, 0, 3}, Probe{28, 9, 0, 9},
                         Probe{63, 31, 3, 15}, Probe{40, 17, 12, 1}}) {
    const Rgb c = At(px, 70, p.x, p.y);
    EXPECT_NEAR(c.b, 16 * p.column, 1) << p.x << "," << p.y;
    EXPECT_NEAR(c.g, 16 * p.row, 1) << p.x << "," << p.y;
  }
  EXPECT_EQ(PixelAt(px, 70, 66, 10), kGround);
  EXPECT_EQ(image->GetAlphaAt({5, 5}), static_cast<uint8_t>(0));  // only NineBlock maps hits
}

// One entry per exact path, shared by every element and counted per device.
TEST_F(ImageTest, CacheSharesEntriesPerPathAndDropsThemWithTheirLastHolder) {
  Element* panel = Screen(100, 40);
  fs::copy_file(dir / kTilePicture.name, dir / "Image-Tile.png");
  Image* a = AddImage(panel, kTilePicture.name, kImageKindTile, 0, 0, 30, 30);
  Image* b = AddImage(panel, kTilePicture.name, kImageKindNineBlock, 30, 0, 30, 30);
  Image* c = AddImage(panel, "Image-Tile.png", kImageKindTile, 60, 0, 30, 30);
  DrawFrames(app);
  ImageRegistry* registry = GetImageRegistry();
  ASSERT_NE(a->GetCacheEntry(), nullptr);
  EXPECT_EQ(a->GetCacheEntry(), b->GetCacheEntry());
  EXPECT_NE(a->GetCacheEntry(), c->GetCacheEntry());  // letter case matters
  EXPECT_EQ(registry->GetCount(), 2u);
  ImageData* entry = a->GetCacheEntry();
  EXPECT_EQ(entry->GetDeviceImageCount(), 1u);
  EXPECT_EQ(a->GetDeviceImage(), b->GetDeviceImage());
  EXPECT_EQ(a->GetDeviceImage()->count.load(), 2);
  ASSERT_NE(entry->GetBitmap(), nullptr);
  EXPECT_EQ(entry->GetBitmap()->width, 16);

  // Acquire and release on one device: the same record, freed with its last count.
  IRenderDevice* device = panel->GetWindow()->GetRenderDevice();
  DeviceImage* r1 = entry->AcquireDeviceImage(device);
  EXPECT_EQ(r1, a->GetDeviceImage());
  EXPECT_EQ(r1->count.load(), 3);
  entry->ReleaseDeviceImage(&r1);
  EXPECT_EQ(r1, nullptr);
  EXPECT_EQ(entry->GetDeviceImageCount(), 1u);

  const std::wstring path = Path(kTilePicture.name);
  for (Image* gone : {a, b}) {
    gone->AddRef();
    panel->RemoveChild(gone);
    Object::Dispose(gone);
  }
  DrawFrames(app);
  EXPECT_FALSE(registry->Contains(path));
  EXPECT_TRUE(registry->Contains(Path("Image-Tile.png")));
  ImageData* again = registry->FindOrCreate(path);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetBitmap(), nullptr);  // decoded again at its next need
  EXPECT_EQ(again->EnsureDecoded(), 1);
  again->Release();
  EXPECT_FALSE(registry->Contains(path));
  EXPECT_EQ(registry->FindOrCreate(L""), nullptr);
}

// A file replaced or removed under a live entry, and files that are not pictures.
TEST_F(ImageTest, CacheReloadsChangedFilesAndFailsCleanlyOnBadOnes) {
  Element* panel = Screen(60, 40);
  fs::copy_file(dir / kPhotoPicture.name, dir / "changing.png");
  Image* image = AddImage(panel, "changing.png", kImageKindNineBlock, 0, 0, 20, 30);
  DrawFrames(app);
  ImageData* entry = image->GetCacheEntry();
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(image->GetDeviceImage(), nullptr);
  EXPECT_EQ(image->GetDeviceImage()->texture->Width(), 32);  // 30 + the border
  // Replaced by a picture of another size: a reload decodes and rebuilds the device surface.
  fs::copy_file(dir / kTilePicture.name, dir / "changing.png", fs::copy_options::overwrite_existing);
  EXPECT_EQ(entry->Reload(), 1);
  int32_t w = 0, h = 0;
  EXPECT_EQ(entry->GetImageSize(&w, &h), 1);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(image->GetDeviceImage()->texture->Width(), 18);
  // Removed: the reload fails and the device surface it had stays.
  fs::remove(dir / "changing.png");
  EXPECT_EQ(entry->Reload(), 0);
  EXPECT_EQ(entry->GetBitmap(), nullptr);
  ASSERT_TRUE(image->GetDeviceImage()->HasContent());
  EXPECT_EQ(image->GetDeviceImage()->texture->Width(), 18);
  EXPECT_EQ(entry->GetAlphaAt(0, 0), 0);  // nothing to read

  // A PNG cut after its header, and a text file named .png: no entry shows anything, nothing breaks.
  {
    std::ifstream in(dir / kFramePicture.name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir / "cut.png", std::ios::binary).write(bytes.data(), 60);
    std::ofstream(dir / "notes.png") << "not a picture\n";
  }
  Image* cut = AddImage(panel, "cut.png", kImageKindTile, 30, 0, 40, 30);
  Image* notes = AddImage(panel, "notes.png", kImageKindNineBlock, 30, 0, 40, 30);
  Image* normal = AddImage(panel, "cut.png", kImageKindNormal, 30, 0, 40, 30);
  Image* missing = AddImage(panel, "missing.png", kImageKindNormal, 30, 0, 40, 30);
  DrawFrames(app);
  EXPECT_EQ(cut->GetDeviceImage(), nullptr);
  EXPECT_TRUE(cut->GetGeometry().IsEmpty());
  EXPECT_EQ(notes->GetCacheEntry(), nullptr);  // no size: no entry
  EXPECT_EQ(normal->GetDisplayChild()->GetDeviceImage(), nullptr);
  int32_t nw = -1, nh = -1;
  missing->GetNaturalSize(&nw, &nh);
  EXPECT_EQ(nw, 0);
  EXPECT_EQ(missing->GetDisplayChild()->GetActualWidth(), 0);
  if (ImageData* bad = GetImageRegistry()->FindOrCreate(Path("cut.png"))) {
    EXPECT_EQ(bad->EnsureDecoded(), 0);
    EXPECT_EQ(bad->GetAlphaAt(0, 0), 0);
    bad->Release();
  }
  const std::vector<uint8_t> px = Capture(panel->GetWindow());
  EXPECT_EQ(PixelAt(px, 60, 45, 15), kGround);
}

// A 24-bit picture has no alpha: every hit answers 255.
TEST_F(ImageTest, CacheAnswersOpaqueAlphaForPicturesWithoutIt) {
  // A 2 x 2 BMP at 24 bits (rows padded to 8 bytes).
  uint8_t bmp[54 + 16] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) { std::memcpy(bmp + at, &v, 4); };
  put32(2, sizeof(bmp));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 24;
  for (int i = 54; i < int(sizeof(bmp)); ++i) bmp[i] = static_cast<uint8_t>(i * 7);
  std::ofstream(dir / "rgb.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof(bmp));
  ImageData* entry = GetImageRegistry()->FindOrCreate(Path("rgb.bmp"));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->EnsureDecoded(), 1);
  EXPECT_EQ(entry->GetBitmap()->bitCount, 24);
  EXPECT_EQ(entry->GetAlphaAt(0, 0), 255);
  EXPECT_EQ(entry->GetAlphaAt(1, 1), 255);
  entry->Release();
  // Pictures are reduced to fit one surface with its border: on the software device its own limit
  // (not the 256 texels the texture limits keep without a hardware device); 10000 x 3000 within 4096
  // decodes at 1/4.
  uint32_t maxW = 0, maxH = 0;
  GetImageCacheLimits(&maxW, &maxH);
  const int32_t surfaceLimit = app->GetDefaultRenderDevice()->GetGraphics()->GetInfo().maxSurfaceSize;
  EXPECT_EQ(maxW, uint32_t(surfaceLimit - 2));
  EXPECT_EQ(maxH, uint32_t(surfaceLimit - 2));
  EXPECT_EQ(GetReductionToFitTexture(10000, 3000, 4096 - 2, 4096 - 2), 4u);
  EXPECT_EQ(GetReductionToFitTexture(4096, 100, 4096 - 2, 4096 - 2), 2u);  // the border would not fit
}

// The image display shows a file through the cache, and a missing file shows nothing.
TEST_F(ImageTest, ImageDisplayShowsAFileAndSurvivesAMissingOne) {
  Element* panel = Screen(40, 30);
  auto* dsp = new ImageDsp;
  PlaceAt(dsp, 0, 0, 30, 20);
  panel->InsertChild(-1, dsp);
  dsp->Release();
  DrawFrames(app);
  dsp->SetFile(Path(kPhotoPicture.name));
  DrawFrames(app);
  ASSERT_NE(dsp->GetImageData(), nullptr);
  ASSERT_NE(dsp->GetDeviceImage(), nullptr);
  std::vector<uint8_t> px = Capture(panel->GetWindow());
  for (int32_t x : {0, 7, 29})
    for (int32_t y : {0, 11, 19}) {
      const Rgb c = At(px, 40, x, y);
      EXPECT_EQ(c.b, 8 * x) << x << "," << y;
      EXPECT_EQ(c.g, 12 * y) << x << "," << y;
      EXPECT_EQ(c.r, 180);
    }
  EXPECT_EQ(dsp->GetAlphaAt({10, 10}), 255);
  dsp->SetFile(Path("missing.png"));
  DrawFrames(app);
  EXPECT_EQ(dsp->GetDeviceImage(), nullptr);
  px = Capture(panel->GetWindow());
  EXPECT_EQ(PixelAt(px, 40, 10, 10), kGround);
  EXPECT_FALSE(GetImageRegistry()->Contains(Path(kPhotoPicture.name)));  // the display let go of it
  dsp->SetFile(L"");
  EXPECT_EQ(dsp->GetImageData(), nullptr);
}

// An image source (kind 1, one reference held by the caller) over a fixture picture.
ImagePri* FixtureSource(const FixturePicture& picture) {
  auto* thumb = new ImagePri;
  const std::vector<uint8_t> rows = FixturePixels(picture);
  const size_t bytes = sizeof(PackedBitmapHeader) + rows.size();
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
  auto* header = reinterpret_cast<PackedBitmapHeader*>(block.get());
  header->size = 40;
  header->width = picture.width;
  header->height = picture.height;
  header->planes = 1;
  header->bitCount = 32;
  std::memcpy(block.get() + sizeof(PackedBitmapHeader), rows.data(), rows.size());
  thumb->SetBitmap(std::move(block));
  thumb->SetImageSize(picture.width, picture.height);
  return thumb;
}

// An image source: NineBlock draws it through its own surface; clones share it; a kind-0 source (which
// needs a conversion this system does not make) shows nothing.
TEST_F(ImageTest, ImageSourcesAreSharedByClonesAndKindZeroShowsNothing) {
  Element* panel = Screen(60, 40);
  ImagePri* thumb = FixtureSource(kFramePicture);
  Image* image = AddImage(panel, kPhotoPicture.name, kImageKindNineBlock, 0, 0, 40, 30);
  image->SetImageThumb(thumb);
  EXPECT_EQ(image->GetFile(), L"");
  DrawFrames(app);
  EXPECT_FALSE(image->GetGeometry().IsEmpty());
  EXPECT_EQ(image->GetCacheEntry(), nullptr);
  EXPECT_EQ(image->GetAlphaAt({20, 15}), 128);  // the source's half-transparent centre
  const uint32_t before = thumb->AddRef();
  thumb->Release();
  Ref<Object> copy = Adopt(image->Clone());
  EXPECT_EQ(static_cast<Image*>(copy.Get())->GetImageThumb(), thumb);
  EXPECT_EQ(thumb->AddRef(), before + 1);
  thumb->Release();
  Object::Dispose(copy.Detach());
  thumb->SetKind(0);
  image->SetImageThumb(nullptr);
  image->SetImageThumb(thumb);
  DrawFrames(app);
  EXPECT_TRUE(image->GetGeometry().IsEmpty());
  thumb->Release();
}

// A Normal image showing a source comes back drawn when the panel that holds it is hidden and shown
// again, also when it is shown while its panel is out of the window (the panel switching that the
// application's side panel does) and only put back afterwards.
TEST_F(ImageTest, AnImageSourceIsDrawnAgainAfterItsPanelIsShownAgain) {
  Element* root = Screen(40, 30);
  auto* holder = new OverlayPanel<>;
  PlaceAt(holder, 0, 0, 40, 30);
  root->InsertChild(-1, holder);
  ImagePri* thumb = FixtureSource(kPhotoPicture);
  Image* image = AddImage(holder, nullptr, kImageKindNormal, 0, 0, 30, 20);
  image->SetImageThumb(thumb);
  thumb->Release();
  auto expectPhoto = [&](const char* step) {
    const std::vector<uint8_t> px = Capture(root->GetWindow());
    const Rgb c = At(px, 40, 15, 10);
    EXPECT_EQ(c.r, 180) << step;
    EXPECT_NEAR(c.b, 8 * 15, 2) << step;
    EXPECT_NEAR(c.g, 12 * 10, 2) << step;
    EXPECT_EQ(PixelAt(px, 40, 35, 25), kGround) << step;
  };
  DrawFrames(app);
  expectPhoto("first shown");
  for (const bool outOfWindow : {false, true}) {
    holder->SetVisible(0);
    DrawFrames(app);
    EXPECT_EQ(PixelAt(Capture(root->GetWindow()), 40, 15, 10), kGround);
    if (outOfWindow) root->RemoveChild(holder);
    holder->SetVisible(1);
    DrawFrames(app);
    if (outOfWindow) {
      EXPECT_EQ(image->GetWindow(), nullptr);
      root->InsertChild(-1, holder);
      DrawFrames(app);
    }
    expectPhoto(outOfWindow ? "shown out of the window, then put back" : "shown again");
  }
  holder->Release();
}

}  // namespace
}  // namespace uiwin
