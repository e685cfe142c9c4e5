#pragma once
class RefreshableWindow {
public:
    virtual ~RefreshableWindow() = default;
    virtual void update_view() = 0;
};
