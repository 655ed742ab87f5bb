#pragma once
// Copies of styles for the panels: a photo-owned copy of a style (everything) and a fresh style that
// carries a block only.

#include "app/edit/StyleResource.h"

namespace MyApp {

// `target` takes the preview (when the source has one), the block, the name, the file path, the
// string id and the style type of `source`; copying a style onto itself does nothing.
void CopyStyleFrom(CStyleResource* target, const CStyleResource* source);
// A new style holding a copy of `block`, or the default block for null (count 0: the caller's smart
// pointer takes the first reference).
CStyleResource* NewStyleFromBlock(const tagStyleParam* block);

}  // namespace MyApp

namespace MyApp {
class CMediaInfo;
// The photo's style (a reference held by the pointer), or null.
CAppAutoPtr<CStyleResource> PhotoStyleOf(CMediaInfo* photo);
}  // namespace MyApp
