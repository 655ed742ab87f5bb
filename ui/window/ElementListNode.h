#pragma once
// A node of the singly linked lists in which list panels keep the element of each visible item with
// its index. The caller allocates and owns the node; the node holds one reference on its element.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

// The animated extra height of a list line, in line heights (only the line's first node carries it).
struct ItemTransformState {
  double extra = 0;
  int64_t lastCounter = 0;
  int32_t animating = 0;
  int32_t growing = 1;
  int32_t atMaximum = 0;
  void Reset() {
    extra = 0;
    animating = 0;
    growing = 1;
    atMaximum = 0;
  }
};

struct ElementListNode {
  Element* element = nullptr;  // one reference, or null
  int32_t index = 0;
  ElementListNode* next = nullptr;
  ItemTransformState transform;

  // Disposes the element (cleared even when others still hold it) and empties the field, so a second
  // call releases nothing.
  void ReleaseElement() {
    if (Element* e = element) {
      element = nullptr;
      Object::Dispose(e);
    }
  }
};

inline ElementListNode* InitElementListNode(ElementListNode* node, Element* element, int32_t index,
                                            ElementListNode* next) {
  if (!node) return nullptr;
  if (element) element->AddRef();
  node->element = element;
  node->index = index;
  node->next = next;
  node->transform.Reset();
  return node;
}

}  // namespace PubQuillon
