#pragma once
// Builds storyboards and their timeline trees from markup. A storyboard node's children are the
// animations and nested parallel timelines named in one table; each reads its own attributes, gets its
// own children built and is added to its group in document order. A keyed storyboard in a resources
// block becomes a storyboard template holding the storyboard built from the same node.

#include <cstddef>

#include "ui/core/MarkupLoader.h"

namespace PubQuillon {

class DependencyObject;
class Timeline;
class TimelineGroup;

// One timeline node of markup: the object it makes (one reference) and how the object's own children
// are built (null: it has none).
struct TimelineNodeRow {
  const wchar_t* name;
  Timeline* (*make)();
  void (*buildChildren)(MarkupLoader* loader, Timeline* timeline);
};
const TimelineNodeRow* GetTimelineNodeRows(size_t* count);

// The children of the loader's current node into the group; unknown names are skipped.
void BuildTimelineChildren(MarkupLoader* loader, TimelineGroup* group);
// The current node is a "Storyboard" node. A new Storyboard with its attributes and timelines, and a
// new StoryboardTemplate ("Key") holding one; one reference for the caller.
DependencyObject* BuildStoryboardNode(MarkupLoader* loader);
DependencyObject* BuildStoryboardTemplateNode(MarkupLoader* loader);
// Hands the two builders to the object model's trigger-action and resources loaders.
void RegisterStoryboardBuilders();

}  // namespace PubQuillon
