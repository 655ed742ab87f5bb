/*
 * Copies, creates and fetches style resources for the panels.
 */
#include "app/panels/StyleCopy.h"

namespace MyApp {

void CopyStyleFrom(CStyleResource* target, const CStyleResource* source) {
  if (!target || !source || target == source) return;
  // A source without a preview leaves the target's old one in place; the other fields are
  // overwritten regardless.
  if (source->GetPreview()) target->SetPreview(source->GetPreview());
  target->SetStyleParam(*source->GetStyleParam());
  target->SetName(source->GetName().c_str());
  target->SetPath(source->GetPath());
  target->SetResId(source->GetResId());
  target->SetStyleType(source->GetStyleType());
}

CStyleResource* NewStyleFromBlock(const tagStyleParam* block) {
  return block ? new CStyleResource(*block) : new CStyleResource();
}

}  // namespace MyApp

#include "app/library/MediaInfo.h"

namespace MyApp {

CAppAutoPtr<CStyleResource> PhotoStyleOf(CMediaInfo* photo) {
  CAppAutoPtr<CStyleResource> style;
  CStyleResource* raw = nullptr;
  // Attach takes over the reference that GetStyleResource handed out; assigning the raw pointer
  // would add a second one and leak the style.
  if (photo && photo->GetStyleResource(&raw)) style.Attach(raw);
  return style;
}

}  // namespace MyApp
