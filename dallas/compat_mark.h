#pragma once
// The mark that the Dallas page leaves for the system's program
// compatibility assistant each time it opens: on Windows, a REG_DWORD 1
// named by the program's full path under the assistant's own key of the
// current user, written only when that key exists. Never reports an error.
namespace duvid::dallas {

// The assistant's key under HKEY_CURRENT_USER.
inline constexpr const char* kCompatibilityAssistantKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";

void MarkForCompatibilityAssistant();

} // namespace duvid::dallas
