#pragma once
// Prebuilt element trees copied for each use. A ControlTemplate gives a control its visual tree and the
// triggers that react to the control's state; a DataTemplate gives an item view or an element's
// background object the tree it clones. Instantiation never reads markup again: it clones the stored tree
// inside a new name scope.

#include <cstdint>
#include <string>

#include "ui/core/Object.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class DependencyObject;
class MarkupLoader;
class Triggers;

class ControlTemplate : public Object {
 public:
  ControlTemplate();
  ~ControlTemplate() override;  // disposes the content and the triggers

  int32_t LoadFromMarkup(MarkupLoader* loader);
  const char* GetKey() const { return hasKey_ ? key_.c_str() : nullptr; }
  void SetKey(const char* key);
  const char* GetTargetType() const { return targetType_.c_str(); }
  uint32_t GetTargetCID() const { return targetCid_; }

  // Replaces the root element (the previous one is disposed; the same one again changes nothing).
  void SetContent(DependencyObject* content);
  DependencyObject* GetContent() const;  // reference added
  void SetTriggers(Triggers* triggers);
  Triggers* GetTriggers() const;  // reference added

  // The property-system side of applying the template to a control whose cloned tree has `root`:
  // installs the triggers like a style's, with conditions read on the control, setters in the template-
  // trigger layer of the control or of the element their TargetName names in the clone, action-bearing
  // triggers attached to the control's properties and event triggers given to the control's template
  // event triggers. Returns 1 when a setter was installed.
  int32_t InstallTriggers(DependencyObject* control, DependencyObject* root);

 private:
  ShortName key_;
  bool hasKey_ = false;
  std::string targetType_;
  uint32_t targetCid_ = 0;
  DependencyObject* content_ = nullptr;
  Triggers* triggers_ = nullptr;
};

class DataTemplate : public Object {
 public:
  DataTemplate();
  ~DataTemplate() override;  // disposes the content

  int32_t LoadFromMarkup(MarkupLoader* loader);
  const char* GetKey() const { return hasKey_ ? key_.c_str() : nullptr; }
  void SetKey(const char* key);
  void SetContent(DependencyObject* content);
  DependencyObject* GetContent() const;  // reference added

  // A new instance: the content cloned in a new name scope that the clone owns; null without content.
  DependencyObject* Instantiate() const;

 private:
  ShortName key_;
  bool hasKey_ = false;
  DependencyObject* content_ = nullptr;
};

// The data template that `scope`'s resource chain holds under `key` (cut to a short name), with a
// reference for the caller; null for an empty key or when the resource is no data template.
DataTemplate* FindDataTemplate(DependencyObject* scope, const char* key);
// A new instance of that template (one reference for the caller), or null.
DependencyObject* InstantiateDataTemplate(DependencyObject* scope, const char* key);

}  // namespace PubQuillon
