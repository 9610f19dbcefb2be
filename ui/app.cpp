/*
 * Keeps the application layer's process-wide state: the application object, the program's name and
 * the images by resource id. Each sits in a function-local static built at first use, so a global
 * CWinApp can register itself before main. RunApplication then drives that object, and icon
 * lookups read the images registered earlier. Nothing here takes a lock.
 */
#include "ui/app.h"

#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace duvid::ui {
namespace {

CWinApp*& TheApp()
{
    static CWinApp* app = nullptr;
    return app;
}

std::string& TheProgramName()
{
    static std::string name;
    return name;
}

std::map<int, std::vector<uint8_t>>& Images()
{
    static std::map<int, std::vector<uint8_t>> images;
    return images;
}

} // namespace

CWinApp::CWinApp()
{
    // The first object wins; a second one stays unregistered, and its destructor leaves the
    // pointer alone.
    if (!TheApp())
        TheApp() = this;
}

CWinApp::~CWinApp()
{
    if (TheApp() == this)
        TheApp() = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

HICON CWinApp::LoadIcon(int resourceId) const
{
    return ui::LoadIcon(resourceId);
}

CWinApp* AfxGetApp()
{
    return TheApp();
}

int RunApplication()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->InitInstance();
    int rc = app->ExitInstance();
    // A dialog local to InitInstance is gone by now, so the pointer must not outlive it.
    app->m_pMainWnd = nullptr;
    return rc;
}

const std::string& ProgramName()
{
    return TheProgramName();
}

std::string SetProgramName(std::string name)
{
    return std::exchange(TheProgramName(), std::move(name));
}

std::string ProgramNameFromPath(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // ".conf" has its dot at 0 and stays whole; "tool.v2.bin" becomes "tool.v2".
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

void RegisterImage(int resourceId, std::vector<uint8_t> bytes)
{
    Images()[resourceId] = std::move(bytes);
}

bool RegisterImageFile(int resourceId, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    RegisterImage(resourceId, std::move(bytes));
    return true;
}

const std::vector<uint8_t>* FindImage(int resourceId)
{
    auto& images = Images();
    auto it = images.find(resourceId);
    // The pointer survives registering other ids, since map nodes do not move.
    return it == images.end() ? nullptr : &it->second;
}

HICON LoadIcon(int resourceId)
{
    // Id 0 means no icon, even if an image is registered under it.
    return FindImage(resourceId) && resourceId != 0 ? HICON{resourceId} : HICON{};
}

} // namespace duvid::ui
