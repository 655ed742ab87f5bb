/*
 * Writes small pictures and ini files into a temporary folder, reads them back as makeup templates
 * and checks names, colours and layers. Filled scans the folder at the moment it is called, so
 * each test writes its files first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/edit/MakeupTemplates.h"
#include "app/edit/StyleToEngine.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/StringUtils.h"
#include "platform/tests/TempDir.h"

namespace {

using namespace MyApp;
namespace fs = std::filesystem;

class Templates : public testing::Test {
 protected:
  void Picture(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    // Four pixels of three bytes make a 12 byte row, which needs no padding; four rows after the
    // 40 byte header give 88 bytes.
    const uint32_t size = 40 + 12 * 4;
    void* block = std::calloc(1, size);
    InitBitmapInfoHeader(block, 4, 4, 24);
    CAppAutoPtr<CImageData> image(new CImageData());
    // The image takes over the calloc block, which is why it is not freed here.
    image->Attach(block, size, 4, 4, 1, 0);
    ASSERT_TRUE(io_->SaveImage(image.Get(), SIZE{4, 4}, Utf8ToWide(path).c_str(), 90, CodecPixelBgr24,
                               nullptr, nullptr));
  }
  std::string Folder(int32_t kind) { return tmp_.path() + "/" + TemplateKindFolder(kind); }
  CAppAutoPtr<CCfgTemplateArray> Filled(int32_t kind) {
    CAppAutoPtr<CCfgTemplateArray> a(new CCfgTemplateArray(kind, tmp_.path()));
    EXPECT_EQ(a->Fill(io_.Get()), S_OK);
    return a;
  }
  plat::test::TempDir tmp_;
  CAppAutoPtr<CImageIOTools> io_{new CImageIOTools()};
};

TEST_F(Templates, BlushWithColoursAndLayers) {
  Picture(Folder(kTemplateBlush) + "Rose.jpg");
  Picture(Folder(kTemplateBlush) + "Rose_1.png");
  Picture(Folder(kTemplateBlush) + "Rose_2.png");
  // The key is found despite the newline, tab and space before it, and hex digits may be in either
  // case.
  std::ofstream(Folder(kTemplateBlush) + "Rose.ini") << "[Template]\n\t ColorList=#ff0000,#00FF00\n";
  auto blush = Filled(kTemplateBlush);
  // Three pictures make one template, as the names ending in _1 and _2 are layers of Rose.
  ASSERT_EQ(blush->GetCount(), 1);
  CfgTemplate* rose = nullptr;
  ASSERT_EQ(blush->FindByName("rose", &rose), S_OK);
  ASSERT_NE(rose, nullptr);
  int32_t colors[5];
  rose->GetColors(colors);
  EXPECT_EQ(colors[4], 2);
  // Red sits in the low byte, so #ff0000 is stored as 0x0000FF; pure green looks the same in both
  // orders.
  EXPECT_EQ(colors[0], 0x0000FF);
  EXPECT_EQ(colors[1], 0x00FF00);
  EXPECT_EQ(rose->GetLayerCount(), 2);
  CImageData* layer = nullptr;
  EXPECT_EQ(rose->GetLayerImage(&layer, 1), S_OK);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(rose->GetLayerImage(&layer, 0), E_FAIL);  // out already holds an image
  layer->Release();
  rose->Release();
  CfgTemplate* none = nullptr;
  // An unknown name is no error: the call succeeds and leaves the pointer null, whereas an index
  // past the end fails.
  EXPECT_EQ(blush->FindByName("violet", &none), S_OK);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(blush->GetAt(1, &none), E_FAIL);
}

TEST_F(Templates, LayersOnlyForShadowAndBlushAndABrokenThumbnailStops) {
  Picture(Folder(kTemplateEyeShadow) + "Dusk.jpg");
  Picture(Folder(kTemplateEyeShadow) + "Dusk_1.png");
  Picture(Folder(kTemplateIrisColor) + "Blue.jpg");
  Picture(Folder(kTemplateIrisColor) + "Blue_1.png");
  // Neither a section line nor an equals sign is needed for the colour to be read.
  std::ofstream(Folder(kTemplateIrisColor) + "Blue.ini") << "ColorList #112233\n";
  fs::create_directories(Folder(kTemplateEyeBrow));
  std::ofstream(Folder(kTemplateEyeBrow) + "Broken.jpg") << "not a picture";
  CfgTemplate* t = nullptr;
  auto shadow = Filled(kTemplateEyeShadow);
  ASSERT_EQ(shadow->GetAt(0, &t), S_OK);
  EXPECT_EQ(t->GetLayerCount(), 1);
  t->Release();
  t = nullptr;
  auto iris = Filled(kTemplateIrisColor);
  ASSERT_EQ(iris->GetAt(0, &t), S_OK);
  // Blue_1.png is in the folder, but this kind takes no layers.
  EXPECT_EQ(t->GetLayerCount(), 0);
  int32_t colors[5];
  t->GetColors(colors);
  EXPECT_EQ(colors[4], 1);
  t->Release();
  // The undecodable thumbnail costs the template its place, yet Fill still returns S_OK, which
  // Filled checks.
  EXPECT_EQ(Filled(kTemplateEyeBrow)->GetCount(), 0);
  EXPECT_EQ(Filled(kTemplateBlush)->GetCount(), 0);  // no folder
  // The constructor accepts kind 9; the refusal comes from Fill.
  CAppAutoPtr<CCfgTemplateArray> bad(new CCfgTemplateArray(9, tmp_.path()));
  EXPECT_EQ(bad->Fill(io_.Get()), E_FAIL);
}

}  // namespace
