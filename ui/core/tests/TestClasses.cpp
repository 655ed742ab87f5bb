/*
 * Implements the element, storyboard and fixture that the test files build on. One property table
 * drives the element: it is registered for defaults and kinds, searched to turn names into ids and
 * text into values, and walked to read attributes from markup. SetUp installs the registry,
 * services, element factory and storyboard builder as process-wide state, and TearDown takes most
 * of it down again in an order that lets queued work and disposals finish first. Storyboards just
 * count calls in static members, which SetUp resets, so a test can check clones it has no pointer
 * to.
 */
#include "ui/core/tests/TestClasses.h"

#include <cmath>

#include "foundation/StringUtils.h"
#include "foundation/XmlParser.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/NameScope.h"

namespace uitest {
namespace {

// The table rows hold the addresses of these defaults, so the constants must live as long as the
// registered table.
const double kZero = 0.0;
const double kWidthDefault = 10.0;
const int32_t kLongZero = 0;
// Boolean properties are stored as 32-bit integers, so their defaults have that width as well.
const int32_t kTrue = 1;
const int32_t kFalse = 0;
const uint32_t kBlack = 0xFF000000u;
const uint32_t kAlignLeft = 0;
// A string value is a pointer, so its row holds the address of this pointer and not of the
// characters.
const wchar_t* const kEmptyText = L"";
const wchar_t* const kArial = L"Arial";
const double kZeroRect[4] = {0, 0, 0, 0};
const double kZeroPoint[2] = {0, 0};

// Tests use this table as an element class's own; "Width" appears twice, as a real table may.
const PropertyTableRow kRows[] = {
    {"Width", kWidth, kKindDouble, &kWidthDefault, 0},
    {"Height", kHeight, kKindDouble, &kZero, 0},
    {"Tag", kTag, kKindLong, &kLongZero, 0},
    {"Align", kAlign, kKindDword, &kAlignLeft, 1},
    {"Margin", kMargin, kKindRect, kZeroRect, 0},
    {"FontFamily", kFontFamily, kKindWString, &kArial, 0},
    {"Foreground", kForeground, kKindDword, &kBlack, 0},
    {"Text", kText, kKindWString, &kEmptyText, 0},
    {"Origin", kOrigin, kKindPoint, kZeroPoint, 0},
    {"NoDefault", kNoDefault, kKindDouble, nullptr, 0},
    {"IsVisible", kIsVisible, kKindBool, &kTrue, 0},
    {"IsMouseOver", kIsMouseOver, kKindBool, &kFalse, 0},
    {"BackObject", kBackObject, kKindObject, nullptr, 0},
    {"Width", kWidth, kKindDword, &kBlack, 0},
};

// The caller receives the new object's first reference.
DependencyObject* MakeTestElement() {
  return new TestElement;
}
// A storyboard node builds a test storyboard that reads its own attributes.
DependencyObject* BuildTestStoryboard(MarkupLoader* loader) {
  auto* storyboard = new TestStoryboard;
  storyboard->LoadFromMarkup(loader);
  return storyboard;
}
const StoryboardBuilders kTestBuilders{&BuildTestStoryboard, nullptr};

}  // namespace

int TestStoryboard::begins = 0;
int TestStoryboard::stops = 0;
int TestStoryboard::lastStopMode = 0;

TestElement::TestElement() = default;

TestElement::~TestElement() {
  ReleaseRef(resources_);
  ReleaseRef(templatedParent_);
  ReleaseRef(styleEvents_);
  ReleaseRef(templateEvents_);
}

Object* TestElement::Clone() {
  auto* copy = new TestElement;
  copy->CopyFrom(this);
  return copy;
}

void TestElement::CopyFrom(Object* source) {
  // None of this class's own fields is copied here: resources, templated parent and event trigger
  // lists belong to one element.
  DependencyObject::CopyFrom(source);
}

void TestElement::Clear() {
  ReleaseRef(resources_);
  ReleaseRef(templatedParent_);
  // The list has this element as its parent, so it is disposed and not just released. The exchange
  // empties the field first, so code running during the disposal, and later the destructor, finds
  // null.
  if (styleEvents_) Object::Dispose(std::exchange(styleEvents_, nullptr));
  if (templateEvents_) Object::Dispose(std::exchange(templateEvents_, nullptr));
  DependencyObject::Clear();
}

void TestElement::RegisterProperties() {
  RegisterPropertyTable(kRows, std::size(kRows));
}

// Reads an attribute per table row: a markup extension, or text the class parses; while the loader
// builds template content the values become template-level values.
int32_t TestElement::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  // Without a loader the base part has still run and the call counts as a success.
  if (!loader) return 1;
  // The previous flag is put back at the end, so values set after loading are no longer taken as
  // template-level values.
  const bool was = loadingTemplate;
  loadingTemplate = loader->IsLoadingTemplateContent();
  // "Width" has two rows, so its attribute is handled twice. ParseValue searches by name and thus
  // uses the same row both times, giving the same value.
  for (const PropertyTableRow& row : kRows) {
    std::wstring text;
    if (!loader->GetAttribute(text, MyApp::Utf8ToWide(row.name).c_str())) continue;
    // Text such as "{StaticResource w}" is dealt with here and must not go on to the parser as
    // plain text.
    if (ApplyMarkupExtensionTextW(loader, row.id, text.c_str())) continue;
    QulValue* value = nullptr;
    // Text that does not parse leaves the property unset, and the remaining attributes are still
    // read.
    if (!ParseValue(row.name, text.c_str(), &value)) continue;
    Ref<QulValue> held = Adopt(value);
    SetValue(row.id, value->GetKind(), value->PayloadRef());
  }
  loadingTemplate = was;
  return 1;
}

PropertyId TestElement::GetPropertyId(const char* name) {
  if (const PropertyTableRow* row = FindPropertyRow(kRows, std::size(kRows), name)) return row->id;
  return DependencyObject::GetPropertyId(name);
}

// Rows with the parse flag, here Align, take a word and store its index: "Center" gives 2. The
// match is exact in case, and an unknown word or null text returns 0 with nothing written to out.
// Other rows are parsed by their kind.
int32_t TestElement::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  const PropertyTableRow* row = FindPropertyRow(kRows, std::size(kRows), name);
  if (!row || !out) return DependencyObject::ParseValue(name, text, out);
  if (row->parseFlag) {
    static const wchar_t* const kWords[] = {L"Left", L"Right", L"Center"};
    for (uint32_t i = 0; i < 3; ++i)
      if (text && std::wstring(text) == kWords[i]) {
        *out = QulValue::MakeDword(i);
        return *out ? 1 : 0;
      }
    return 0;
  }
  *out = QulValue::FromText(row->kind, text);
  return *out ? 1 : 0;
}

// The element keeps the reference; the caller gets a plain pointer and must not release it.
Resources* TestElement::GetOrCreateResources() {
  if (!resources_) resources_ = new Resources;
  return resources_;
}

QulValue* TestElement::FindOwnResource(const char* key) {
  return resources_ ? resources_->Find(key) : nullptr;
}

Object* TestElement::FindOwnResourceObject(const char* key) {
  Object* out = nullptr;
  return resources_ && resources_->FindObject(key, &out) ? out : nullptr;
}

void TestElement::AddStyleEventTrigger(TriggerBase* trigger) {
  if (!styleEvents_) {
    styleEvents_ = new Triggers;
    // The parent is set before the first trigger goes in, so the list already belongs to this
    // element when Add runs.
    styleEvents_->SetParent(this);
  }
  styleEvents_->Add(trigger);
}

void TestElement::AddTemplateEventTrigger(TriggerBase* trigger) {
  if (!templateEvents_) {
    templateEvents_ = new Triggers;
    templateEvents_->SetParent(this);
  }
  templateEvents_->Add(trigger);
}

EventId TestElement::GetEventIdByName(const char* name) {
  return std::string(name) == "MouseEnter" ? kEventMouseEnter : 0;
}

double TestElement::Double(PropertyId id) {
  // NaN equals nothing, itself included, so a comparison fails if GetValue writes no value.
  double d = std::nan("");
  GetValue(id, kKindDouble, &d);
  return d;
}

uint32_t TestElement::Dword(PropertyId id) {
  uint32_t v = 0xDEADBEEFu;
  GetValue(id, kKindDword, &v);
  return v;
}

Object* TestStoryboard::Clone() {
  auto* copy = new TestStoryboard;
  copy->CopyFrom(this);
  return copy;
}

void TestStoryboard::Begin(DependencyObject*) {
  ++begins;
}

void TestStoryboard::Stop(int32_t mode) {
  ++stops;
  lastStopMode = mode;
}

void UiTest::SetUp() {
  // The registry must exist before the property table can be entered in it.
  CreatePropertyRegistry();
  TestElement::RegisterProperties();
  SetApplicationServices(&app);
  RegisterElementFactory(L"TestElement", MakeTestElement);
  SetStoryboardBuilders(&kTestBuilders);
  TestStoryboard::begins = TestStoryboard::stops = TestStoryboard::lastStopMode = 0;
}

void UiTest::TearDown() {
  // Queued work runs while the elements are still alive; the second pass takes what the disposals
  // queued. Resources are released while the services and the registry still stand.
  app.RunUpdatePass();
  for (auto& e : kept_) Object::Dispose(e.Detach());
  kept_.clear();
  app.RunUpdatePass();
  app.resources = nullptr;
  SetApplicationServices(nullptr);
  DestroyPropertyRegistry();
  SetCurrentNameScope(nullptr);
  SetStoryboardBuilders(nullptr);
}

MarkupDoc::MarkupDoc(const char* xml) {
  MyApp::CMBXmlParser parser;
  // A constructor cannot use the ASSERT macros, which return from the function, so a parse error
  // is reported with the markup and the test goes on.
  EXPECT_EQ(parser.LoadXml(xml), 0) << xml;
  root = parser.GetRoot();
}

}  // namespace uitest
