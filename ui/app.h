#pragma once
// Start-up of the window layer, the application object, the program's
// name, images by resource id, and the reader thread's message boxes.
//
// The shell's main, in short:
//
//     int main(int argc, char** argv)
//     {
//         if (!duvid::ui::StartBackend(argc, argv)) return 1;
//         duvid::serial::SetReaderMessageSink(duvid::ui::PostReaderMessage);
//         duvid::ui::RegisterImageFile(132, ".../logo.bmp");
//         int rc = duvid::ui::RunApplication();   // InitInstance of the app object
//         duvid::serial::SetReaderMessageSink(nullptr);
//         duvid::ui::StopBackend();
//         return rc;
//     }
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/scoped_install.h"
#include "ui/dialog.h"

namespace duvid::ui {

// ---- Start-up -------------------------------------------------------------

// Starts the platform's window backend (the library linked in: wx on Linux)
// and installs it; sets the program's name from argv[0]. It runs no loop of
// its own: every window runs modally. False when no display can be opened.
bool StartBackend(int& argc, char** argv);
// Removes the backend and releases the toolkit. Call after every window
// has closed and every reader thread has ended.
void StopBackend();

// The application object: exactly one, constructed before start-up.
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The program's start-up. There is no message loop of the layer's own:
    // whatever InitInstance returns, the program ends when it has returned.
    virtual BOOL InitInstance();
    // Runs after InitInstance; its result is the process's exit code.
    // base: 0.
    virtual int ExitInstance();

    // Names the per-user settings key of the toolkit; nothing is stored.
    void SetRegistryKey(const std::string& key) { m_registryKey = key; }
    const std::string& RegistryKey() const { return m_registryKey; }
    HICON LoadIcon(int resourceId) const;

    // The main window: help requests (F1) reach its WinHelp.
    CDialog* m_pMainWnd = nullptr;

private:
    std::string m_registryKey;
};

// The application object; null when none exists.
CWinApp* AfxGetApp();
// InitInstance then ExitInstance of the application object; its exit code
// (1 without an application object).
int RunApplication();

// ---- The program's name -----------------------------------------------------

// The caption of every message box: the executable's file name without its
// directory and extension ("DuvidSetup").
const std::string& ProgramName();
// Returns the name it replaced.
std::string SetProgramName(std::string name);
// The name of an executable path: "C:\\dir\\DuvidSetup.exe" and
// "/usr/bin/DuvidSetup" both give "DuvidSetup"; only the last extension
// goes ("a.b.exe" gives "a.b"); a leading dot is part of the name.
std::string ProgramNameFromPath(std::string_view path);

// ---- Images by resource id (bitmaps, icons) ---------------------------------

// Registers an image file's bytes (BMP for bitmaps, ICO for icons) under a
// resource id, replacing what had that id.
void RegisterImage(int resourceId, std::vector<uint8_t> bytes);
// Reads the file; false (nothing registered) when it cannot be read.
bool RegisterImageFile(int resourceId, const std::string& path);
// The bytes of the image; null when none is registered.
const std::vector<uint8_t>* FindImage(int resourceId);
// The icon with this id; a null icon when no image has that id.
HICON LoadIcon(int resourceId);

// ---- Message boxes from other threads ---------------------------------------

// Any thread; never waits for the window thread. The text is shown in a
// modal OK box, captioned with the program's name, when the window thread
// next runs its loop. A text that already waits or is on screen is not
// added again. The shell installs it as the serial reader thread's
// message sink.
void PostReaderMessage(const std::string& text);

} // namespace duvid::ui
