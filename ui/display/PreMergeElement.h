#pragma once
// The base of the compositing elements: an element that draws no subtree of its own but composes the
// render layers of other elements of its tree, found by name. It stays out of the deferred layout and
// render-update passes (it sets its own rectangle from its sources), keeps its render transform local
// (or up to a named ancestor) and is hit through its sources, never through children.

#include <cstdint>
#include <string>

#include "ui/window/Element.h"

namespace PubQuillon {

class RenderLayer;

inline constexpr TypeId kTypePreMergeElement = 0x74;
inline constexpr PropertyId kPropAvailable = 0x740001;

const PropertyTableRow* GetPreMergeElementPropertyRows(size_t* count);

class PreMergeElement : public Element {
 public:
  PreMergeElement();
  ~PreMergeElement() override;

  TypeId GetTypeId() const override { return kTypePreMergeElement; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  int32_t IsTransformRoot(Element* candidate) override;
  int32_t HitTestCore(const DPOINT& point, Element** out, int32_t fromParent) override;
  void Clear() override;
  void ResolveOwnedBindings() override;
  void OnRenderStateUpdated() override;
  int32_t IsNotRendered() override { return 1; }
  int32_t IsRenderSkipped() override { return Element::IsNotRendered(); }
  int32_t HitTestAlpha(const DPOINT&, Element**) override { return 0; }
  // The hit test of the sources under a point (element coordinates); 0 here.
  virtual int32_t HitTestContent(const DPOINT& /*point*/, Element** /*out*/) { return 0; }

  int32_t GetAvailable() const { return GetBoolProperty(kPropAvailable, 1); }
  void SetAvailable(bool on) { SetBoolProperty(kPropAvailable, on ? 1 : 0); }
  const std::string& GetRootRenderTransformElement() const { return rootTransformElement_; }
  void SetRootRenderTransformElement(const std::string& name) { rootTransformElement_ = name; }
  // 1 when the layout rectangle is exactly `rect` (left, top, right, bottom).
  int32_t IsSameRect(const DRect& rect) const;

 protected:
  // A subclass that composes the two elements named by its properties `firstName` and `secondName`
  // (rows of its own table, which is looked up before this class's).
  PreMergeElement(const PropertyTableRow* rows, size_t count, PropertyId firstName, PropertyId secondName);

  // One source: the element found by name and the layer it draws into, in which this element is
  // registered (the registration holds the layer).
  struct Source {
    Ref<Element> element;
    RenderLayer* layer = nullptr;  // no reference of our own: the registration keeps it
  };
  // Attaches each side whose source is not held through its name property; detaches both when the
  // element is not available. Subclasses add what follows a change of sources.
  virtual void ResolveSources();
  void DetachSources() {
    DetachSource(&first_);
    DetachSource(&second_);
  }
  // The named element of this element's name scope, made to draw into a render layer that this
  // element is registered in; false (the side left empty) when the name is empty or not found or no
  // layer results.
  bool AttachSource(const std::string& name, Source* source);
  void AttachSourceElement(Element* element, Source* source);
  // Leaves the layer and lets the source give it up when no other user remains.
  void DetachSource(Source* source);
  // The narrow string property, or empty.
  std::string GetNarrowProperty(PropertyId id) const;
  // The content rectangle of a source's layer, or null.
  static const DRect* SourceClip(const Source& source);
  // The layer pass of an element that takes the first source's content rectangle as its own: the
  // rectangle set, the render transform recomputed when it moved, the render state updated.
  void UpdateLayerContentFromFirst();
  // Draws the source's layer at its own place in the window, followed by this element's transform, onto
  // the current drawing target.
  plat::Affine LayerToTarget(const RenderLayer* layer) const;

  Source first_, second_;

 private:
  const PropertyTableRow* rows_ = nullptr;  // the subclass's own table (static)
  size_t rowCount_ = 0;
  PropertyId firstName_ = 0, secondName_ = 0;
  std::string rootTransformElement_;
};

}  // namespace PubQuillon
