// The compatibility assistant's mark in the registry of the current user.
#include <windows.h>

#include "dallas/compat_mark.h"

namespace duvid::dallas {

void MarkForCompatibilityAssistant()
{
    // The key belongs to the system: a missing one is not created.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kCompatibilityAssistantKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that fills the buffer was cut: it would name another file.
    if (n > 0 && n < MAX_PATH) {
        const DWORD one = 1;
        ::RegSetValueExA(key, path, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    }
    ::RegCloseKey(key);
}

} // namespace duvid::dallas
