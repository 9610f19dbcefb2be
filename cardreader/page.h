#pragma once
// The magnetic stripe card reader page (template 102, tab "MCR/MSR"): looks
// for the reader on USB when its window is created, else reaches it through
// the controller on the serial port, reads its settings into the controls,
// and writes them back with SET (or the factory settings with SET DEFAULT).
// The sequences are cardreader/sequences.h; the page binds its controls to
// them as their view. The test window only receives what the reader types
// on a swipe; the page never writes card data into it.
#include <memory>
#include <string>

#include "cardreader/sequences.h"
#include "hid/device_lock.h"
#include "hid/platform.h"
#include "resources/resource.h"
#include "serial/Ports.h"
#include "ui/dialog.h"

class CVendrelDlg : public duvid::ui::CPropertyPage, private duvid::cardreader::ICardReaderView {
public:
    enum { IDD = duvid::res::IDD_CARDREADER };

    // Longest texts the fields take.
    static constexpr int kSentinelMaxChars = 1;
    static constexpr int kErrorCodeMaxChars = 9;

    // Builds the page object only: no window and no device until a sheet
    // creates the page.
    CVendrelDlg();
    // Closes the reader's HID handle if the page opened it.
    ~CVendrelDlg() override;

    duvid::ui::HICON OnQueryDragIcon() const;

    duvid::ui::HICON m_hIcon;
    // The settings as shown: the texts hold one character per reader byte
    // (cardreader/sequences.h).
    duvid::cardreader::Settings m_settings;
    CPorts m_port;
    std::string m_testText;
    duvid::ui::CProgressCtrl m_progress;
    duvid::ui::BOOL m_useSerial;
    std::string m_strDevicePath;
    duvid::hid::HidHandle m_hDevice;

protected:
    const duvid::ui::MessageMap& GetMessageMap() const override;
    void DoDataExchange(duvid::ui::CDataExchange* pDX) override;
    duvid::ui::BOOL OnInitDialog() override;
    void OnPaint() override;

    void OnSet();
    void OnSetDefault();
    void OnUseStartSentinel();
    void OnUseEndSentinel();
    void OnUseCR();
    void OnUseErrorCode();
    void OnTrackPair12();
    void OnTrackPair23();
    void OnClearTestWindow();

private:
    duvid::cardreader::Connection Link();
    // Takes the reader's lock between programs into lock for one sequence
    // on USB (COM5 is this program's alone while it is open), waiting for
    // another program's turn kLockWaitMs at most. False when that program
    // held it all the while: its message has been shown, and the sequence
    // does not run.
    bool LockForSequence(std::unique_ptr<duvid::hid::DeviceLock>& lock, const char* nextStep);

    // What the sequences show.
    void Message(const std::string& text) override;
    bool Ask(duvid::cardreader::Question question, const std::string& text) override;
    void SetVersionLabel(const std::string& text) override;
    void DisableAll() override;
    void DisableSet() override;
    void LockButtons(bool locked) override;
    void Enable(const duvid::cardreader::Enabling& enabling) override;
    void Focus(duvid::cardreader::Item item) override;
    void RequestCancel() override;
    void ShowValues(const duvid::cardreader::Settings& values) override;
    void ClearTestText() override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int pos) override;
};
