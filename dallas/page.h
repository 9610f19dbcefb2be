#pragma once
// The Dallas key reader page (template 106, tab "Dallas"): reads the
// reader's version, settings and user-defined codes when its window is
// created, writes them back with SET, and shows the raw bytes of key reads
// in the test read. The reading and SET sequences are dallas/sequences.h,
// the test read dallas/testread.h; the page binds its controls to them as
// their view and shows what they give back.
#include <string>

#include "dallas/sequences.h"
#include "dallas/testread.h"
#include "dallas/testtext.h"
#include "resources/resource.h"
#include "serial/Ports.h"
#include "ui/dialog.h"

class CDallasDlg : public duvid::ui::CPropertyPage, private duvid::dallas::IDallasView {
public:
    enum { IDD = duvid::res::IDD_DALLAS };

    // The test read's timer and its period.
    static constexpr unsigned kTestReadTimer = 1;
    static constexpr unsigned kTestReadPeriodMs = duvid::dallas::kTestReadPeriodMs;
    // The test text keeps the pairs of at most this many of the most recent
    // bytes.
    static constexpr size_t kTestTextMaxBytes = duvid::dallas::kTestTextMaxBytes;
    // Longest text the three code fields take.
    static constexpr int kCodeTextMaxChars = 100;

    // Builds the page object only: no window and no device until the sheet
    // creates the page.
    CDallasDlg();
    ~CDallasDlg() override;

    // Enables the configuration controls from the members (not the
    // controls): everything off while Dallas reading is off.
    void UpdateDallasControls();
    // No usable reader: the version label says so and every control that
    // could be used is disabled, for good.
    void ShowUnknownVersion() override;

    // The page's values, exchanged with the controls by DoDataExchange.
    duvid::ui::BOOL m_enableDallas;
    int m_prefixMode;   // 0 the reader's default, 1 user-defined
    int m_suffixMode;
    duvid::ui::BOOL m_removalEnable;
    int m_removalMode;
    std::string m_prefixText;
    std::string m_suffixText;
    std::string m_removalText;
    duvid::ui::BOOL m_addChecksum;
    CPorts m_port;
    duvid::ui::CProgressCtrl m_progress;
    duvid::ui::CButton m_readButton;
    bool m_testReading;
    std::string m_testText;
    duvid::dallas::DallasTestRead m_testRead;
    duvid::ui::BOOL m_asciiSupported;
    duvid::ui::BOOL m_asciiMode;

protected:
    const duvid::ui::MessageMap& GetMessageMap() const override;
    void DoDataExchange(duvid::ui::CDataExchange* pDX) override;
    duvid::ui::BOOL OnInitDialog() override;
    duvid::ui::BOOL OnKillActive() override;
    void OnTimer(unsigned nIDEvent) override;

    void OnSet();
    void OnEnableDallas();
    void OnPrefixDefault();
    void OnPrefixUser();
    void OnSuffixDefault();
    void OnSuffixUser();
    void OnRemovalEnable();
    void OnRemovalDefault();
    void OnRemovalUser();
    void OnReadToggle();
    void OnTestTextChange();

private:
    // The members as the sequences' record, and back.
    duvid::dallas::Settings Values() const;
    void SetValues(const duvid::dallas::Settings& values);

    // What the sequences show.
    void Message(const std::string& text) override;
    void SetVersionLabel(const std::string& text) override;
    void RequestCancel() override;
    void ShowValues(const duvid::dallas::Settings& values) override;
    void EnableControls(const duvid::dallas::Settings& values) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;

    void StartTestRead();
    void StopTestRead();
};
