// The creators of the sub-panels of this folder's own files.

#include "app/panels/CustomPanel.h"
#include "app/panels/SkinToneSubPanel.h"
#include "app/panels/SliderSubPanels.h"

namespace MyApp {

namespace {

// The switch below turns a sub-panel id into a pointer to an instance of this template, so the
// skin, face, eye and lip panels are all made through one signature. Choosing a creator has no
// side effects; the panel is allocated when the creator runs, and it comes back as a raw pointer
// to its base class.
template <class T>
CDIYSubPanelBase* MakePanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                            CCustomPanel* owner) {
  return new T(framework, manager, content, owner);
}

}  // namespace

SubPanelCreator CoreSubPanelCreator(int32_t id) {
  switch (id) {
    case kSubSoftSkin:
      return &MakePanel<CSkinSoftSkinSubPanel>;
    case kSubRemoveShine:
      return &MakePanel<CSkinRemoveShineSubPanel>;
    case kSubSlimFace:
      return &MakePanel<CFaceSlimFaceSubPanel>;
    case kSubBrightenEye:
      return &MakePanel<CEyeBrightenEyeSubPanel>;
    case kSubEnlargeEye:
      return &MakePanel<CEyeEnlargeEyeSubPanel>;
    case kSubRemoveCircle:
      return &MakePanel<CSkinRemoveCircleSubPanel>;
    case kSubEnhanceNose:
      return &MakePanel<CFaceEnhanceNoseSubPanel>;
    case kSubDeepenSmile:
      return &MakePanel<CLipDeepenSmileSubPanel>;
    case kSubWhitenTeeth:
      return &MakePanel<CLipWhitenTeethSubPanel>;
    case kSubBrightSkin:
      return &MakePanel<CSkinBrightSubPanel>;
    case kSubSkinTone:
      return &MakePanel<CSkinToneSubPanel>;
    case kSubLiftCheek:
      return &MakePanel<CFaceLifeCheekSubPanel>;
    default:
      // Null means that the id has no creator in this switch, not that making a panel failed.
      return nullptr;
  }
}

}  // namespace MyApp
