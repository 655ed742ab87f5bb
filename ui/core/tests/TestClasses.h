#pragma once
// Small framework classes for the tests: an application stand-in with the deferred queues, an element
// class with a property table, and a storyboard that records what it was asked to do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/XmlNode.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/EventArgs.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/Resources.h"
#include "ui/core/Style.h"
#include "ui/core/TriggerActions.h"
#include "ui/core/Triggers.h"

namespace uitest {

using namespace PubQuillon;

// Property ids of the test element (class code 2, as the framework's element).
inline constexpr PropertyId kWidth = 0x20001;
inline constexpr PropertyId kHeight = 0x20002;
inline constexpr PropertyId kTag = 0x20003;
inline constexpr PropertyId kAlign = 0x20004;
inline constexpr PropertyId kMargin = 0x2000f;
inline constexpr PropertyId kFontFamily = 0x20011;
inline constexpr PropertyId kForeground = 0x20012;
inline constexpr PropertyId kText = 0x20013;
inline constexpr PropertyId kOrigin = 0x20014;
inline constexpr PropertyId kNoDefault = 0x20015;
inline constexpr PropertyId kIsVisible = 0x21015;
inline constexpr PropertyId kIsMouseOver = 0x22002;
inline constexpr PropertyId kBackObject = 0x22069;

// Event ids the test element knows by name.
inline constexpr EventId kEventMouseEnter = 0x20005;

class TestApp : public ApplicationServices {
 public:
  ElementUpdateQueues* GetElementUpdateQueues() override { return &queues; }
  Resources* GetResources() override { return AddRefed(resources.Get()); }
  void RequestFrame() override { ++frames; }
  size_t RunUpdatePass() { return queues.RunPropertyPasses(); }

  ElementUpdateQueues queues;
  Ref<Resources> resources;
  int frames = 0;
};

class TestElement : public DependencyObject, public StyleEventTriggerHost, public EventNameProvider {
 public:
  TestElement();
  ~TestElement() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  DependencyObject* GetTemplatedParent() override { return AddRefed(templatedParent_); }
  int32_t IsLoadingTemplateContent() override { return loadingTemplate ? 1 : 0; }
  QulValue* FindOwnResource(const char* key) override;
  QulValue* FindOwnResourceForChain(const char* key) override { return FindOwnResource(key); }
  Object* FindOwnResourceObject(const char* key) override;
  void OnPropertyChanged(PropertyId id) override { changes.push_back(id); }
  void AddStyleEventTrigger(TriggerBase* trigger) override;
  Triggers* GetStyleEventTriggers() override { return styleEvents_; }
  void AddTemplateEventTrigger(TriggerBase* trigger) override;
  Triggers* GetTemplateEventTriggers() const { return templateEvents_; }
  EventId GetEventIdByName(const char* name) override;

  static void RegisterProperties();
  void SetTemplatedParent(DependencyObject* parent) { ReplaceRef(templatedParent_, parent); }
  Resources* GetOrCreateResources();
  double Double(PropertyId id);
  uint32_t Dword(PropertyId id);

  bool loadingTemplate = false;
  std::vector<PropertyId> changes;

 private:
  Resources* resources_ = nullptr;
  DependencyObject* templatedParent_ = nullptr;
  Triggers* styleEvents_ = nullptr;
  Triggers* templateEvents_ = nullptr;
};

class TestStoryboard : public DependencyObject, public StoryboardControl {
 public:
  Object* Clone() override;
  void Begin(DependencyObject* target) override;
  void Stop(int32_t mode) override;
  static int begins;
  static int stops;
  static int lastStopMode;
};

// Registry, element table, application stand-in and the storyboard factory for one test.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Ref<TestElement> NewElement() { return Make<TestElement>(); }
  // Disposed at the end of the test.
  TestElement* Keep(Ref<TestElement> e) {
    kept_.push_back(e);
    return e.Get();
  }

  TestApp app;

 private:
  std::vector<Ref<TestElement>> kept_;
};

// A narrow markup document's root for loader tests.
class MarkupDoc {
 public:
  explicit MarkupDoc(const char* xml);
  MyApp::CMBXmlNode root;
};

}  // namespace uitest
