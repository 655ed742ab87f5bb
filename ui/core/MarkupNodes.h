#pragma once
// Builds the object model's markup nodes: styles with their setters, triggers and based-on references,
// trigger actions, control and data templates, and resource dictionaries. The element-tree loader calls
// these for the nodes it meets; element nodes inside them are created through the element factories
// (CreateElementByName) and loaded with their own LoadFromMarkup, which reads their children.

#include "foundation/XmlNode.h"

namespace PubQuillon {

class ControlTemplate;
class DataTemplate;
class DependencyObject;
class MarkupLoader;
class Resources;
class Style;
class Triggers;

// Each returns a new object (one reference) or null when the node builds nothing.
Style* LoadStyleNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node);
// "Trigger", "MultiTrigger" and "EventTrigger" children ("DataTrigger" builds nothing); with
// eventTriggersOnly, only "EventTrigger" children (an element's own triggers node). No trigger: null.
Triggers* LoadTriggersNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node, bool eventTriggersOnly);
ControlTemplate* LoadControlTemplateNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node);
DataTemplate* LoadDataTemplateNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node);
// An element node: created by its type name and loaded; null when no factory has the name.
DependencyObject* LoadElementNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node);
// Fills the dictionary from a resources node; the dictionary is on the loader's stack meanwhile.
void LoadResourcesNode(MarkupLoader* loader, const MyApp::CMBXmlNode& node, Resources* dictionary);

}  // namespace PubQuillon
