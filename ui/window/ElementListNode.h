#pragma once
// A node of the singly linked lists in which list panels keep the element of each visible item with
// its index. The caller allocates and owns the node; the node holds one reference on its element.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

struct ElementListNode {
  Element* element = nullptr;  // one reference, or null
  int32_t index = 0;
  ElementListNode* next = nullptr;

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
  return node;
}

}  // namespace PubQuillon
