#pragma once
// The manual spot tool of the custom panel as the edit screen reaches it without depending on the
// panels: the main frame's keys and menu ask it for its state, size steps, undo and redo; the
// viewer's spot click adds its entry to the tool's own spot history and lets the tool update its
// buttons and the blemish switches. The side panel hands it out (IMainFrameSidePanel::GetSpotTool).

namespace MyApp {

class CEditOPHistoryMgr;

class ISpotTool {
 public:
  // Open: the viewer is in spot mode.
  virtual bool IsSpotToolOpen() const = 0;
  // The pointer is over the tool's area or over its opener (the wheel then does not zoom).
  virtual bool IsToolShown() const = 0;
  // One size step up (bigger) or down; the sizes do not wrap.
  virtual void ChangeSpotSize(bool bigger) = 0;
  virtual bool CanUndo() const = 0;
  virtual bool CanRedo() const = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  // Closes the tool (its changes become one undo step of the custom panel).
  virtual void CloseTool() = 0;
  // The history of spot lists the viewer adds one entry to per spot; null when there is none.
  virtual CEditOPHistoryMgr* GetSpotHistory() const = 0;
  // A spot was added: the history buttons and the blemish switches follow.
  virtual void OnSpotAdded() = 0;

 protected:
  virtual ~ISpotTool() = default;
};

}  // namespace MyApp
