#include "ui/core/MarkupNodes.h"

#include <string>

#include "foundation/StringUtils.h"
#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/ResourceItem.h"
#include "ui/core/Resources.h"
#include "ui/core/Setter.h"
#include "ui/core/Style.h"
#include "ui/core/Templates.h"
#include "ui/core/TriggerActions.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {
namespace {

using MyApp::CMBXmlNode;

bool IsElementNode(const CMBXmlNode& node) {
  return node.GetNodeType() == MyApp::kXmlElement;
}

template <class Fn>
void ForEachChild(const CMBXmlNode& node, Fn fn) {
  for (CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling())
    if (IsElementNode(c)) fn(c, c.GetName());
}

template <class T>
Ref<T> LoadObject(MarkupLoader* loader, const CMBXmlNode& node) {
  auto object = Make<T>();
  MarkupNodeScope scope(loader, node);
  object->LoadFromMarkup(loader);
  return object;
}

Ref<Setter> LoadSetter(MarkupLoader* loader, const CMBXmlNode& node) {
  return LoadObject<Setter>(loader, node);
}

Ref<TriggerAction> LoadAction(MarkupLoader* loader, const CMBXmlNode& node, const std::wstring& name) {
  if (name == L"StopStoryboard") return Ref<TriggerAction>(LoadObject<StopStoryboard>(loader, node).Get());
  if (name != L"BeginStoryboard") return Ref<TriggerAction>();
  Ref<BeginStoryboard> begin = LoadObject<BeginStoryboard>(loader, node);
  CMBXmlNode child;
  const StoryboardBuilders* builders = GetStoryboardBuilders();
  if (builders && builders->storyboard && node.FindChild(L"Storyboard", child)) {
    MarkupNodeScope scope(loader, child);
    Ref<DependencyObject> storyboard = Adopt(builders->storyboard(loader));
    if (storyboard) begin->SetStoryboard(storyboard.Get());
  }
  return Ref<TriggerAction>(begin.Get());
}

template <class Add>
void LoadActions(MarkupLoader* loader, const CMBXmlNode& node, Add add) {
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    if (Ref<TriggerAction> a = LoadAction(loader, c, name)) add(a.Get());
  });
}

Ref<TriggerBase> LoadPropertyTrigger(MarkupLoader* loader, const CMBXmlNode& node) {
  Ref<Trigger> trigger = LoadObject<Trigger>(loader, node);
  const std::wstring own = node.GetName();
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    if (name == L"Setter") {
      trigger->AddSetter(LoadSetter(loader, c).Get());
    } else if (name == own + L".EnterActions") {
      LoadActions(loader, c, [&](TriggerAction* a) { trigger->AddEnterAction(a); });
    } else if (name == own + L".ExitActions") {
      LoadActions(loader, c, [&](TriggerAction* a) { trigger->AddExitAction(a); });
    }
  });
  return Ref<TriggerBase>(trigger.Get());
}

Ref<TriggerBase> LoadMultiTrigger(MarkupLoader* loader, const CMBXmlNode& node) {
  Ref<MultiTrigger> trigger = LoadObject<MultiTrigger>(loader, node);
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    if (name == L"Setter") {
      trigger->AddSetter(LoadSetter(loader, c).Get());
    } else if (name == L"MultiTrigger.Conditions") {
      auto conditions = Make<Conditions>();
      ForEachChild(c, [&](const CMBXmlNode& cc, const std::wstring& cname) {
        if (cname == L"Condition") conditions->Add(LoadObject<Condition>(loader, cc).Get());
      });
      trigger->SetConditions(conditions.Get());
    }
  });
  return Ref<TriggerBase>(trigger.Get());
}

Ref<TriggerBase> LoadEventTrigger(MarkupLoader* loader, const CMBXmlNode& node) {
  Ref<EventTrigger> trigger = LoadObject<EventTrigger>(loader, node);
  CMBXmlNode actions;
  const std::wstring actionsName = node.GetName() + L".Actions";
  const CMBXmlNode& from = node.FindChild(actionsName.c_str(), actions) ? actions : node;
  LoadActions(loader, from, [&](TriggerAction* a) { trigger->AddAction(a); });
  return Ref<TriggerBase>(trigger.Get());
}

}  // namespace

Triggers* LoadTriggersNode(MarkupLoader* loader, const CMBXmlNode& node, bool eventTriggersOnly) {
  if (!loader) return nullptr;
  auto triggers = Make<Triggers>();
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    Ref<TriggerBase> t;
    if (name == L"EventTrigger")
      t = LoadEventTrigger(loader, c);
    else if (eventTriggersOnly)
      return;
    else if (name == L"Trigger")
      t = LoadPropertyTrigger(loader, c);
    else if (name == L"MultiTrigger")
      t = LoadMultiTrigger(loader, c);
    // "DataTrigger" and anything else build nothing.
    if (t) triggers->Add(t.Get());
  });
  if (triggers->GetCount() == 0) {
    Object::Dispose(triggers.Detach());
    return nullptr;
  }
  return triggers.Detach();
}

Style* LoadStyleNode(MarkupLoader* loader, const CMBXmlNode& node) {
  if (!loader) return nullptr;
  auto style = Make<Style>();
  {
    MarkupNodeScope scope(loader, node);
    style->LoadFromMarkup(loader);
  }
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    if (name == L"Setter") {
      style->AddSetter(LoadSetter(loader, c).Get());
    } else if (name == L"Style.Triggers") {
      Ref<Triggers> triggers = Adopt(LoadTriggersNode(loader, c, false));
      if (triggers) style->SetTriggers(triggers.Get());
    } else if (name == L"Style.BasedOn") {
      ForEachChild(c, [&](const CMBXmlNode& b, const std::wstring& bname) {
        MarkupNodeScope scope(loader, b);
        std::string text;
        if (bname == L"BasedOn" && loader->GetAttributeA(text, L"Value")) {
          style->AddBasedOn(text.c_str());
        } else if (bname == L"BasedOn.Value") {
          std::wstring wide;
          if (loader->GetNodeText(wide)) style->AddBasedOn(MyApp::WideToAnsi(wide.c_str()).c_str());
        }
      });
    }
  });
  style->ResolveBasedOn(loader);
  return style.Detach();
}

DependencyObject* LoadElementNode(MarkupLoader* loader, const CMBXmlNode& node) {
  if (!loader) return nullptr;
  const std::wstring name = node.GetName();
  DependencyObject* element = CreateElementByName(name.c_str());
  if (!element) return nullptr;
  MarkupNodeScope scope(loader, node);
  // A control template's content element keeps its values at the template level.
  element->SetReadingTemplateContent(loader->IsLoadingTemplateContent());
  element->LoadFromMarkup(loader);
  element->SetReadingTemplateContent(false);
  return element;
}

ControlTemplate* LoadControlTemplateNode(MarkupLoader* loader, const CMBXmlNode& node) {
  if (!loader) return nullptr;
  auto tmpl = Make<ControlTemplate>();
  {
    MarkupNodeScope scope(loader, node);
    tmpl->LoadFromMarkup(loader);
  }
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    if (name == L"ControlTemplate.Triggers") {
      Ref<Triggers> triggers = Adopt(LoadTriggersNode(loader, c, false));
      if (triggers) tmpl->SetTriggers(triggers.Get());
      return;
    }
    const bool wasTemplate = loader->IsLoadingTemplateContent();
    loader->SetLoadingTemplateContent(true);
    Ref<DependencyObject> element = Adopt(LoadElementNode(loader, c));
    loader->SetLoadingTemplateContent(wasTemplate);
    // With several element children the last one remains.
    if (element) tmpl->SetContent(element.Get());
  });
  return tmpl.Detach();
}

DataTemplate* LoadDataTemplateNode(MarkupLoader* loader, const CMBXmlNode& node) {
  if (!loader) return nullptr;
  auto tmpl = Make<DataTemplate>();
  {
    MarkupNodeScope scope(loader, node);
    tmpl->LoadFromMarkup(loader);
  }
  for (CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (!IsElementNode(c)) continue;
    Ref<DependencyObject> element = Adopt(LoadElementNode(loader, c));
    if (!element) continue;
    tmpl->SetContent(element.Get());
    break;
  }
  return tmpl.Detach();
}

void LoadResourcesNode(MarkupLoader* loader, const CMBXmlNode& node, Resources* dictionary) {
  if (!loader || !dictionary) return;
  loader->PushResources(dictionary);
  ForEachChild(node, [&](const CMBXmlNode& c, const std::wstring& name) {
    if (name == L"Style") {
      Ref<Style> style = Adopt(LoadStyleNode(loader, c));
      if (style)
        if (const char* key = style->GetKey()) dictionary->Add(key, style.Get());
      return;
    }
    if (name == L"ControlTemplate") {
      Ref<ControlTemplate> tmpl = Adopt(LoadControlTemplateNode(loader, c));
      if (tmpl && tmpl->GetKey()) dictionary->Add(tmpl->GetKey(), tmpl.Get());
      return;
    }
    if (name == L"DataTemplate") {
      Ref<DataTemplate> tmpl = Adopt(LoadDataTemplateNode(loader, c));
      if (tmpl && tmpl->GetKey()) dictionary->Add(tmpl->GetKey(), tmpl.Get());
      return;
    }
    ResourceItem* raw = nullptr;
    if (CreateResourceItem(name.c_str(), &raw)) {
      Ref<ResourceItem> item = Adopt(raw);
      {
        MarkupNodeScope scope(loader, c);
        item->LoadFromMarkup(loader);
      }
      Ref<QulValue> value = Adopt(item->GetValue());
      if (value && item->GetKey()) dictionary->Add(item->GetKey(), value.Get());
      return;
    }
    // Any other keyed node is built as an element through its factory; a keyed storyboard becomes a
    // storyboard template.
    MarkupNodeScope scope(loader, c);
    std::string key;
    if (!loader->GetAttributeA(key, L"Key") || key.empty()) return;
    if (name == L"Storyboard") {
      const StoryboardBuilders* builders = GetStoryboardBuilders();
      Ref<DependencyObject> tmpl;
      if (builders && builders->storyboardTemplate) tmpl = Adopt(builders->storyboardTemplate(loader));
      if (tmpl) dictionary->Add(ShortName(key.c_str()).c_str(), tmpl.Get());
      return;
    }
    Ref<DependencyObject> element = Adopt(LoadElementNode(loader, c));
    if (element) dictionary->Add(ShortName(key.c_str()).c_str(), element.Get());
  });
  loader->PopResources();
}

}  // namespace PubQuillon
