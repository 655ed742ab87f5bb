#include "ui/markup/TimelineMarkup.h"

#include <iterator>
#include <string>

#include "foundation/XmlNode.h"
#include "ui/core/TriggerActions.h"
#include "ui/markup/FromToByAnimation.h"
#include "ui/markup/KeyFrameAnimations.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/Timeline.h"

namespace PubQuillon {
namespace {

template <class T>
Timeline* MakeTimeline() {
  return new T;
}

void BuildGroupChildren(MarkupLoader* loader, Timeline* timeline) {
  if (auto* group = dynamic_cast<TimelineGroup*>(timeline)) BuildTimelineChildren(loader, group);
}

const TimelineNodeRow kTimelineNodes[] = {
    {L"DoubleAnimation", &MakeTimeline<DoubleAnimation>, nullptr},
    {L"ColorAnimation", &MakeTimeline<ColorAnimation>, nullptr},
    {L"LongAnimation", &MakeTimeline<LongAnimation>, nullptr},
    {L"DPointAnimation", &MakeTimeline<DPointAnimation>, nullptr},
    {L"DRectAnimation", &MakeTimeline<DRectAnimation>, nullptr},
    {L"ParallelTimeline", &MakeTimeline<ParallelTimeline>, &BuildGroupChildren},
};

const TimelineNodeRow* FindNode(const std::wstring& name) {
  for (const TimelineNodeRow& row : kTimelineNodes)
    if (name == row.name) return &row;
  size_t count = 0;
  const TimelineNodeRow* keyFrameNodes = GetKeyFrameAnimationNodes(&count);
  for (size_t i = 0; i < count; ++i)
    if (name == keyFrameNodes[i].name) return &keyFrameNodes[i];
  return nullptr;
}

const StoryboardBuilders kBuilders{&BuildStoryboardNode, &BuildStoryboardTemplateNode};

}  // namespace

const TimelineNodeRow* GetTimelineNodeRows(size_t* count) {
  if (count) *count = std::size(kTimelineNodes);
  return kTimelineNodes;
}

void BuildTimelineChildren(MarkupLoader* loader, TimelineGroup* group) {
  if (!loader || !group) return;
  const MyApp::CMBXmlNode node = loader->GetCurrentNode();
  for (MyApp::CMBXmlNode c = node.GetFirstChild(); c.IsValid(); c = c.GetNextSibling()) {
    if (c.GetNodeType() != MyApp::kXmlElement) continue;
    const TimelineNodeRow* row = FindNode(c.GetName());
    if (!row) continue;
    Ref<Timeline> timeline = Adopt(row->make());
    if (!timeline) continue;
    MarkupNodeScope scope(loader, c);
    timeline->LoadFromMarkup(loader);
    if (row->buildChildren) row->buildChildren(loader, timeline.Get());
    group->AddChild(timeline.Get());
  }
}

DependencyObject* BuildStoryboardNode(MarkupLoader* loader) {
  auto storyboard = Make<Storyboard>();
  storyboard->LoadFromMarkup(loader);
  BuildTimelineChildren(loader, storyboard.Get());
  return storyboard.Detach();
}

DependencyObject* BuildStoryboardTemplateNode(MarkupLoader* loader) {
  auto tmpl = Make<StoryboardTemplate>();
  tmpl->LoadFromMarkup(loader);
  Ref<DependencyObject> built = Adopt(BuildStoryboardNode(loader));
  tmpl->SetStoryboard(dynamic_cast<Storyboard*>(built.Get()));
  return tmpl.Detach();
}

void RegisterStoryboardBuilders() {
  SetStoryboardBuilders(&kBuilders);
}

}  // namespace PubQuillon
