#include "ui/window/Modal.h"

#include "ui/core/EventArgs.h"
#include "ui/window/Application.h"

namespace PubQuillon {

Modal::Modal() = default;

Modal::~Modal() {
  ReleaseRef(child_);
}

void Modal::Clear() {
  Ref<Modal> self(this);
  if (Modal* parent = parent_) {
    parent_ = nullptr;
    if (parent->child_ == this) {
      parent->child_ = nullptr;
      Release();  // the parent's reference
    }
  }
  if (Modal* child = child_) {
    child_ = nullptr;
    child->parent_ = nullptr;
    Object::Dispose(child);
  }
  RemoveAllMessageFilters();
  EventManager::Clear();
}

void Modal::SetChildModal(Modal* child) {
  if (child_ || !child) return;
  child_ = AddRefed(child);
}

Modal* Modal::GetInnermostModal() {
  if (!IsAlive()) return nullptr;
  if (child_)
    if (Modal* inner = child_->GetInnermostModal()) return inner;
  return this;
}

void Modal::EndModal(int32_t result) {
  if (child_) child_->EndModal(1);
  running_ = 0;
  result_ = result;
}

void Modal::OnEnded() {
  if (endedRaised_) return;
  endedRaised_ = 1;
  auto args = Make<EventArgs>(kEventModalEnded, this);
  RaiseEvent(args.Get());
}

int32_t Modal::PreTranslateMessage(const void* message) {
  Application* app = GetApplication();
  auto args = Make<PreSysEventsArgs>(app, message);
  filters_.Walk(nullptr, args.Get(), [&] { return args->GetHandled() != 0; });
  return args->GetResult();
}

int32_t Modal::Run() {
  Ref<Modal> self(this);
  Application* app = GetApplication();
  MessageWindowHost* host = app ? app->GetMessageWindowHost() : nullptr;
  LoopMessage msg;
  while (running_ && host && host->GetMessage(&msg)) {
    if (!PreTranslateMessage(&msg)) host->DispatchMessage(msg);
  }
  running_ = 0;
  OnEnded();
  return result_;
}

int32_t Modal::RunOnce() {
  if (!running_) return 0;
  Ref<Modal> self(this);
  Application* app = GetApplication();
  MessageWindowHost* host = app ? app->GetMessageWindowHost() : nullptr;
  LoopMessage msg;
  if (host && host->PeekMessage(&msg)) {
    if (msg.message == kMessageQuit)
      running_ = 0;
    else if (!PreTranslateMessage(&msg))
      host->DispatchMessage(msg);
  }
  if (!running_) OnEnded();
  return running_;
}

}  // namespace PubQuillon
