// The manual spot tool in a real SDL window on both rendering devices, driven through the X server with
// xdotool as a user would: the custom panel, its clean-up group and the blemish panel opened, the spot
// tool opened, the photo at 100 %, a size chosen and three spots clicked on the portrait; the round
// cursor follows the pointer, the photo is redone with the spots filled, and Done closes the tool as one
// undo step. With LUMETRIX_CONTACT_SHEET set to a folder the screen with the cursor and 100 % crops of
// the photo before and after are written there (tools/spottool-sheet.sh makes the sheet of docs/).
// Skips without a display or without xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/mainwnd/tests/MainWndFixture.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/DeSpotSubPanel.h"
#include "app/panels/EditScreenSidePanel.h"
#include "app/view/tests/EditScreenFixture.h"
#include "platform/Folders.h"
#include "platform/Graphics.h"
#include "platform/Spawn.h"
#include "platform/Text.h"
#include "platform/tests/TempDir.h"
#include "ui/markup/ElementFactories.h"
#include "ui/window/tests/RenderScene.h"

namespace apptest {
namespace {

using namespace MyApp;

class SpotToolDisplayTest : public ::testing::Test, public EditScreenDisplayWorld {
 protected:
  void SetUp() override {
    if (const std::string why = StartDisplayWorld(); !why.empty()) GTEST_SKIP() << why;
    CopyPortrait(tmp.path());
  }
  void TearDown() override { StopDisplayWorld(); }
  bool Open(RenderThread::DeviceFactory factory) {
    if (!StartEditScreen(factory, 1280, 800,
                         "[GeneralSetting]\nSelectStyle_FIRSTLOAD=0\nCleanupPanel_FIRSTLOAD=0\n"))
      return false;
    manager->OpenFiles({plat::Utf8ToWide(tmp / "shoot")}, 0);
    return Until([&] {
      CMediaInfo* p = CurrentPhoto(photos.Get());
      return Settled(p) && p->GetResultImageStatus() == kImageStatusReady && View() &&
             !View()->IsWaitShown() && frame->GetSidePanel();
    });
  }
  // The test's loop on the real clock.
  bool Until(const std::function<bool()>& done, int turns = 800) {
    return EditScreenDisplayWorld::Until(done, turns);
  }
  Element* Find(const char* name) { return FindElementByName(manager->GetContent(), name); }
  bool ToScreen(const DPOINT& window, int32_t* x, int32_t* y) {
    DPOINT screen{};
    if (!manager->GetWindow()->ClientToScreen(&window, &screen)) return false;
    *x = static_cast<int32_t>(screen.x);
    *y = static_cast<int32_t>(screen.y);
    return true;
  }
  bool Centre(const char* name, int32_t* x, int32_t* y) {
    Element* e = Find(name);
    if (!e) return false;
    return ToScreen({e->GetActualX() + e->GetActualWidth() / 2, e->GetActualY() + e->GetActualHeight() / 2},
                    x, y);
  }
  bool Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    const plat::SpawnResult r = plat::SpawnProgram(args, true, false);
    return r.started && r.exitCode == 0;
  }
  bool ClickElement(const char* name) {
    int32_t x = 0, y = 0;
    return Centre(name, &x, &y) && Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // The window's frame once it holds still (rows of blue-green-red-alpha, top first).
  std::vector<uint8_t> Still(int32_t* w, int32_t* h) {
    std::vector<uint8_t> last;
    for (int i = 0; i < 60; ++i) {
      Until([] { return false; }, 4);
      BitmapInfoHeader head;
      manager->GetWindow()->CaptureImage(&head, nullptr);
      std::vector<uint8_t> now(head.biSizeImage);
      *w = head.biWidth;
      *h = head.biHeight;
      if (manager->GetWindow()->CaptureImage(&head, now.data()) && now == last) break;
      last = std::move(now);
    }
    return last;
  }
  // A part of a frame, written for the sheet as `name`.png.
  static std::vector<uint8_t> Crop(const std::vector<uint8_t>& px, int32_t w, const tagViewRect& r,
                                   const std::string& name) {
    std::vector<uint8_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
      out.insert(out.end(), px.begin() + (static_cast<size_t>(y) * w + r.left) * 4,
                 px.begin() + (static_cast<size_t>(y) * w + r.right) * 4);
    if (const char* folder = std::getenv("LUMETRIX_CONTACT_SHEET")) {
      std::filesystem::create_directories(folder);
      plat::WritePng(std::string(folder) + "/" + name + ".png", r.right - r.left, r.bottom - r.top,
                     out.data(), (r.right - r.left) * 4);
    }
    return out;
  }

  plat::test::ScopedEnv program{plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN};
};

TEST_F(SpotToolDisplayTest, ClickedSpotsAreFilledAtOneHundredPercentOnBothDevices) {
  const RenderThread::DeviceFactory factories[2] = {&MakeSoftwareDevice, &MakeSharedHardwareDevice};
  for (int d = 0; d < 2; ++d) {
    const std::string device = d ? "gl" : "sw";
    ASSERT_TRUE(Open(factories[d])) << device;
    auto* panel = dynamic_cast<CEditScreenSidePanel*>(frame->GetSidePanel());
    ASSERT_NE(panel, nullptr);
    // The custom panel; the skin group folded so that the clean-up group's blemish panel shows.
    ASSERT_TRUE(ClickElement("Chk_Beautify"));
    ASSERT_TRUE(
        Until([&] { return panel->GetCustomPanel() && frame->CurrentSidePanel() == kCustomPanelId; }));
    for (const char* name : {"Chk_SCOpen", "Chk_CleanupOpen", "Chk_BLOpen"}) {
      ASSERT_TRUE(ClickElement(name)) << name;
      Until([] { return false; }, 20);
    }
    ASSERT_TRUE(ClickElement("Chk_BLManualOpen"));
    CDeSpotSubPanel* tool = nullptr;
    ASSERT_TRUE(Until([&] {
      tool = dynamic_cast<CDeSpotSubPanel*>(panel->GetCustomPanel()->GetDeSpotSubPanel());
      return tool && tool->IsSpotToolOpen();
    })) << device;
    CNormalCompareViewer* viewer = View()->GetViewer();
    EXPECT_EQ(viewer->GetSpotMode(), 1);
    viewer->ZoomToActualSize(false);
    ASSERT_TRUE(Until([&] { return !viewer->IsZoomBusy() && std::abs(viewer->GetScale() - 1.0) < 1e-9; }));
    ASSERT_TRUE(ClickElement("Chk_Spot2"));
    ASSERT_TRUE(Until([&] { return viewer->GetSpotSize() == 20; })) << device;

    // The second device's run opens the photo again, as after a restart: the first run's spots come back
    // from the database. Revert takes them all away and the photo is redone without them.
    CMediaInfo* photo = CurrentPhoto(photos.Get());
    if (d == 1) {
      ASSERT_NE(photo->GetSpotParam(0), nullptr);
      EXPECT_EQ(photo->GetSpotParam(0)->count, 3);
      ASSERT_TRUE(ClickElement("Btn_SpotRevert"));
      ASSERT_TRUE(Until([&] {
        return !photo->GetSpotParam(0) && photo->GetResultImageStatus() == kImageStatusReady &&
               !View()->IsWaitShown();
      })) << device;
    } else {
      EXPECT_EQ(photo->GetSpotParam(0), nullptr);
    }
    // The crop: 320 x 240 around the view's centre, inside the photo.
    PubQuillon::PhotoViewer* view = viewer->RightView();
    const double cx = view->GetActualX() + view->GetActualWidth() / 2;
    const double cy = view->GetActualY() + view->GetActualHeight() / 2;
    const tagViewRect crop{static_cast<int32_t>(cx) - 160, static_cast<int32_t>(cy) - 120,
                           static_cast<int32_t>(cx) + 160, static_cast<int32_t>(cy) + 120};
    int32_t w = 0, h = 0;
    // After the zoom the photo at 100 % can take a moment to be drawn (the view holds still on its
    // background until then, which a fast build shows): the crop is taken once it is there.
    std::vector<uint8_t> shot;
    ASSERT_TRUE(Until([&] {
      shot = Still(&w, &h);
      const size_t centre = ((static_cast<size_t>(cy) * w) + static_cast<size_t>(cx)) * 4;
      const size_t corner = ((static_cast<size_t>(crop.top) * w) + static_cast<size_t>(crop.left)) * 4;
      return shot.size() > centre + 3 && std::memcmp(&shot[centre], &shot[corner], 3) != 0;
    })) << device
        << " the photo at 100 %";
    const std::vector<uint8_t> before = Crop(shot, w, crop, device + "-2-before-100");

    // Three clicks: each adds a spot of radius 20 at the pointer's photo pixel.
    const DPOINT clicks[3] = {{cx - 90, cy - 50}, {cx + 70, cy - 10}, {cx - 10, cy + 70}};
    const int32_t kept = 0;
    for (int i = 0; i < 3; ++i) {
      int32_t sx = 0, sy = 0;
      ASSERT_TRUE(ToScreen(clicks[i], &sx, &sy));
      // The pointer comes to rest first (the round cursor shows), then the click.
      ASSERT_TRUE(Xdo({"mousemove", std::to_string(sx), std::to_string(sy)}));
      ASSERT_TRUE(Until([&] { return viewer->SpotTool().IsCursorShown(); })) << device << " hover " << i;
      ASSERT_TRUE(Xdo({"click", "1"}));
      ASSERT_TRUE(Until([&] {
        const tagSpotParam* s = photo->GetSpotParam(0);
        return s && s->count == kept + i + 1;
      })) << device
          << " click " << i;
      DPOINT p = clicks[i];
      ASSERT_EQ(view->ViewToPhotoPoints(&p, 1), 1);
      const tagSpot& spot = photo->GetSpotParam(0)->spots[kept + i];
      EXPECT_LE(std::abs(spot.x - p.x), 1.0) << device;
      EXPECT_LE(std::abs(spot.y - p.y), 1.0) << device;
      EXPECT_EQ(spot.radius, 20) << device;
    }
    ASSERT_TRUE(Until([&] {
      return photo->GetResultImageStatus() == kImageStatusReady && !View()->IsWaitShown();
    })) << device;
    // The pointer rests on the photo: the round cursor of the chosen size is centred on it.
    int32_t sx = 0, sy = 0;
    ASSERT_TRUE(ToScreen({cx + 40, cy + 30}, &sx, &sy));
    ASSERT_TRUE(Xdo({"mousemove", std::to_string(sx), std::to_string(sy)}));
    ASSERT_TRUE(Until([&] { return viewer->SpotTool().IsCursorShown(); })) << device;
    // The viewer's own cursor: the colour selector of the side panel has a "Pan_Spot" of its own.
    Element* ring = FindElementByName(Find("np_Viewer"), "Pan_Spot");
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(Until([&] {
      return std::abs(ring->GetActualX() + ring->GetActualWidth() / 2 - (cx + 40)) < 1.5 &&
             std::abs(ring->GetActualY() + ring->GetActualHeight() / 2 - (cy + 30)) < 1.5;
    })) << device
        << " ring at " << ring->GetActualX() << "," << ring->GetActualY();
    Still(&w, &h);
    CaptureForSheet(manager->GetWindow(), device + "-1-spot-tool");
    // The after crop without the cursor over it.
    ASSERT_TRUE(ToScreen({cx + 260, cy + 200}, &sx, &sy));
    ASSERT_TRUE(Xdo({"mousemove", std::to_string(sx), std::to_string(sy)}));
    Until([&] { return !viewer->SpotTool().IsCursorShown(); }, 100);
    const std::vector<uint8_t> after = Crop(Still(&w, &h), w, crop, device + "-3-after-100");
    // The spots changed the photo around the clicks; the crop's corners, far from them, are as before.
    ASSERT_EQ(after.size(), before.size());
    const int32_t cw = crop.right - crop.left;
    for (const DPOINT& c : clicks) {
      int64_t changed = 0;
      for (int32_t y = -15; y <= 15; ++y)
        for (int32_t x = -15; x <= 15; ++x) {
          const size_t at =
              (static_cast<size_t>(c.y - crop.top + y) * cw + static_cast<size_t>(c.x - crop.left + x)) * 4;
          if (std::memcmp(&after[at], &before[at], 3) != 0) ++changed;
        }
      EXPECT_GT(changed, 0) << device;
    }
    for (const auto& [x, y] :
         {std::pair{4, 4}, std::pair{cw - 5, 4}, std::pair{4, 235}, std::pair{cw - 5, 235}}) {
      const size_t at = (static_cast<size_t>(y) * cw + static_cast<size_t>(x)) * 4;
      EXPECT_EQ(std::memcmp(&after[at], &before[at], 3), 0) << device << " corner " << x << "," << y;
    }

    // Done: the tool closes and the three spots are one undo step of the custom panel.
    const size_t steps = panel->GetCustomPanel()->GetHistory()->EntryCount();
    ASSERT_TRUE(ClickElement("Btn_SpotOk"));
    ASSERT_TRUE(Until([&] { return !tool->IsSpotToolOpen(); })) << device;
    EXPECT_EQ(viewer->GetSpotMode(), 0);
    EXPECT_EQ(panel->GetCustomPanel()->GetHistory()->EntryCount(), steps + 1);
    CloseEditScreen();
  }
}

}  // namespace
}  // namespace apptest
