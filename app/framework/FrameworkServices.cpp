/*
 * Keeps one factory per service slot in a process-wide table. A later registration replaces the
 * earlier one, and a lookup hands out a copy, so the caller runs the factory after the lock has
 * been released.
 */
#include "app/framework/FrameworkServices.h"

#include <array>
#include <mutex>

namespace MyApp {
namespace {
std::mutex g_factoryMutex;
std::array<ServiceFactory, static_cast<size_t>(ServiceSlot::kCount)> g_factories;
}  // namespace

const char* ServiceName(ServiceSlot slot) {
  switch (slot) {
    case ServiceSlot::SampleSet:
      return "sample set";
    case ServiceSlot::PhotoSet:
      return "photo set";
    case ServiceSlot::FaceDetector:
      return "face detector";
    case ServiceSlot::EditProcessor:
      return "edit processor";
    case ServiceSlot::EditResLoader:
      return "edit resources";
    case ServiceSlot::MainWndMgr:
      return "main window";
    case ServiceSlot::ExportNoUI:
      return "export without a window";
    case ServiceSlot::kCount:
      break;
  }
  return "?";
}

void RegisterServiceFactory(ServiceSlot slot, ServiceFactory factory) {
  // kCount or anything above it would index past the table, so registering such a slot does
  // nothing and looking it up gives an empty factory.
  if (slot >= ServiceSlot::kCount) return;
  std::lock_guard<std::mutex> g(g_factoryMutex);
  g_factories[static_cast<size_t>(slot)] = std::move(factory);
}

ServiceFactory GetServiceFactory(ServiceSlot slot) {
  if (slot >= ServiceSlot::kCount) return {};
  std::lock_guard<std::mutex> g(g_factoryMutex);
  return g_factories[static_cast<size_t>(slot)];
}

}  // namespace MyApp
