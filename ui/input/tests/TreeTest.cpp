// The tree view on the tree screen's markup: the 1,000-node library with row elements only for the rows
// in view, one table of node operations and the events they raise, the tree flags, one table of key
// cases through the window, pointer presses, double clicks, the expander and the wheel, and the
// scrolling (clamping, revealing, the scroll bars).

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/tests/TreeFixture.h"
#include "ui/input/tree/TreeCtrl.h"
#include "ui/markup/tests/MarkupFixture.h"
#include "ui/window/tests/RenderScene.h"

namespace uiwin {
namespace {

constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 240;
constexpr double kRow = 22;
// The presenter's height in the screen: the window less the tree's margins and the horizontal bar.
constexpr double kViewport = kScreenHeight - 12 - 14;

std::string ScreenMarkup() {
  std::ifstream in(TestDataPath("tree.xml"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Logs the tree's events by node name: "+A" selected, "-A" unselected, "cA" current, "fA" focused,
// "uA" unfocused, "xA" expanded, "kA" collapsed; "[" "]" a selection change, "{" "}" a current change.
class EventLog : public Object {
 public:
  explicit EventLog(TreeRows* rows) : rows_(rows) {}
  void Listen(TreeCtrl* tree) {
    for (EventId id = kEventTreeItemSelected; id <= kEventTreeCurrentChangeEnd; ++id)
      tree->AddHandler(id, this, &OnEvent);
  }
  void Stop(TreeCtrl* tree) {
    for (EventId id = kEventTreeItemSelected; id <= kEventTreeCurrentChangeEnd; ++id)
      tree->RemoveHandler(id, this, &OnEvent);
  }
  std::string text;

 private:
  static void OnEvent(Object* listener, EventManager*, EventArgs* args) {
    auto* self = static_cast<EventLog*>(listener);
    static const char* const kMarks[] = {"+", "-", "c", "f", "u", "x", "k", "[", "]", "{", "}"};
    std::string entry = kMarks[args->GetEventId() - kEventTreeItemSelected];
    if (auto* a = dynamic_cast<TreeCtrlEventArgs*>(args)) {
      auto it = self->rows_->names.find(a->GetItem());
      if (it != self->rows_->names.end()) entry += std::string(it->second.begin(), it->second.end());
    }
    self->text += self->text.empty() ? entry : " " + entry;
  }
  TreeRows* rows_;
};

class TreeTest : public MarkupBenchTest {
 protected:
  void TearDown() override {
    Close();
    MarkupBenchTest::TearDown();
  }
  void Close() {
    if (tree) {
      painter.Stop(tree);
      log.Stop(tree);
    }
    tree = nullptr;
    for (auto& each : windows) Object::Dispose(each.Detach());
    windows.clear();
    rows.names.clear();
    rows.updates = 0;
  }
  // The tree screen with extra attributes on the tree, shown and laid out, painted by the test's rows.
  TreeCtrl* Show(const std::string& attributes = "", int32_t height = kScreenHeight,
                 int32_t width = kScreenWidth) {
    Close();
    std::string text = ScreenMarkup();
    const std::string anchor = "<TreeCtrl id=\"tree\"";
    text.replace(text.find(anchor), anchor.size(), anchor + " " + attributes);
    MarkupFileLoader loader;
    Element* root = nullptr;
    EXPECT_EQ(loader.LoadElementFile(L"/tmp/tree-case.xml", &root, text.c_str()), 1) << loader.GetError();
    if (!root) return nullptr;
    Window* w = NewWindow(width, height);
    w->SetContent(root, 1);
    root->Release();
    tree = dynamic_cast<TreeCtrl*>(Named(root, "tree"));
    EXPECT_NE(tree, nullptr);
    if (!tree) return nullptr;
    tree->SetItemCustomizer(&rows);
    painter.Listen(tree);
    log.Listen(tree);
    Settle();
    return tree;
  }
  // The library, laid out; with `all` every album and session expanded (1,000 rows).
  void Library(bool all = false) {
    EXPECT_EQ(rows.BuildLibrary(tree), 1000);
    if (all)
      for (TreeItem* a = tree->GetRoot()->GetFirstChild(); a; a = a->GetNextSibling()) {
        tree->ExpandItem(a, 1);
        for (TreeItem* s = a->GetFirstChild(); s; s = s->GetNextSibling()) tree->ExpandItem(s, 1);
      }
    Settle();
    log.text.clear();
  }
  TreeItem* N(const char* name) const {
    std::string s(name);
    return rows.Node(std::wstring(s.begin(), s.end()));
  }
  std::string Name(TreeItem* node) const {
    auto it = rows.names.find(node);
    return it == rows.names.end() ? "" : std::string(it->second.begin(), it->second.end());
  }
  std::string Selected() const {
    std::string out;
    for (int32_t i = 0; i < tree->GetSelectedCount(); ++i)
      out += (out.empty() ? "" : ",") + Name(tree->GetSelectedItem(i));
    return out;
  }
  void Focus() {
    GetApplication()->SetFocusedElement(tree);
    Settle();
  }
  void Key(uint32_t vk, bool ctrl = false, bool shift = false) {
    if (ctrl) screen.KeyDown(plat::VK_CONTROL);
    if (shift) screen.KeyDown(plat::VK_SHIFT);
    screen.KeyDown(vk);
    screen.KeyUp(vk);
    if (shift) screen.KeyUp(plat::VK_SHIFT);
    if (ctrl) screen.KeyUp(plat::VK_CONTROL);
    screen.PumpEvents();
    host.RunUntilIdle();
    Settle();
  }
  // The centre of a node's label, in client pixels; the node must have its row.
  DPOINT LabelOf(TreeItem* node) const {
    Element* row = node ? node->GetElement() : nullptr;
    Element* label = row ? FindNamed(row, "label") : nullptr;
    if (!label) return {-100, -100};
    return {label->GetActualX() + label->GetActualWidth() / 2,
            label->GetActualY() + label->GetActualHeight() / 2};
  }
  void ClickOn(TreeItem* node, bool ctrl = false) {
    const DPOINT p = LabelOf(node);
    if (ctrl) screen.KeyDown(plat::VK_CONTROL);
    Click(p.x, p.y);
    if (ctrl) screen.KeyUp(plat::VK_CONTROL);
    host.RunUntilIdle();
    Settle();
  }

  TreeRows rows;
  TreeRowPainter painter{&rows};
  EventLog log{&rows};
  TreeCtrl* tree = nullptr;
};

// ---- Realisation ----

TEST_F(TreeTest, ThousandNodeLibraryGivesElementsOnlyToTheRowsInView) {
  ASSERT_NE(Show(), nullptr);
  EXPECT_DOUBLE_EQ(tree->GetIndent(), 16);
  EXPECT_DOUBLE_EQ(tree->GetItemHeight(), kRow);
  EXPECT_EQ(tree->GetMultiSelect(), 0);
  EXPECT_EQ(tree->GetAutoHideScroll(), 1);
  // A copy (a tree in a template) keeps the markup settings.
  Owned<Object> copy(tree->Clone());
  auto* twin = dynamic_cast<TreeCtrl*>(copy.Get());
  ASSERT_NE(twin, nullptr);
  EXPECT_DOUBLE_EQ(twin->GetIndent(), 16);
  EXPECT_DOUBLE_EQ(twin->GetItemHeight(), kRow);
  EXPECT_EQ(twin->GetRoot(), nullptr);
  Library(true);
  TreeCtrlContentPresenter* p = tree->GetPresenter();
  ASSERT_NE(p, nullptr);
  ASSERT_DOUBLE_EQ(p->GetActualHeight(), kViewport);
  EXPECT_EQ(p->GetItemCount(), 1000);
  EXPECT_DOUBLE_EQ(p->GetExtent().y, 1000 * kRow);
  Ref<ScrollBar> barV = Adopt(tree->GetScrollBarV());
  ASSERT_TRUE(barV);
  EXPECT_DOUBLE_EQ(barV->GetMaximum(), 1000 * kRow - kViewport);
  EXPECT_DOUBLE_EQ(barV->GetViewportSize(), kViewport);
  EXPECT_DOUBLE_EQ(barV->GetSmallChange(), kRow);
  EXPECT_TRUE(barV->GetVisible());

  // At the top, in the middle (a row cut by the top edge) and at the end: the rows with elements are
  // exactly those that touch the viewport, each placed by its index under the offset, filled and
  // indented for its level; the rows that left the view have given their elements back.
  for (double offset : {0.0, 11005.0, 1000 * kRow - kViewport}) {
    SCOPED_TRACE(offset);
    tree->ScrollTo(kTreeAxisV, offset);
    Settle();
    const double v = tree->GetScrollOffset(kTreeAxisV);
    ASSERT_DOUBLE_EQ(v, offset);
    const int32_t first = static_cast<int32_t>(v / kRow);
    const int32_t last = std::min(999, static_cast<int32_t>(std::ceil((v + kViewport) / kRow)) - 1);
    ASSERT_EQ(p->GetRealizedCount(), last - first + 1);
    EXPECT_EQ(p->GetChildCount(), last - first + 1);
    for (int32_t i = first; i <= last; ++i) {
      TreeItem* node = p->GetItemAt(i);
      ASSERT_EQ(p->GetRealizedAt(i - first), node);
      Element* row = node->GetElement();
      ASSERT_NE(row, nullptr) << i;
      EXPECT_DOUBLE_EQ(row->GetActualY(), p->GetActualY() + i * kRow - v) << i;
      EXPECT_DOUBLE_EQ(row->GetActualHeight(), kRow) << i;
      wchar_t text[64] = {};
      dynamic_cast<TextBlock*>(FindNamed(row, "label"))->GetText(text, 64);
      EXPECT_EQ(std::wstring(text), rows.names[node]) << i;
      Element* extras = FindNamed(row, kTreePartExtras);
      ASSERT_NE(extras, nullptr);
      EXPECT_EQ(extras->GetChildCount(), node->GetLevel()) << i;
      EXPECT_DOUBLE_EQ(extras->GetWidth(), 16.0 * node->GetLevel()) << i;
      EXPECT_EQ(FindNamed(row, kTreePartExpander)->GetVisible(), node->GetLevel() < 3 ? 1 : 0) << i;
    }
    EXPECT_EQ(p->GetItemAt(first > 0 ? first - 1 : last + 1)->GetElement(), nullptr);
  }
  // Every row that was made was made for a row in view: three views of eleven rows at most.
  EXPECT_LE(rows.updates, 3 * 11);
  // Collapsing at the top, deleting above the view (the rows in it move up and out) and expanding: the
  // nodes with elements are still the rows in view.
  tree->ScrollTo(kTreeAxisV, 0);
  Settle();
  const auto withElements = [&] {
    int32_t n = 0;
    for (const auto& [node, name] : rows.names) n += node->GetElement() ? 1 : 0;
    return n;
  };
  for (const char* step : {"collapse", "delete", "expand"}) {
    SCOPED_TRACE(step);
    if (*step == 'c') tree->ExpandItem(N("Session 1.1"), 0);
    if (*step == 'd') {
      tree->ScrollTo(kTreeAxisV, 20 * kRow);
      Settle();
      // The session and its photos leave the tree (and the names).
      TreeItem* gone = N("Session 1.2");
      for (auto it = rows.names.begin(); it != rows.names.end();)
        it = it->first == gone || it->first->GetParent() == gone ? rows.names.erase(it) : std::next(it);
      tree->DeleteItem(gone);
    }
    if (*step == 'e') tree->ExpandItem(N("Session 1.1"), 1);
    Settle();
    EXPECT_EQ(withElements(), p->GetRealizedCount());
    EXPECT_EQ(p->GetRealizedCount(), 10);
    EXPECT_EQ(p->GetChildCount(), 10);
  }
  EXPECT_EQ(p->GetItemCount(), 1000 - 11);
  EXPECT_EQ(Name(p->GetItemAt(13)), "Session 1.3");
  // The widest row measured so far is the horizontal extent.
  EXPECT_GT(p->GetExtent().x, 100);
}

// Tree flags decide the first displayed node, the root's level and its expander.
TEST_F(TreeTest, TreeFlagsDecideWhatIsDisplayed) {
  const struct {
    uint16_t flags;
    int32_t rows;          // rows with the root's three children in place
    const char* first;     // the first row's node
    int32_t firstLevel;    // and its level
    int32_t rootExpander;  // the root row's expander visible (-1 no root row)
  } cases[] = {
      {0, 0, "", 0, -1},
      {kTreeShowRoot, 1, "R", 0, 0},
      {kTreeShowRoot | kTreeRootExpander, 1, "R", 0, 1},
      {kTreeShowRoot | kTreeExpandRoot | kTreeRootExpander, 4, "R", 0, 1},
      {kTreeExpandRoot, 3, "A", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_NE(Show(), nullptr);
    TreeItem* root = tree->CreateRoot(c.flags);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tree->CreateRoot(0x7), nullptr);
    EXPECT_EQ(tree->GetTreeFlags(), c.flags);
    rows.names[root] = L"R";
    TreeItem* after = nullptr;
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
      after = tree->InsertItem(root, after);
      rows.names[after] = name;
    }
    Settle();
    TreeCtrlContentPresenter* p = tree->GetPresenter();
    ASSERT_EQ(p->GetItemCount(), c.rows);
    if (c.rows == 0) continue;
    TreeItem* first = p->GetItemAt(0);
    EXPECT_EQ(Name(first), c.first);
    EXPECT_EQ(first->GetLevel(), c.firstLevel);
    EXPECT_EQ(FindNamed(first->GetElement(), kTreePartExtras)->GetChildCount(), 0);
    if (c.rootExpander >= 0) {
      EXPECT_EQ(FindNamed(root->GetElement(), kTreePartExpander)->GetVisible(), c.rootExpander);
    }
  }
}

// ---- Node operations ----

// R (shown, expanded) with A (A1, A2), B and C; single select unless the case says multi.
class TreeOperationsTest : public TreeTest {
 public:
  using TreeTest::rows;
  using TreeTest::Settle;
  TreeItem* Node(const char* name) const { return N(name); }
  void Build() {
    TreeItem* r = tree->CreateRoot(kTreeShowRoot | kTreeExpandRoot | kTreeRootExpander);
    rows.names[r] = L"R";
    TreeItem* a = tree->InsertItem(r, nullptr);
    rows.names[a] = L"A";
    rows.names[tree->InsertItem(a, nullptr)] = L"A1";
    rows.names[tree->InsertItem(a, N("A1"))] = L"A2";
    rows.names[tree->InsertItem(r, a)] = L"B";
    rows.names[tree->InsertItem(r, N("B"))] = L"C";
    Settle();
  }
};

TEST_F(TreeOperationsTest, EachOperationChangesTheTreeAndRaisesItsEvents) {
  using T = TreeOperationsTest;
  const struct {
    const char* what;
    bool multi;
    std::function<void(T*, TreeCtrl*)> setup;
    std::function<void(T*, TreeCtrl*)> step;
    const char* log;
    const char* selected;
    const char* current;
    const char* focus;
  } table[] = {
      {"single select forces exclusive", false, [](T* s, TreeCtrl* t) { t->SelectItem(s->Node("A"), 0); },
       [](T* s, TreeCtrl* t) { t->SelectItem(s->Node("B"), 0); }, "-A +B", "B", "", ""},
      {"exclusive select of a selected node keeps it and drops the others", true,
       [](T* s, TreeCtrl* t) {
         t->SelectItem(s->Node("A"), 0);
         t->SelectItem(s->Node("B"), 0);
         t->SelectItem(s->Node("C"), 0);
       },
       [](T* s, TreeCtrl* t) { t->SelectItem(s->Node("B"), 1); }, "-A -C", "B", "", ""},
      {"adding keeps the selection order", true, [](T* s, TreeCtrl* t) { t->SelectItem(s->Node("C"), 0); },
       [](T* s, TreeCtrl* t) { t->SelectItem(s->Node("A"), 0); }, "+A", "C,A", "", ""},
      {"current and focus items", false, [](T* s, TreeCtrl* t) { t->SetFocusItem(s->Node("A")); },
       [](T* s, TreeCtrl* t) {
         t->SetCurrentItem(s->Node("B"));
         t->SetCurrentItem(s->Node("B"));
         t->SetFocusItem(s->Node("B"));
         t->SetFocusItem(nullptr);
       },
       "cB uA fB uB", "", "B", ""},
      {"expanding an expanded node raises Expanded again", false,
       [](T* s, TreeCtrl* t) { t->ExpandItem(s->Node("A"), 1); },
       [](T* s, TreeCtrl* t) { t->ExpandItem(s->Node("A"), 1); }, "xA", "", "", ""},
      {"deleting the last child clears the expandable bit and collapses the parent", false,
       [](T* s, TreeCtrl* t) { t->DeleteItem(s->Node("A2")); },
       [](T* s, TreeCtrl* t) {
         t->DeleteItem(s->Node("A1"));
         EXPECT_EQ(s->Node("A")->IsExpandable(), 0);
       },
       "kA", "", "", ""},
      {"deleting the selected node moves everything to its next sibling", false,
       [](T* s, TreeCtrl* t) { t->MoveTo(s->Node("A")); },
       [](T* s, TreeCtrl* t) { t->DeleteItem(s->Node("A")); }, "[ -A +B ] { cB } uA fB", "B", "B", "B"},
      {"deleting a selected last child falls back to the parent", false,
       [](T* s, TreeCtrl* t) {
         t->ExpandItem(s->Node("A"), 1);
         t->MoveTo(s->Node("A2"));
       },
       [](T* s, TreeCtrl* t) { t->DeleteItem(s->Node("A2")); }, "[ -A2 +A ] { cA } uA2 fA", "A", "A", "A"},
      {"deleting an unselected node leaves the selection, and moves a focus inside it", false,
       [](T* s, TreeCtrl* t) {
         t->MoveTo(s->Node("C"));
         t->SetFocusItem(s->Node("A1"));
       },
       [](T* s, TreeCtrl* t) { t->DeleteItem(s->Node("A")); }, "uA1 fB", "C", "C", "B"},
      {"multi: deleting drops the subtree's nodes from the selection", true,
       [](T* s, TreeCtrl* t) {
         t->SelectItem(s->Node("A1"), 0);
         t->SelectItem(s->Node("C"), 0);
       },
       [](T* s, TreeCtrl* t) { t->DeleteItem(s->Node("A")); }, "[ -A1 ]", "C", "", ""},
      {"multi: deleting the only selected node selects the replacement", true,
       [](T* s, TreeCtrl* t) { t->MoveTo(s->Node("C")); },
       [](T* s, TreeCtrl* t) { t->DeleteItem(s->Node("C")); }, "[ -C ] [ +R ] { cR } uC fR", "R", "R", "R"},
      {"deleting the root raises no event and empties everything", false,
       [](T* s, TreeCtrl* t) { t->MoveTo(s->Node("A")); },
       [](T*, TreeCtrl* t) {
         t->DeleteItem(t->GetRoot());
         EXPECT_EQ(t->GetRoot(), nullptr);
       },
       "", "", "", ""},
      {"collapsing over a selected descendant selects the node", false,
       [](T* s, TreeCtrl* t) {
         t->ExpandItem(s->Node("A"), 1);
         t->MoveTo(s->Node("A1"));
       },
       [](T* s, TreeCtrl* t) { t->ExpandItem(s->Node("A"), 0); }, "kA [ -A1 +A ] { cA } uA1 fA", "A", "A",
       "A"},
      {"multi: collapsing keeps the selection but pulls current and focus up", true,
       [](T* s, TreeCtrl* t) {
         t->ExpandItem(s->Node("A"), 1);
         t->MoveTo(s->Node("A1"));
       },
       [](T* s, TreeCtrl* t) { t->ExpandItem(s->Node("A"), 0); }, "kA { cA } uA1 fA", "A1", "A", "A"},
      {"a new node is expandable and expanding it shows nothing more", false, nullptr,
       [](T* s, TreeCtrl* t) {
         TreeItem* n = t->InsertItem(s->Node("C"), nullptr);
         s->rows.names[n] = L"N";
         t->ExpandItem(s->Node("C"), 1);
         s->Settle();
         const int32_t shown = t->GetPresenter()->GetItemCount();
         EXPECT_EQ(n->IsExpandable(), 1);
         t->ExpandItem(n, 1);
         s->Settle();
         EXPECT_EQ(t->GetPresenter()->GetItemCount(), shown);
       },
       "xC xN", "", "", ""},
      {"inserting after a node of another parent is refused", false, nullptr,
       [](T* s, TreeCtrl* t) {
         EXPECT_EQ(t->InsertItem(s->Node("B"), s->Node("A1")), nullptr);
         EXPECT_EQ(s->Node("B")->GetFirstChild(), nullptr);
         EXPECT_EQ(s->Node("A1")->GetNextSibling(), s->Node("A2"));
       },
       "", "", "", ""},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Show(c.multi ? "MultiSelect=\"true\"" : ""), nullptr);
    Build();
    if (c.setup) c.setup(this, tree);
    Settle();
    log.text.clear();
    c.step(this, tree);
    Settle();
    EXPECT_EQ(log.text, c.log);
    EXPECT_EQ(Selected(), c.selected);
    EXPECT_EQ(Name(tree->GetCurrentItem()), c.current);
    EXPECT_EQ(Name(tree->GetFocusItem()), c.focus);
  }
}

TEST_F(TreeOperationsTest, SelectedItemsAreHandedOutCounted) {
  ASSERT_NE(Show("MultiSelect=\"true\""), nullptr);
  Build();
  tree->SelectItem(Node("B"), 0);
  tree->SelectItem(Node("A"), 0);
  int32_t count = 0;
  ASSERT_EQ(tree->GetSelectedItems(nullptr, &count), 1);
  EXPECT_EQ(count, 2);
  TreeItem* out[5] = {};
  count = 5;
  ASSERT_EQ(tree->GetSelectedItems(out, &count), 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[0], Node("B"));
  EXPECT_EQ(out[1], Node("A"));
  const int32_t before = out[0]->GetRefCount();
  out[0]->Release();
  out[1]->Release();
  EXPECT_EQ(Node("B")->GetRefCount(), before - 1);
  EXPECT_EQ(tree->GetSelectedItem(2), nullptr);
  EXPECT_EQ(tree->GetSelectedItem(-1), nullptr);
  // A refreshed row is filled again.
  const int32_t updates = rows.updates;
  tree->RefreshItem(Node("A"));
  Settle();
  EXPECT_EQ(rows.updates, updates + 1);
}

// A flat list of 200,000 nodes goes node by node, not by recursing down its sibling links.
TEST(TreeNodesTest, LongSiblingListIsReleasedWithoutDeepRecursion) {
  Owned<TreeCtrl> tree(new TreeCtrl);
  TreeItem* root = tree->CreateRoot(kTreeShowRoot | kTreeExpandRoot);
  TreeItem* after = nullptr;
  for (int i = 0; i < 200000; ++i) after = tree->InsertItem(root, after);
  Ref<TreeItem> last(after);
  tree->DeleteItem(root);
  EXPECT_EQ(tree->GetRoot(), nullptr);
  // A node someone else holds outlives the list, cut loose.
  EXPECT_EQ(last->GetRefCount(), 1);
  EXPECT_EQ(last->GetPrevSibling(), nullptr);
  EXPECT_EQ(last->GetParent(), nullptr);
}

// ---- Keys ----

struct KeyStroke {
  uint32_t vk;
  bool ctrl = false;
  bool shift = false;
};

TEST_F(TreeTest, KeysMoveFocusSelectionAndOffset) {
  using plat::VK_DOWN, plat::VK_END, plat::VK_HOME, plat::VK_LEFT, plat::VK_NEXT, plat::VK_PRIOR,
      plat::VK_RIGHT, plat::VK_UP;
  // The page keys move by the viewport's whole rows less one: 214 / 22 - 1, truncated, is 8.
  const struct {
    const char* what;
    bool multi;
    bool all;           // every album and session expanded
    const char* start;  // moved to first (empty: no focus)
    std::vector<KeyStroke> keys;
    const char* focus;
    const char* selected;
    double offset;  // -1: not checked
  } cases[] = {
      {"a key without a focus node moves to the first displayed node",
       false,
       false,
       "",
       {{VK_UP}},
       "Library",
       "Library",
       0},
      {"Down walks to the next row", false, false, "Album 1", {{VK_DOWN}}, "Album 2", "Album 2", -1},
      {"Down on the last row does nothing", false, false, "Album 9", {{VK_DOWN}}, "Album 9", "Album 9", -1},
      {"Right expands, then enters the first child",
       false,
       false,
       "Album 1",
       {{VK_RIGHT}, {VK_RIGHT}},
       "Session 1.1",
       "Session 1.1",
       -1},
      {"Left goes to the parent, collapses it, then goes up again",
       false,
       false,
       "Album 2",
       {{VK_RIGHT}, {VK_RIGHT}, {VK_LEFT}, {VK_LEFT}, {VK_LEFT}},
       "Library",
       "Library",
       -1},
      {"Right on a photo does nothing",
       false,
       true,
       "Photo 1.1.1",
       {{VK_RIGHT}},
       "Photo 1.1.1",
       "Photo 1.1.1",
       -1},
      {"End and Home", false, false, "Album 4", {{VK_END}}, "Album 9", "Album 9", -1},
      {"Home", false, false, "Album 4", {{VK_HOME}}, "Library", "Library", -1},
      {"Page Down moves eight rows", false, false, "Library", {{VK_NEXT}}, "Album 8", "Album 8", -1},
      {"Page Up stops at the first row", false, false, "Album 5", {{VK_PRIOR}}, "Library", "Library", -1},
      {"Down past the view brings the row to the bottom edge", false, true, "Library",
       std::vector<KeyStroke>(10, {VK_DOWN}), "Photo 1.1.8", "Photo 1.1.8", 11 * kRow - kViewport},
      {"Ctrl+Down scrolls one row and leaves the selection",
       false,
       true,
       "Album 1",
       {{VK_DOWN, true}},
       "Album 1",
       "Album 1",
       kRow},
      {"Ctrl+Page Down scrolls a page less a row",
       false,
       true,
       "Album 1",
       {{VK_NEXT, true}},
       "Album 1",
       "Album 1",
       kViewport - kRow},
      {"Ctrl+End reveals the last row only",
       false,
       true,
       "Album 1",
       {{VK_END, true}},
       "Album 1",
       "Album 1",
       1000 * kRow - kViewport},
      {"multi: Shift+Down adds the next row",
       true,
       false,
       "Album 1",
       {{VK_DOWN, false, true}, {VK_DOWN, false, true}},
       "Album 3",
       "Album 1,Album 2,Album 3",
       -1},
      {"multi: Ctrl+Down moves the focus alone",
       true,
       false,
       "Album 1",
       {{VK_DOWN, true}},
       "Album 2",
       "Album 1",
       -1},
      {"multi: a plain Down selects exclusively",
       true,
       false,
       "Album 1",
       {{VK_DOWN, false, true}, {VK_DOWN}},
       "Album 3",
       "Album 3",
       -1},
      {"multi: Shift+Left adds the parent",
       true,
       true,
       "Photo 2.1.4",
       {{VK_LEFT, false, true}},
       "Session 2.1",
       "Photo 2.1.4,Session 2.1",
       -1},
      {"Left on an expanded node collapses it and stays",
       false,
       true,
       "Session 2.1",
       {{VK_LEFT}},
       "Session 2.1",
       "Session 2.1",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Show(c.multi ? "MultiSelect=\"true\"" : ""), nullptr);
    Library(c.all);
    if (*c.start) tree->MoveTo(N(c.start));
    Settle();
    Focus();
    for (const KeyStroke& k : c.keys) Key(k.vk, k.ctrl, k.shift);
    EXPECT_EQ(Name(tree->GetFocusItem()), c.focus);
    EXPECT_EQ(Selected(), c.selected);
    if (c.offset >= 0) {
      EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), c.offset);
    }
  }
}

TEST_F(TreeTest, KeysWithoutRootOrPresenterAreHandledAndChangeNothing) {
  ASSERT_NE(Show(), nullptr);
  auto args = Make<KeyEventArgs>(kEventKeyDown, tree, plat::VK_DOWN, 1);
  tree->OnKeyDown(args.Get());
  EXPECT_EQ(args->GetHandled(), 1);
  EXPECT_EQ(tree->GetFocusItem(), nullptr);
  // A hidden root's top rows have no parent row to go to.
  TreeItem* root = tree->CreateRoot(kTreeExpandRoot);
  rows.names[tree->InsertItem(root, nullptr)] = L"Top";
  Settle();
  tree->MoveTo(N("Top"));
  Focus();
  Key(plat::VK_LEFT);
  EXPECT_EQ(Name(tree->GetFocusItem()), "Top");
  EXPECT_EQ(N("Top")->GetLevel(), 0);
}

// ---- Pointer ----

TEST_F(TreeTest, PressesDoubleClicksExpanderAndWheel) {
  ASSERT_NE(Show("MultiSelect=\"true\""), nullptr);
  Library();
  ClickOn(N("Album 2"));
  EXPECT_EQ(Selected(), "Album 2");
  EXPECT_EQ(Name(tree->GetCurrentItem()), "Album 2");
  EXPECT_EQ(Name(tree->GetFocusItem()), "Album 2");
  EXPECT_EQ(log.text, "[ +Album 2 ] { cAlbum 2 } fAlbum 2");
  EXPECT_EQ(FindNamed(N("Album 2")->GetElement(), kTreePartBody)->GetBkColor(), kTreeSelectedPlate);
  // Ctrl adds; Ctrl on a selected node drops it, but never the last one.
  ClickOn(N("Album 4"), true);
  EXPECT_EQ(Selected(), "Album 2,Album 4");
  ClickOn(N("Album 2"), true);
  EXPECT_EQ(Selected(), "Album 4");
  EXPECT_EQ(Name(tree->GetFocusItem()), "Album 2");
  ClickOn(N("Album 4"), true);
  EXPECT_EQ(Selected(), "Album 4");
  EXPECT_EQ(Name(tree->GetFocusItem()), "Album 4");
  EXPECT_EQ(FindNamed(N("Album 2")->GetElement(), kTreePartBody)->GetBkColor(), 0u);
  ClickOn(N("Album 2"), true);
  clock.Advance(1000);  // not a double click
  ClickOn(N("Album 2"), true);
  EXPECT_EQ(Selected(), "Album 4");
  EXPECT_EQ(FindNamed(N("Album 2")->GetElement(), kTreePartBody)->GetBkColor(), kTreeFocusedPlate);

  // A double click selects and toggles an expandable node.
  clock.Advance(1000);
  ClickOn(N("Album 3"));
  ClickOn(N("Album 3"));
  EXPECT_EQ(N("Album 3")->IsExpanded(), 1);
  EXPECT_EQ(Selected(), "Album 3");
  EXPECT_EQ(tree->GetPresenter()->GetItemCount(), 20);
  // On a node that cannot expand (a photo) a double click only selects.
  tree->ExpandItem(N("Session 3.1"), 1);
  Settle();
  clock.Advance(1000);
  ClickOn(N("Photo 3.1.2"));
  ClickOn(N("Photo 3.1.2"));
  EXPECT_EQ(Selected(), "Photo 3.1.2");
  EXPECT_EQ(N("Photo 3.1.2")->IsExpanded(), 0);
  tree->ExpandItem(N("Session 3.1"), 0);
  Settle();
  EXPECT_EQ(Selected(), "Photo 3.1.2");  // multi-select keeps a hidden selection
  EXPECT_EQ(Name(tree->GetFocusItem()), "Session 3.1");
  EXPECT_EQ(tree->GetPresenter()->GetItemCount(), 20);

  // The expander toggles without selecting.
  clock.Advance(1000);
  Element* expander = FindNamed(N("Album 1")->GetElement(), kTreePartExpander);
  ASSERT_NE(expander, nullptr);
  Click(expander->GetActualX() + 4, expander->GetActualY() + 4);
  host.RunUntilIdle();
  Settle();
  EXPECT_EQ(N("Album 1")->IsExpanded(), 1);
  EXPECT_EQ(Selected(), "Photo 3.1.2");
  EXPECT_EQ(tree->GetPresenter()->GetItemCount(), 30);
  EXPECT_EQ(Name(tree->GetPresenter()->GetItemAt(2)), "Session 1.1");

  // A notch scrolls three rows; up from part of a row stops at the top.
  MoveTo(100, 100);
  screen.Wheel(-1);
  screen.PumpEvents();
  Settle();
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), 3 * kRow);
  tree->ScrollTo(kTreeAxisV, 10);
  screen.Wheel(1);
  screen.PumpEvents();
  Settle();
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), 0);
  // Hit tests by row find the row of a point left of every row.
  TreeItem* hit = tree->HitTestRow({1, tree->GetPresenter()->GetActualY() + kRow + 3});
  EXPECT_EQ(Name(hit), "Album 1");
  EXPECT_EQ(tree->HitTestItem({1, tree->GetPresenter()->GetActualY() + kRow + 3}), nullptr);
}

// ---- Scrolling ----

TEST_F(TreeTest, OffsetsClampRevealAndFollowTheBars) {
  ASSERT_NE(Show(), nullptr);
  Library();
  // Content that fits (the root alone): no range, the bars hidden with Maximum 1.
  tree->ExpandItem(tree->GetRoot(), 0);
  Settle();
  Ref<ScrollBar> barV = Adopt(tree->GetScrollBarV());
  ASSERT_TRUE(barV);
  EXPECT_DOUBLE_EQ(tree->GetScrollRange(kTreeAxisV), 0);
  EXPECT_DOUBLE_EQ(barV->GetMaximum(), 1);
  EXPECT_FALSE(barV->GetVisible());
  EXPECT_DOUBLE_EQ(tree->ScrollBy(kTreeAxisV, 50), 0);

  tree->ExpandItem(tree->GetRoot(), 1);
  for (TreeItem* a = tree->GetRoot()->GetFirstChild(); a; a = a->GetNextSibling()) tree->ExpandItem(a, 1);
  Settle();
  const double range = 100 * kRow - kViewport;
  EXPECT_DOUBLE_EQ(tree->GetScrollRange(kTreeAxisV), range);
  EXPECT_TRUE(barV->GetVisible());
  tree->ScrollTo(kTreeAxisV, 1e9);
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), range);
  EXPECT_DOUBLE_EQ(tree->ScrollBy(kTreeAxisV, 10), 0);
  EXPECT_DOUBLE_EQ(tree->ScrollBy(kTreeAxisV, -30), -30);
  EXPECT_EQ(tree->SetScrollOffset(kTreeAxisV, std::nan("")), 0);
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), range - 30);

  // Revealing: a row half below the view meets the bottom edge; a row above meets the top.
  tree->ScrollTo(kTreeAxisV, 0);
  Settle();
  TreeItem* cut = tree->GetPresenter()->GetItemAt(9);  // 198..220 against a 214 view
  tree->EnsureVisible(cut);
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), 10 * kRow - kViewport);
  tree->ScrollTo(kTreeAxisV, 200);
  tree->EnsureVisible(tree->GetPresenter()->GetItemAt(3));
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), 3 * kRow);
  EXPECT_DOUBLE_EQ(tree->GetItemOffset(tree->GetPresenter()->GetItemAt(3)), 3 * kRow);
  EXPECT_DOUBLE_EQ(tree->GetItemOffset(N("Photo 1.1.1")), -1);

  // The bar's steps scroll the tree.
  Settle();
  barV->LineDown();
  Settle();
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), 4 * kRow);

  // Collapsing all but the first album at the end of the range clamps the offset to the new range.
  tree->ScrollTo(kTreeAxisV, range);
  for (TreeItem* a = tree->GetRoot()->GetFirstChild()->GetNextSibling(); a; a = a->GetNextSibling())
    tree->ExpandItem(a, 0);
  Settle();
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisV), 20 * kRow - kViewport);
  // A shorter view clamps at the size change.
  tree->ScrollTo(kTreeAxisV, 0);
  tree->GetPresenter()->SetMargin({0, 0, 14, 114});
  Settle();
  EXPECT_DOUBLE_EQ(tree->GetPresenter()->GetActualHeight(), kViewport - 100);
  EXPECT_DOUBLE_EQ(tree->GetScrollRange(kTreeAxisV), 20 * kRow - (kViewport - 100));
  EXPECT_DOUBLE_EQ(barV->GetViewportSize(), kViewport - 100);
}

// A narrow view scrolls sideways by the widest row; without auto-hiding, a bar without range is disabled.
TEST_F(TreeTest, HorizontalOffsetAndDisabledBars) {
  ASSERT_NE(Show("AutoHideScroll=\"0\"", kScreenHeight, 100), nullptr);
  Library();
  TreeCtrlContentPresenter* p = tree->GetPresenter();
  const double view = 100 - 12 - 14;
  ASSERT_DOUBLE_EQ(p->GetActualWidth(), view);
  double widest = 0;
  for (int32_t i = 0; i < p->GetRealizedCount(); ++i)
    widest = std::max(widest, p->GetRealizedAt(i)->GetElement()->GetDesiredWidthWithMargin());
  EXPECT_DOUBLE_EQ(p->GetExtent().x, widest);
  ASSERT_GT(tree->GetScrollRange(kTreeAxisH), 0);
  Ref<ScrollBar> barH = Adopt(tree->GetScrollBarH());
  Ref<ScrollBar> barV = Adopt(tree->GetScrollBarV());
  ASSERT_TRUE(barH && barV);
  EXPECT_TRUE(barH->GetEnable());
  EXPECT_DOUBLE_EQ(barH->GetMaximum(), widest - view);
  // Ctrl+Left moves the content by the bar's small change the other way round to Ctrl+Up.
  tree->MoveTo(N("Album 1"));
  Focus();
  Key(plat::VK_LEFT, true);
  Key(plat::VK_LEFT, true);
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisH), 2 * barH->GetSmallChange());
  EXPECT_DOUBLE_EQ(N("Album 1")->GetElement()->GetActualX(), p->GetActualX() - 2 * barH->GetSmallChange());
  Key(plat::VK_RIGHT, true);
  EXPECT_DOUBLE_EQ(tree->GetScrollOffset(kTreeAxisH), barH->GetSmallChange());
  EXPECT_EQ(N("Album 1")->IsExpanded(), 0);
  // The root alone fits upright: the vertical bar is disabled but stays.
  EXPECT_TRUE(barV->GetEnable());
  tree->ExpandItem(tree->GetRoot(), 0);
  Settle();
  EXPECT_FALSE(barV->GetEnable());
  EXPECT_TRUE(barV->GetVisible());
}

}  // namespace
}  // namespace uiwin
