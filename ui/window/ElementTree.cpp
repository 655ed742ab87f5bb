// Element: children, the back object, the host window, names and the shown flag.

#include <algorithm>
#include <cstring>

#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/NameScope.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Window.h"

namespace PubQuillon {

int32_t g_focusChangeAllowed = 1;
int32_t g_nativeFocusSyncEnabled = 1;

Element* Element::GetChildAt(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

Element* Element::GetParentElement() const {
  return dynamic_cast<Element*>(GetParent());
}

int32_t Element::InsertChild(int32_t index, Element* child) {
  if (!child || child->GetParent() || !IsAlive()) return 0;
  const int32_t count = GetChildCount();
  if (index >= 0 && index <= count - 1) {
    child->AddRef();
    children_.insert(children_.begin() + index, child);
  } else if (index == -1 || index == count) {
    child->AddRef();
    children_.push_back(child);
  } else {
    return 0;
  }
  child->SetParent(this);
  child->SetWindow(window_);
  child->OnAttached();
  InvalidateLayout(kLayoutChildren, true);
  return 1;
}

int32_t Element::RemoveChild(Element* child) {
  if (GetLifeState() == kLifeCleared || !child) return 0;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return 0;
  Ref<NameScope> ownScope = Adopt(child->GetNameScope());
  if (!ownScope) RequestBindingResolve(child);
  child->RepaintLastDrawnArea();
  child->SetParent(nullptr);
  child->SetWindow(nullptr);
  children_.erase(it);
  child->Release();
  InvalidateLayout(kLayoutChildren, true);
  return 1;
}

Element* Element::RemoveChildAt(int32_t index) {
  if (GetLifeState() == kLifeCleared || index < 0 || index >= GetChildCount()) return nullptr;
  Element* child = children_[static_cast<size_t>(index)];
  children_.erase(children_.begin() + index);
  child->RepaintLastDrawnArea();
  child->SetParent(nullptr);
  child->SetWindow(nullptr);
  InvalidateLayout(kLayoutChildren, true);
  return child;
}

void Element::MoveChildToEnd(Element* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  children_.push_back(child);
}

int32_t Element::MoveChildToFront(Element* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return 0;
  children_.erase(it);
  children_.insert(children_.begin(), child);
  return 1;
}

namespace {
MenuNameSearch g_menuNameSearch = nullptr;
MenuItemTest g_menuItemTest = nullptr;
}  // namespace

void SetMenuNameSearch(MenuNameSearch search) {
  g_menuNameSearch = search;
}

void SetMenuItemTest(MenuItemTest test) {
  g_menuItemTest = test;
}

int32_t IsMenuItemElement(const Element* element) {
  return element && g_menuItemTest ? g_menuItemTest(element) : 0;
}

int32_t Element::FindName(const char* name, Element** out) {
  if (!name || !out) return 0;
  if (std::strcmp(GetName(), name) == 0) {
    *out = AddRefed(this);
    return 1;
  }
  // A menu child searches its items and their sub-menus (closed ones too) instead of its template.
  for (Element* child : children_) {
    if (g_menuNameSearch) {
      const int32_t found = g_menuNameSearch(child, name, out);
      if (found > 0) return 1;
      if (found == 0) continue;
    }
    if (child->FindName(name, out)) return 1;
  }
  return 0;
}

Element* Element::GetRoot(Element* element) {
  if (!element) return nullptr;
  Element* e = element;
  while (Element* p = e->GetParentElement()) e = p;
  return e;
}

int32_t Element::IsAncestorOf(const Element* ancestor, const Element* element) {
  if (!element || !ancestor) return 0;
  for (DependencyObject* p = element->GetParent(); p; p = p->GetParent())
    if (p == ancestor) return 1;
  return 0;
}

Element* Element::FindCommonAncestor(Element* a, Element* b) {
  if (!a || !b) return nullptr;
  auto chain = [](Element* e) {
    std::vector<Element*> c;
    for (Element* p = e; p; p = p->GetParentElement()) c.push_back(p);
    std::reverse(c.begin(), c.end());
    return c;
  };
  const auto ca = chain(a), cb = chain(b);
  Element* result = nullptr;
  for (size_t i = 0; i < std::min(ca.size(), cb.size()) && ca[i] == cb[i]; ++i) result = ca[i];
  return AddRefed(result);
}

Element* Element::GetBackObject() const {
  return AddRefed(backObject_);
}

void Element::SetBackObject(Element* back) {
  if (back == backObject_) return;
  Ref<Element> self(this);
  if (Element* old = backObject_) {
    backObject_ = nullptr;
    Ref<Element> hold(old);
    old->SetParent(nullptr);
    old->SetWindow(nullptr);
    if (!back) ClearValue(kPropBackObject);
    old->AddRef();
    Object::Dispose(old);
  }
  if (back) SetValue(kPropBackObject, kKindObject, back);
  backObject_ = back;
  if (back) {
    back->SetParent(this);
    back->SetWindow(window_);
    back->OnAttached();
  }
  InvalidateLayout(kLayoutChildren, true);
  InvalidateVisual(true);
}

void Element::SetShown(int32_t on) {
  const bool flag = on != 0;
  if (flag == shown_) return;
  shown_ = flag;
  if (!flag) {
    if (Application* app = GetApplication()) {
      Element* over = app->GetMouseOverElement();
      if (over && (over == this || IsAncestorOf(this, over))) app->SetMouseOverElement(nullptr);
    }
  }
  if (window_) {
    RepaintLastDrawnArea();
    if (backObject_) backObject_->RepaintLastDrawnArea();
    std::vector<Element*> stack(children_.begin(), children_.end());
    while (!stack.empty()) {
      Element* e = stack.back();
      stack.pop_back();
      e->RepaintLastDrawnArea();
      stack.insert(stack.end(), e->children_.begin(), e->children_.end());
    }
  }
}

void Element::OnAttached() {
  UpdateInheritedFlag(kPropIsVisible);
  UpdateInheritedFlag(kPropIsEnable);
  UpdateInheritedFlag(kPropIsPosInteger);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OnAttached();
  if (backObject_) backObject_->OnAttached();
}

void Element::SetWindow(Window* window) {
  if (window == window_) return;
  Ref<Element> self(this);
  if (window_) {
    RepaintLastDrawnArea();
    Window* old = window_;
    window_ = nullptr;
    old->Release();
  }
  window_ = window;
  if (window) {
    window->AddRef();
    InvalidateVisual(true);
  }
  OnAttachedToWindow();
  if (backObject_) backObject_->SetWindow(window);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->SetWindow(window);
}

void Element::OnAttachedToWindow() {
  if (!window_) return;
  NotifyResourcesChanged();
  InvalidateRenderTransform();
  RequeueDeferredWork();
  Application* app = GetApplication();
  if (app && app->GetFocusedElement() == this && window_->GetHwnd())
    plat::GetWindowSystem().SetFocus(window_->GetHwnd());
}

}  // namespace PubQuillon
