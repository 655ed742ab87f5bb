// The animation helper over a keyed storyboard in an element's resources: begin and stop reach the
// owner's callbacks, a missing element or key, and a storyboard let go reports nothing more.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/view/UIAnimationHelp.h"
#include "app/window/tests/WindowFixture.h"
#include "ui/markup/MarkupFile.h"

namespace apptest {
namespace {

using namespace MyApp;

// Width starts at 10 on the panel and runs from 20 to 80 in the storyboard, so a reading of 80
// means that the run reached its end. "plain" is a resource that exists but is no storyboard.
constexpr const char* kMarkup = R"(<Grid id="root">
  <Grid.Resources>
    <Storyboard Key="grow">
      <DoubleAnimation TargetProperty="Width" From="20" To="80" Duration="0:0:0.5"/>
    </Storyboard>
    <Double Key="plain">3</Double>
  </Grid.Resources>
  <Grid id="panel" Width="10"/>
</Grid>)";

// Reaches the callbacks as their untyped context, so it must outlive the helper that was given its
// address.
struct Log {
  std::vector<std::string> events;
};

// The results 5 and 6 differ so that a test can see which callback's answer came back. A null
// sender or args is logged as "begin?", which makes a comparison with "begin" fail.
int32_t OnBegin(void* context, int64_t, void* sender, void* args) {
  static_cast<Log*>(context)->events.push_back(sender != nullptr && args != nullptr ? "begin" : "begin?");
  return 5;
}
int32_t OnStop(void* context, int64_t, void*, void*) {
  static_cast<Log*>(context)->events.push_back("stop");
  return 6;
}

class AnimationHelpTest : public AppWindowTest {
 protected:
  void SetUp() override {
    AppWindowTest::SetUp();
    PubQuillon::MarkupFileLoader loader;
    PubQuillon::Element* raw = nullptr;
    ASSERT_EQ(loader.LoadElementFile(L"/tmp/animation-help.xml", &raw, kMarkup), 1) << loader.GetError();
    root.Attach(raw);
    PubQuillon::Element* found = nullptr;
    ASSERT_EQ(root->FindName("panel", &found), 1);
    panel.Attach(found);
    help = std::make_unique<CUIAnimationHelp>(root.Get(), root->PeekResources(), &OnBegin, &OnStop, &log);
  }
  void TearDown() override {
    // The helper was built on the root's raw pointer and its resources, so it goes before them.
    // Detach empties the smart pointer, which leaves the disposed tree with no second owner to
    // release it.
    help.reset();
    panel = nullptr;
    PubQuillon::Object::Dispose(root.Detach());
    AppWindowTest::TearDown();
  }
  // Frames of the injected clock until the half-second run and its three closing frames are over.
  void RunOut() {
    // At most 20 steps of 100 ms, two seconds of test time, so an animation that never ends cannot
    // hang the test. Normally FireFrameTimer ends the loop by finding no timer to fire.
    for (int i = 0; i < 20; ++i) {
      clock.Advance(100);
      if (!host.FireFrameTimer()) break;
      host.RunUntilIdle();
    }
  }
  double PanelWidth() const {
    double w = -1;
    panel->GetValue(PubQuillon::kPropWidth, PubQuillon::kKindDouble, &w);
    return w;
  }

  PubQuillon::Ref<PubQuillon::Element> root;
  PubQuillon::Ref<PubQuillon::Element> panel;
  Log log;
  std::unique_ptr<CUIAnimationHelp> help;
};

TEST_F(AnimationHelpTest, BeginAndStopReachTheOwner) {
  ASSERT_EQ(help->Play("panel", "grow", 1), 1);
  ASSERT_NE(help->CurrentStoryboard(), nullptr);
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin"}));
  RunOut();
  EXPECT_DOUBLE_EQ(PanelWidth(), 80);
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "stop"}));
  // Called directly with null arguments. This also logs "begin?", so it has to come after the last
  // look at the log.
  EXPECT_EQ(help->OnStoryboardBegin(nullptr, nullptr), 5) << "the callback's result";
}

TEST_F(AnimationHelpTest, StopEndsARunningStoryboard) {
  ASSERT_EQ(help->Play("panel", "grow", 1), 1);
  // The last argument chooses the action: 1 begins the storyboard, 0 stops it. The clock has not
  // moved since the begin, so the width is still short of 80.
  ASSERT_EQ(help->Play("panel", "grow", 0), 1);
  RunOut();
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "stop"}));
  EXPECT_LT(PanelWidth(), 80) << "stopped before its end";
}

TEST_F(AnimationHelpTest, MissingPiecesAndALetGoStoryboard) {
  EXPECT_EQ(help->Play("nobody", "grow", 1), 0);
  EXPECT_EQ(help->Play(nullptr, "grow", 1), 0);
  EXPECT_EQ(help->Play("panel", nullptr, 1), 0);
  // Shares the log with the fixture's helper, so a callback from either one would break the check
  // for an empty log below.
  CUIAnimationHelp bare(nullptr, root->PeekResources(), &OnBegin, &OnStop, &log);
  EXPECT_EQ(bare.Play("panel", "grow", 1), 0);
  EXPECT_TRUE(log.events.empty());

  ASSERT_EQ(help->Play("panel", "grow", 1), 1);
  // A key that is missing or no storyboard lets the running one go: its stop is not reported.
  EXPECT_EQ(help->Play("panel", "absent", 1), 1);
  // Play answered 1 although the key was not found; only the missing current storyboard shows that
  // the old one was dropped.
  EXPECT_EQ(help->CurrentStoryboard(), nullptr);
  EXPECT_EQ(help->Play("panel", "plain", 1), 1);
  RunOut();
  // Letting go is not stopping: the animation still plays to 80, and only the "stop" report is
  // lost.
  EXPECT_DOUBLE_EQ(PanelWidth(), 80);
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin"}));
}

TEST_F(AnimationHelpTest, DestroyedHelperHearsNothing) {
  CUIAnimationHelp quiet(root.Get(), root->PeekResources(), nullptr, nullptr, &log);
  EXPECT_EQ(quiet.OnStoryboardStop(nullptr, nullptr), 0) << "no callback";
  ASSERT_EQ(help->Play("panel", "grow", 1), 1);
  // Destroyed in the middle of the run. The storyboard plays on in RunOut and must not call into
  // the freed helper.
  help.reset();
  RunOut();
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin"}));
}

}  // namespace
}  // namespace apptest
