/*
 * Supplies the dialogs, the page class and the fixture that the window layer's tests share. The
 * template functions describe the windows as plain data, and the fixture registers them together
 * with a headless backend and a program name for the length of one test. A test body then creates
 * pages or dialogs by template id and drives them through the backend. The page class counts the
 * calls it gets and passes events on to callbacks that may be left empty. The ids tie templates,
 * data exchange and message map together, so a changed id affects them all.
 */
#pragma once
// Small dialog templates and pages for the window layer's tests, and a
// fixture that installs the headless backend.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/app.h"
#include "ui/backend.h"
#include "ui/headless/headless.h"

namespace duvid::ui::test {

using headless::ControlState;
using headless::HeadlessBackend;
using headless::Window;
using headless::WindowKind;

// A page with every kind of control the exchange knows. Radio group 1002
// holds 1002, 1003 and 1005 (the edit between them is no radio); group
// 1006 starts a new group.
enum : int {
    kTestPageId = 9001,
    kOtherPageId = 9002,
    kSplashId = 9100,
    kEnable = 1001,
    kRadioA = 1002,
    kRadioB = 1003,
    kBetweenEdit = 1004,
    kRadioC = 1005,
    kRadioX = 1006,
    kRadioY = 1007,
    kShortText = 1010,
    kLongText = 1011,
    kLater = 1012,
    kGo = 1020,
    kProgress = 1021,
    kLabel = 1022,
    kMultiLine = 1023,
    // The picture shown on the splash, not a control id; the control that shows it has kNoId.
    kLogo = 132,
};

inline DialogTemplate TestPageTemplate()
{
    // The order of the controls matters, because a radio group runs from one kStyleGroup control
    // to the next. The group flag on kShortText is what closes the X and Y group. The title "Test"
    // becomes the tab's text in a sheet.
    return DialogTemplate{
        kTestPageId, 200, 120, "Arial", 9, "Test", kDialogChild,
        {
            {kEnable, ControlKind::CheckBox, "Enable", 5, 5, 60, 10, kStyleGroup | kStyleTabStop},
            {kRadioA, ControlKind::RadioButton, "A", 5, 20, 30, 10, kStyleGroup | kStyleTabStop},
            {kRadioB, ControlKind::RadioButton, "B", 5, 32, 30, 10, 0},
            {kBetweenEdit, ControlKind::Edit, "", 40, 32, 50, 12, kStyleTabStop},
            {kRadioC, ControlKind::RadioButton, "C", 5, 44, 30, 10, 0},
            {kRadioX, ControlKind::RadioButton, "X", 100, 20, 30, 10, kStyleGroup | kStyleTabStop},
            {kRadioY, ControlKind::RadioButton, "Y", 100, 32, 30, 10, 0},
            {kShortText, ControlKind::Edit, "", 5, 60, 60, 12, kStyleGroup | kStyleTabStop},
            {kLongText, ControlKind::Edit, "", 70, 60, 60, 12, kStyleTabStop},
            {kLater, ControlKind::CheckBox, "Later", 5, 75, 60, 10, kStyleTabStop},
            {kGo, ControlKind::PushButton, "Go", 140, 5, 50, 14, kStyleTabStop},
            {kProgress, ControlKind::ProgressBar, "", 5, 90, 150, 8, 0},
            {kNoId, ControlKind::Label, "A label", 5, 100, 60, 8, 0},
            {kLabel, ControlKind::Label, "Static", 70, 100, 60, 8, 0},
            {kMultiLine, ControlKind::Edit, "", 140, 60, 50, 30, kStyleTabStop, edit_style::kMultiLine},
        }};
}

inline DialogTemplate OtherPageTemplate()
{
    // Uses kEnable again: a control id needs to be unique only within its own template.
    return DialogTemplate{kOtherPageId, 200, 120, "Arial", 8, "Other", kDialogChild,
                          {{kEnable, ControlKind::CheckBox, "Other enable", 5, 5, 60, 10, kStyleGroup}}};
}

inline DialogTemplate SplashTemplate()
{
    // The caption is empty, so a dialog that wants a title sets it itself. The painting test's
    // pixel figures are derived from the size 172 x 60 and change with it.
    return DialogTemplate{kSplashId, 172, 60, "MS Shell Dlg", 8, "", kDialogPopup | kDialogCentered | kDialogSysMenu,
                          {{kNoId, ControlKind::Picture, "", 1, 0, 171, 60, 0, 0, kLogo}}};
}

// A page whose data exchange covers every kind, with counters and switches
// for the hooks.
class TestPage : public CPropertyPage {
public:
    explicit TestPage(int templateId = kTestPageId) : CPropertyPage(templateId) {}

    BOOL m_enable = TRUE;
    // Index within the radio group, counted from 0 and skipping the edit: 0 is A, 1 is B, 2 is C,
    // so B starts out checked.
    int m_first = 1;
    int m_second = 0;
    std::string m_short = "abc";
    std::string m_long = "long";
    BOOL m_later = FALSE;
    CProgressCtrl m_progress;

    int initCount = 0;
    int killActiveCount = 0;
    int setActiveCount = 0;
    int okCount = 0;
    int cancelCount = 0;
    // FALSE makes OnKillActive refuse, which keeps the sheet open on OK and stops a page change.
    BOOL killActiveResult = TRUE;
    std::function<void(TestPage&)> onInit;
    std::function<void(TestPage&, int)> onClick;
    std::function<void(TestPage&)> onEditChange;
    std::function<void(TestPage&, unsigned)> onTimer;

    BOOL OnInitDialog() override
    {
        ++initCount;
        // The base class runs before the hook, so onInit works on a page whose own initialisation
        // is done and may change its controls.
        CPropertyPage::OnInitDialog();
        if (onInit)
            onInit(*this);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Check(pDX, kEnable, m_enable);
        // A group is named by its first button; passing kRadioB here would not address the group.
        DDX_Radio(pDX, kRadioA, m_first);
        DDX_Radio(pDX, kRadioX, m_second);
        DDX_Text(pDX, kShortText, m_short);
        // Follows directly after the exchange of the same field, since a validation belongs to the
        // control exchanged just before it. The starting value "abc" is within the limit of 5.
        DDV_MaxChars(pDX, m_short, 5);
        DDX_Text(pDX, kLongText, m_long);
        DDX_Check(pDX, kLater, m_later);
        DDX_Control(pDX, kProgress, m_progress);
    }
    BOOL OnKillActive() override
    {
        // Counted before the switch is tested, so refused attempts are included.
        ++killActiveCount;
        if (!killActiveResult)
            return FALSE;
        return CPropertyPage::OnKillActive();
    }
    BOOL OnSetActive() override
    {
        ++setActiveCount;
        return CPropertyPage::OnSetActive();
    }
    // Only counts, as does OnCancel; the sheet's result doesn't come from the page.
    void OnOK() override { ++okCount; }
    void OnCancel() override { ++cancelCount; }
    void OnTimer(unsigned id) override
    {
        if (onTimer)
            onTimer(*this, id);
    }
    const MessageMap& GetMessageMap() const override
    {
        // Built once and shared by all pages of this class. Only the listed controls report: a
        // click on kLater or kRadioC changes the control but never reaches onClick.
        static const MessageMap map = MakeMessageMap<TestPage>({
            {Event::Clicked, kEnable, &TestPage::OnEnable},
            {Event::Clicked, kRadioA, &TestPage::OnRadioA},
            {Event::Clicked, kRadioB, &TestPage::OnRadioB},
            {Event::Clicked, kGo, &TestPage::OnGo},
            {Event::EditChange, kLongText, &TestPage::OnLongChange},
        });
        return map;
    }

    void OnEnable() { Clicked(kEnable); }
    void OnRadioA() { Clicked(kRadioA); }
    void OnRadioB() { Clicked(kRadioB); }
    void OnGo() { Clicked(kGo); }
    void OnLongChange()
    {
        if (onEditChange)
            onEditChange(*this);
    }

private:
    void Clicked(int id)
    {
        if (onClick)
            onClick(*this, id);
    }
};

class UiTest : public ::testing::Test {
protected:
    // The name given here is the caption that the tests expect on message boxes.
    duvid::ScopedInstall<&SetProgramName> programName{"DuvidSetup"};
    HeadlessBackend ui;
    // Declared after ui, so it is destroyed first: the backend is uninstalled before the object it
    // points to goes away.
    ScopedBackend installed{&ui};
    ScopedDialogTemplate page{TestPageTemplate()};
    ScopedDialogTemplate other{OtherPageTemplate()};
    ScopedDialogTemplate splash{SplashTemplate()};

    // Every script error so far, one per line (for assertion messages).
    std::string Errors() const
    {
        // Stays empty when the script made no error, so a test can compare the result with "".
        std::string all;
        for (const auto& e : ui.Errors())
            all += e + "\n";
        return all;
    }
};

} // namespace duvid::ui::test
