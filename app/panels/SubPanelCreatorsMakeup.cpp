// The creators of the makeup and blemish sub-panels; each makeup sub-panel file adds its case here.

#include "app/panels/CustomPanel.h"

namespace MyApp {

SubPanelCreator MakeupSubPanelCreator(int32_t id) {
  switch (id) {
    default:
      return nullptr;
  }
}

}  // namespace MyApp
