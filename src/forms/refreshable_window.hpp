#pragma once
// What the main window needs of a non-modal tool window it keeps open: a refresh of the moving
// objects on every running tick. The window itself is a QDialog whose `finished` signal removes it
// from the main window's list.

class RefreshableWindow {
public:
    virtual ~RefreshableWindow() = default;
    /// Redraws whatever depends on the model's current positions.
    virtual void update_view() = 0;
};
