// The text input panel's provider slot.

#include "platform/TextInputPanel.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<TextInputPanelProvider> g_provider{nullptr};

}  // namespace

std::unique_ptr<TextInputPanel> CreateTextInputPanel() {
  const TextInputPanelProvider provider = g_provider.load();
  return provider ? provider() : nullptr;
}

TextInputPanelProvider SetTextInputPanelProvider(TextInputPanelProvider provider) {
  return g_provider.exchange(provider);
}

}  // namespace plat
