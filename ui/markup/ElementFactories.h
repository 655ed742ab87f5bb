#pragma once
// The element classes that markup can name: one constant table of type names and factories, sorted
// in byte order (checked when compiling) and searched by binary search, and the framework's bootstrap
// that registers every class's property table in a fixed order.

#include <cstddef>
#include <cstdint>

#include "ui/core/PropertyRegistry.h"

namespace PubQuillon {

class DependencyObject;
class Element;

struct ElementFactoryRow {
  const char* name;
  Element* (*factory)();
};

// The rows in stored order.
const ElementFactoryRow* GetElementFactoryTable(size_t* count);
int32_t CompareElementFactoryName(const char* key, const ElementFactoryRow& row);
// A new element of the named class with one reference, or null (exact, case-sensitive name).
Element* CreateElementByTypeName(const char* name);

// One class of the bootstrap: its name, type id and property table, and a factory that makes an
// instance (null for classes that cannot be made on their own).
struct FrameworkClass {
  const char* name;
  uint32_t typeId;
  const PropertyTableRow* (*rows)(size_t* count);
  DependencyObject* (*make)();
};
const FrameworkClass* GetFrameworkClasses(size_t* count);

// Builds the property registry with every class's table in bootstrap order and registers the
// element factories with the object model, so that resources and templates create them too.
// Runs before the application is constructed (CreateMarkupApplication does both); a second call is a
// no-op until the framework is shut down.
void InitMarkupFramework();

}  // namespace PubQuillon
