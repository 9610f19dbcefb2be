#pragma once
// What the headless backend's files share: the peer of a window and small
// helpers of the log. Not for tests; they see ui/headless/headless.h.
#include <string>

#include "ui/headless/headless.h"

namespace duvid::ui::headless {

// A text in double quotes, with line breaks, quotes and backslashes escaped,
// as the log shows texts.
std::string Quoted(const std::string& text);

inline bool IsButtonKind(ControlKind k)
{
    return k == ControlKind::PushButton || k == ControlKind::CheckBox || k == ControlKind::RadioButton;
}

inline bool TakesFocus(ControlKind k)
{
    return IsButtonKind(k) || k == ControlKind::Edit;
}

// The peer of one headless window: its controls are the Window's records.
// An id the template lacks counts as a script error.
class HeadlessPeer final : public IWindowPeer {
public:
    HeadlessPeer(HeadlessBackend& backend, Window& w) : m_backend(backend), m_w(w) {}

    Window& W() { return m_w; }
    bool painting = false;

    bool HasControl(int id) const override { return m_w.Find(id) != nullptr; }
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) const override;
    void ShowControl(int id, bool show) override;
    bool IsControlVisible(int id) const override;
    void SetControlText(int id, const std::string& text) override;
    std::string GetControlText(int id) const override;
    void SetControlCheck(int id, int state) override;
    int GetControlCheck(int id) const override;
    void FocusControl(int id, bool selectText = false) override;
    void SetControlTextLimit(int id, int maxChars) override;
    void SetProgressRange(int id, int lower, int upper) override;
    void GetProgressRange(int id, int& lower, int& upper) const override;
    void SetProgressPos(int id, int pos) override;
    int GetProgressPos(int id) const override;

    void SetTitle(const std::string& text) override { m_w.title = text; }
    std::string GetTitle() const override { return m_w.title; }
    void SetIcon(HICON icon, bool big) override { (big ? m_w.bigIcon : m_w.smallIcon) = icon; }
    bool IsIconic() const override { return m_w.iconic; }
    void GetClientSize(int& width, int& height) const override;
    void DrawIcon(int x, int y, HICON icon) override;

    void SetTimer(unsigned id, unsigned elapseMs) override;
    void KillTimer(unsigned id) override;

    void EndModalRequested() override;
    void DialogDestroyed() override;

private:
    ControlState* Get(int id) const;

    HeadlessBackend& m_backend;
    Window& m_w;
};

} // namespace duvid::ui::headless
