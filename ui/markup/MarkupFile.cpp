/*
 * Parses a markup document and walks its nodes recursively, turning them into elements,
 * dictionaries and templates. Open installs the root and the base folder, and the file-level
 * loaders call it before they descend. BuildElement reads a node's attributes and passes each
 * child element to BuildChild, which either attaches a created element and recurses, or treats the
 * tag as a property element such as Grid.Resources. The loader's current node is shared state that
 * attribute reading goes through, so it has to point at a node before anything is built from that
 * node.
 */
#include "ui/markup/MarkupFile.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/StringUtils.h"
#include "foundation/XmlParser.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "ui/controls/Grid.h"
#include "ui/controls/Menu.h"
#include "ui/controls/ScrollPanel.h"
#include "ui/core/MarkupNodes.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/ShortName.h"
#include "ui/core/Templates.h"
#include "ui/core/Triggers.h"
#include "ui/markup/Transforms.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/ElementIds.h"

namespace PubQuillon {
namespace {

using MyApp::CMBXmlNode;

// Child walks filter with this, so that text and other node types are not taken for class or
// property names.
bool IsElement(const CMBXmlNode& node) {
  return node.GetNodeType() == MyApp::kXmlElement;
}

// Error messages and std::filesystem paths are built from UTF-8 here, while names and paths arrive
// wide.
std::string Narrow(const std::wstring& w) {
  return plat::WideToUtf8(w);
}

// The folder holding `path`, made absolute and normal; empty when the path names no file.
std::wstring FolderOf(const std::wstring& path) {
  std::error_code ec;
  // A relative path is resolved against the current directory: with /app as that directory,
  // "ui/Main.xml" gives the folder "/app/ui".
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(Narrow(path)), ec);
  // A path that ends in a separator has no file name. The empty result makes Open leave the base
  // folder alone.
  if (ec || !p.has_filename()) return {};
  // Normalizing works on the text alone and does not touch the disk: "/app/ui/../res/a.xml"
  // becomes "/app/res/a.xml", whose parent is "/app/res".
  p = p.lexically_normal().parent_path();
  return plat::Utf8ToWide(p.string());
}

// Elements nest at most this deep in a markup file: building, layout and rendering walk the tree
// level by level on the stack, and no screen comes near it.
constexpr size_t kMaxMarkupDepth = 256;

// Whether the elements below `root` (the root is level 1) nest deeper than `limit`, found without
// recursion, in one pass over the nodes.
bool NestsDeeperThan(const CMBXmlNode& root, size_t limit) {
  std::vector<std::pair<CMBXmlNode, size_t>> stack{{root, 1}};
  while (!stack.empty()) {
    // Copied, not bound by reference: the pop destroys the entry, and the pushes below may
    // reallocate the stack.
    const auto [node, depth] = stack.back();
    stack.pop_back();
    // With a limit of 256, an element at level 256 passes and one at level 257 ends the search.
    if (depth > limit) return true;
    for (CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling())
      if (IsElement(c)) stack.emplace_back(c, depth + 1);
  }
  return false;
}

// Empty for a name that creates nothing and for one that creates an object that is not an Element;
// that object is disposed here because nothing else owns it. BuildChild relies on the empty result
// to go on to the property element names.
Ref<Element> MakeElement(const std::wstring& name) {
  DependencyObject* made = CreateElementByName(name.c_str());
  if (!made) return Ref<Element>();
  if (auto* e = dynamic_cast<Element*>(made)) return Adopt(e);
  Object::Dispose(made);
  return Ref<Element>();
}

}  // namespace

MarkupFileLoader::MarkupFileLoader() {
  Close();
}

MarkupFileLoader::~MarkupFileLoader() {
  Close();
}

// Returns 0 so that a caller can fail in a single return statement. The message stays until
// another failure replaces it or a file load succeeds and clears it.
int32_t MarkupFileLoader::Fail(const std::string& message) {
  error_ = message;
  return 0;
}

// The new root is installed only after the parse, the root check and the depth check have passed.
// Since Close runs first, a failed call leaves no root of an earlier document behind either.
int32_t MarkupFileLoader::Open(const std::wstring& path, const char* text) {
  Close();
  // Needed even when the text is given, because the path names the document in messages and
  // supplies the base folder.
  if (path.empty()) return Fail("no markup path given");
  MyApp::CMBXmlParser parser;
  if (text) {
    // LoadXml reports success as 0, LoadFile as non-zero, hence the opposite tests.
    if (parser.LoadXml(text) != 0)
      return Fail("markup text for " + Narrow(path) + " does not parse: " + parser.GetError());
  } else {
    std::error_code ec;
    // The overload with an error code returns false instead of throwing when the path cannot be
    // examined. Directories are turned away here too.
    if (!std::filesystem::is_regular_file(std::filesystem::path(Narrow(path)), ec))
      return Fail("cannot open markup file " + Narrow(path));
    if (!parser.LoadFile(path.c_str()))
      return Fail("markup file " + Narrow(path) + " does not parse: " + parser.GetError());
  }
  CMBXmlNode root = parser.GetRoot();
  if (!root.IsValid() || !IsElement(root)) return Fail("markup " + Narrow(path) + " has no root element");
  // Has to come before any building: BuildElement and BuildChild call each other once per level,
  // so this bound also limits their stack use.
  if (NestsDeeperThan(root, kMaxMarkupDepth))
    return Fail("markup " + Narrow(path) + " nests elements deeper than " + std::to_string(kMaxMarkupDepth) +
                " levels");
  root_ = root;
  loader_.SetCurrentNode(root_);
  const std::wstring folder = FolderOf(path);
  // When no folder can be derived, folder_ and the loader's base folder both keep their earlier
  // values.
  if (!folder.empty()) {
    folder_ = folder;
    loader_.SetBaseFolder(folder_);
  }
  return 1;
}

// Drops the nodes only. The base folder and the error text survive, so GetBaseFolder and GetError
// still answer after a load has closed the document.
void MarkupFileLoader::Close() {
  loader_.SetCurrentNode(CMBXmlNode());
  root_ = CMBXmlNode();
}

int32_t MarkupFileLoader::LoadElementFile(const std::wstring& path, Element** root, const char* text,
                                          Resources* context) {
  if (!root) return Fail("no place for the root element");
  if (!Open(path, text)) return 0;
  // Copied because the failure message below is composed after Close has dropped root_.
  const std::wstring rootName = root_.GetName();
  Ref<Element> element = MakeElement(rootName);
  if (!element) {
    *root = nullptr;
    Close();
    return Fail("markup root <" + Narrow(rootName) + "> names no element class");
  }
  if (context) {
    // The context is merged before BuildElement runs, so that it is in place while attributes are
    // read. Index 0 puts it ahead of dictionaries merged earlier.
    Ref<Resources> own = Adopt(element->GetOrCreateResources());
    if (own) own->InsertMerged(0, context);
  }
  {
    // Names met while the tree is built go to this scope. The guard makes it current for this
    // block only; the root element keeps it afterwards.
    auto scope = Make<NameScope>();
    CurrentNameScopeGuard guard(scope.Get());
    element->SetNameScope(scope.Get());
    loader_.SetCurrentNode(root_);
    BuildElement(element.Get());
  }
  Close();
  // Success wipes the message of an earlier failed load. Detach then hands the reference to the
  // caller without releasing it.
  error_.clear();
  *root = element.Detach();
  return 1;
}

// Works on the loader's current node, which the caller sets first. On return the cursor rests
// wherever the children left it, so callers that still need their own node set it again.
void MarkupFileLoader::BuildElement(Element* element) {
  if (!element) return;
  // Held locally because building the children moves the cursor.
  const CMBXmlNode node = loader_.GetCurrentNode();
  // Every element of a control template's content keeps its attributes at the template level, below
  // the template's trigger setters and the template binding.
  element->SetLoadingTemplateContent(loader_.IsLoadingTemplateContent());
  element->LoadFromMarkup(&loader_);
  // The mark covers the attribute reading only; each child gets its own mark when it is built.
  element->SetLoadingTemplateContent(false);
  // Property elements are matched against the tag as written: inside a Grid tag, Grid.Resources
  // matches and Panel.Resources does not.
  const std::wstring ownName = node.GetName();
  for (CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (!IsElement(c)) continue;
    loader_.SetCurrentNode(c);
    BuildChild(element, ownName, c);
  }
}

// The order of the tests matters: a tag that creates an element never reaches the property names
// below. A tag that fits no case falls through to the end and has no effect.
void MarkupFileLoader::BuildChild(Element* element, const std::wstring& ownName, const CMBXmlNode& child) {
  const std::wstring name = child.GetName();
  if (Ref<Element> made = MakeElement(name)) {
    // A menu keeps its items and separators in its item list; an item's menu is its sub-menu; an item
    // outside a menu has no place.
    auto* menu = dynamic_cast<QulMenu*>(element);
    if (menu && (dynamic_cast<QulMenuItem*>(made.Get()) || IsMenuSeparator(made.Get()))) {
      // This path does not call InsertChild, so the parent link is set explicitly, before
      // BuildElement reads the item's attributes.
      made->SetParent(menu);
      menu->AppendMarkupItem(made.Get());
      BuildElement(made.Get());
      return;
    }
    auto* item = dynamic_cast<QulMenuItem*>(element);
    if (item && dynamic_cast<QulMenu*>(made.Get())) {
      // Attached before it is built, like the items above. Menus nest through this recursion: a
      // menu holds an item, the item a sub-menu, and that one further items.
      item->SetSubMenu(static_cast<QulMenu*>(made.Get()));
      BuildElement(made.Get());
      return;
    }
    if (dynamic_cast<QulMenuItem*>(made.Get())) return;
    // Inserted before its attributes are read, so the ancestors' resources are visible to them.
    element->InsertChild(element->GetChildCount(), made.Get());
    BuildElement(made.Get());
    return;
  }
  if (name == ownName + L".Resources") {
    Ref<Resources> own = Adopt(element->GetOrCreateResources());
    // Loads into the element's own dictionary, which for a root may already hold the merged
    // context. Null means the block has no child elements, and SetResources is skipped.
    Ref<Resources> loaded = Adopt(LoadResources(own.Get()));
    if (loaded) element->SetResources(loaded.Get());
    return;
  }
  if (name == ownName + L".Template") {
    // The loop does not stop at the first ControlTemplate, so a later one that loads is set over
    // an earlier one.
    for (CMBXmlNode t = child.GetFirstChild(); t.IsValid(); t = t.GetNextSibling()) {
      if (!IsElement(t) || t.GetName() != L"ControlTemplate") continue;
      Ref<ControlTemplate> tmpl = Adopt(LoadControlTemplateNode(&loader_, t));
      if (tmpl) {
        // The full tree goes into the template before the element receives it.
        BuildTemplateContent(tmpl.Get(), t);
        element->SetTemplateObject(tmpl.Get());
      }
    }
    return;
  }
  if (name == ownName + L".Background") {
    // Takes the first child whose tag names an element class; tags that name none are passed over,
    // and the break ignores what follows.
    for (CMBXmlNode b = child.GetFirstChild(); b.IsValid(); b = b.GetNextSibling()) {
      if (!IsElement(b)) continue;
      Ref<Element> back = MakeElement(b.GetName());
      if (!back) continue;
      loader_.SetCurrentNode(b);
      BuildElement(back.Get());
      // The finished background is stored as a property value and is not inserted among the
      // element's children.
      element->SetValue(kPropBackgroundInstant, kKindObject, back.Get());
      break;
    }
    return;
  }
  if (name == ownName + L".Triggers") {
    Ref<Triggers> triggers = Adopt(LoadTriggersNode(&loader_, child, true));
    element->SetTriggers(triggers.Get());
    return;
  }
  if (name == ownName + L".DynamicStyles") {
    for (CMBXmlNode s = child.GetFirstChild(); s.IsValid(); s = s.GetNextSibling()) {
      if (!IsElement(s) || s.GetName() != L"Style") continue;
      std::wstring text;
      // The text of the Style node is the key. Of two nodes, one with the text "Big" and one
      // empty, only "Big" is added.
      if (!s.GetText(text) || text.empty()) continue;
      element->AddDynamicStyleKey(ShortName(MyApp::WideToAnsi(text.c_str()).c_str()).c_str());
    }
    return;
  }
  // These two names count only under a Grid; under another class they fit no case.
  if (auto* grid = dynamic_cast<Grid*>(element)) {
    if (name == ownName + L".ColumnDefinitions" || name == ownName + L".RowDefinitions") {
      LoadGridDefinitions(grid, child, name == ownName + L".ColumnDefinitions");
      return;
    }
  }
  if (name == ownName + L".RenderTransform") {
    Ref<QulTransform> transform = Adopt(LoadRenderTransformNode(&loader_, child, element));
    // A block that yields no transform leaves the element's present one in place.
    if (transform) element->SetRenderTransform(transform.Get());
    return;
  }
  if (auto* panel = dynamic_cast<ScrollPanel*>(element)) {
    if (name == ownName + L".Content") {
      // Each item is a sub-panel of its own: it stays out of the panel's tree until it is shown.
      for (CMBXmlNode c = child.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
        if (!IsElement(c)) continue;
        Ref<Element> item = MakeElement(c.GetName());
        if (!item) continue;
        loader_.SetCurrentNode(c);
        {
          // Names inside each item belong to the item, apart from the file's and the other items'.
          auto scope = Make<NameScope>();
          CurrentNameScopeGuard guard(scope.Get());
          item->SetNameScope(scope.Get());
          BuildElement(item.Get());
        }
        // The item is handed over after it is built, the reverse of the order used for ordinary
        // children.
        panel->AddItem(item.Get());
      }
      // The loop has moved the cursor into the items, so it goes back to the block.
      loader_.SetCurrentNode(child);
      return;
    }
  }
}

// The template's element tree with every level of children: the template loader keeps the content
// element alone, without its children. The last element child is the content, as that loader takes it.
void MarkupFileLoader::BuildTemplateContent(ControlTemplate* tmpl, const CMBXmlNode& node) {
  // On null the content that the template loader has already set stays.
  if (Ref<Element> made = Adopt(BuildTemplateTree(node))) tmpl->SetContent(made.Get());
}

Element* MarkupFileLoader::BuildTemplateTree(const CMBXmlNode& node) {
  CMBXmlNode content;
  // Each match overwrites the last: for the children Border, Grid and ControlTemplate.Triggers the
  // content is Grid.
  for (CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling())
    if (IsElement(c) && c.GetName() != L"ControlTemplate.Triggers") content = c;
  if (!content.IsValid()) return nullptr;
  bool nested = false;
  // One element below the content is enough to require the full build, and a property element such
  // as Grid.Resources counts as one.
  for (CMBXmlNode g = content.GetFirstChild(); g.IsValid() && !nested; g = g.GetNextSibling())
    nested = IsElement(g);
  if (!nested) return nullptr;  // a lone element: the template loader's content is all of it
  Ref<Element> made = MakeElement(content.GetName());
  if (!made) return nullptr;
  // Saved because the content may hold a further template, whose build comes through here again;
  // the rest of the outer tree must still see its own setting.
  const bool wasTemplate = loader_.IsLoadingTemplateContent();
  loader_.SetCurrentNode(content);
  // A control template's content reads its values at the template level; a data template's content
  // is made of ordinary elements.
  loader_.SetLoadingTemplateContent(node.GetName() == L"ControlTemplate");
  BuildElement(made.Get());
  loader_.SetLoadingTemplateContent(wasTemplate);
  loader_.SetCurrentNode(node);
  return made.Detach();
}

void MarkupFileLoader::LoadGridDefinitions(Grid* grid, const CMBXmlNode& block, bool columns) {
  const wchar_t* wanted = columns ? L"ColumnDefinition" : L"RowDefinition";
  for (CMBXmlNode d = block.GetFirstChild(); d.IsValid(); d = d.GetNextSibling()) {
    // A RowDefinition inside a column block is skipped, and so is the reverse.
    if (!IsElement(d) || d.GetName() != wanted) continue;
    loader_.SetCurrentNode(d);
    if (columns) {
      auto made = Make<ColumnDefinition>();
      made->LoadFromMarkup(&loader_);
      grid->AddColumnDefinition(made.Get());
    } else {
      auto made = Make<RowDefinition>();
      made->LoadFromMarkup(&loader_);
      grid->AddRowDefinition(made.Get());
    }
  }
  // Undoes the cursor moves of the loop.
  loader_.SetCurrentNode(block);
}

Resources* MarkupFileLoader::LoadResources(Resources* dictionary) {
  const CMBXmlNode node = loader_.GetCurrentNode();
  bool hasChild = false;
  // Tested first, so that an empty block neither creates a dictionary nor touches the one passed
  // in.
  for (CMBXmlNode c = node.GetFirstChild(); c.IsValid() && !hasChild; c = c.GetNextSibling())
    hasChild = IsElement(c);
  if (!hasChild) return nullptr;
  // Takes a reference of its own on the caller's dictionary, so the Detach at the end yields one
  // owned reference whether the dictionary was passed in or made here.
  Ref<Resources> result(dictionary);
  if (!result) result = Make<Resources>();
  // Creates the entries that the loop below looks up by key, so it has to run first.
  LoadResourcesNode(&loader_, node, result.Get());
  // The dictionary's templates get their whole trees, as element templates do, and so do its keyed
  // elements: the dictionary's builder reads only the element's own attributes.
  for (CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (!IsElement(c)) continue;
    const std::wstring name = c.GetName();
    loader_.SetCurrentNode(c);
    std::string key;
    // An entry without a key cannot be looked up and stays as the first pass made it.
    if (!loader_.GetAttributeA(key, L"Key") || key.empty()) continue;
    if (name != L"DataTemplate" && name != L"ControlTemplate") {
      if (name == L"Style" || name == L"Storyboard") continue;
      Object* entry = nullptr;
      if (!result->FindObject(ShortName(key.c_str()).c_str(), &entry) || !entry) continue;
      // FindObject hands out a reference; adopting it releases it at the end of this round.
      Ref<Object> heldEntry = Adopt(entry);
      auto* keyed = dynamic_cast<Element*>(entry);
      // An entry that already has children is left alone, so they are not added a second time.
      if (!keyed || keyed->GetChildCount() > 0) continue;
      for (CMBXmlNode g = c.GetFirstChild(); g.IsValid(); g = g.GetNextSibling()) {
        if (!IsElement(g)) continue;
        loader_.SetCurrentNode(g);
        // Goes to BuildChild directly, not through BuildElement, because the first pass has
        // already read the entry's own attributes.
        BuildChild(keyed, name, g);
      }
      continue;
    }
    Object* found = nullptr;
    if (!result->FindObject(ShortName(key.c_str()).c_str(), &found) || !found) continue;
    Ref<Object> held = Adopt(found);
    Ref<Element> made = Adopt(BuildTemplateTree(c));
    if (!made) continue;
    // The type of the stored object selects the setter, not the tag of the node.
    if (auto* data = dynamic_cast<DataTemplate*>(found))
      data->SetContent(made.Get());
    else if (auto* control = dynamic_cast<ControlTemplate*>(found))
      control->SetContent(made.Get());
  }
  loader_.SetCurrentNode(node);
  return result.Detach();
}

int32_t MarkupFileLoader::LoadResourceFile(const std::wstring& path, Resources** out, const char* text) {
  // Cleared up front, so each failure leaves null. A null out is allowed: the call then only
  // reports whether there are entries.
  if (out) *out = nullptr;
  if (!Open(path, text)) return 0;
  const std::wstring rootName = root_.GetName();
  if (rootName.empty()) return Fail("markup " + Narrow(path) + " has an empty root name");
  // The block carries the root's own tag: a root named Page needs Page.Resources.
  const std::wstring wanted = rootName + L".Resources";
  int32_t loadedAny = 0;
  for (CMBXmlNode c = root_.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (!IsElement(c) || c.GetName() != wanted) continue;
    loader_.SetCurrentNode(c);
    // Blocks are not merged: each gets a new dictionary, and with two non-empty ones the first is
    // released when the second takes its place.
    Ref<Resources> loaded = Adopt(LoadResources(nullptr));
    if (!loaded) continue;
    loadedAny = 1;
    if (out) {
      if (*out) (*out)->Release();
      *out = loaded.Detach();
    }
  }
  if (!loadedAny) return Fail("markup " + Narrow(path) + " holds no " + Narrow(wanted) + " entries");
  error_.clear();
  return 1;
}

int32_t MarkupFileLoader::LoadApplicationFile(const std::wstring& path, const char* text) {
  if (!Open(path, text)) return 0;
  int32_t result = 0;
  if (root_.GetName() == L"Application") {
    CMBXmlNode block;
    if (root_.FindChild(L"Application.Resources", block)) {
      loader_.SetCurrentNode(block);
      Ref<Resources> loaded = Adopt(LoadResources(nullptr));
      // Without an application object the entries are still loaded, and the call still succeeds if
      // there are some.
      if (Application* app = GetApplication()) {
        // SetResources returns the dictionary it replaces with a reference, which is released
        // through this variable.
        Ref<Resources> previous = Adopt(app->SetResources(loaded.Get()));
      }
      result = loaded ? 1 : 0;
    }
  }
  Close();
  if (!result) return Fail("markup " + Narrow(path) + " holds no application resources");
  error_.clear();
  return 1;
}

// With the executable in /opt/app, "\UI\Main.xml" becomes "/opt/app/UI/Main.xml". Whether the file
// exists is not checked.
std::wstring GetExeRelativePath(const std::wstring& name) {
  std::filesystem::path exe(plat::ExecutablePath());
  std::wstring folder = plat::Utf8ToWide(exe.parent_path().string());
  std::wstring rest = name;
  // Backslashes are converted first, so the loop that strips leading separators has to look for
  // one character only.
  for (wchar_t& ch : rest)
    if (ch == L'\\') ch = L'/';
  while (!rest.empty() && rest.front() == L'/') rest.erase(rest.begin());
  return folder + L"/" + rest;
}

}  // namespace PubQuillon
