// The version interface on Windows: the system's own (version.dll), under
// the names that the portable reader calls. The program's record is its
// VERSIONINFO resource.
#include <windows.h>

#include "shell/version_api.h"

namespace duvid::platform {

// Our module handle is the system's HMODULE, carried as an opaque pointer.
struct ModuleTag {};

namespace {

::HMODULE ToSystem(HMODULE module)
{
    return reinterpret_cast<::HMODULE>(const_cast<ModuleTag*>(module));
}

} // namespace

HMODULE GetProgramModule()
{
    return reinterpret_cast<HMODULE>(::GetModuleHandleA(nullptr));
}

uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size)
{
    if (!module || !buffer || size == 0)
        return 0;
    const DWORD n = ::GetModuleFileNameA(ToSystem(module), buffer, size);
    // A path that fills the buffer was cut (and is not terminated on older
    // systems): it could name another file.
    if (n == 0 || n >= size) {
        buffer[0] = '\0';
        return 0;
    }
    return n;
}

uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle)
{
    DWORD h = 0;
    const DWORD size = path ? ::GetFileVersionInfoSizeA(path, &h) : 0;
    if (handle)
        *handle = 0;
    return size;
}

int GetFileVersionInfoA(const char* path, uint32_t handle, uint32_t length, void* data)
{
    if (!path || !data)
        return 0;
    return ::GetFileVersionInfoA(path, handle, length, data) ? 1 : 0;
}

int VerQueryValueA(const void* block, const char* path, const void** buffer, uint32_t* length)
{
    if (!block || !path || !buffer || !length)
        return 0;
    void* value = nullptr;
    UINT size = 0;
    if (!::VerQueryValueA(block, path, &value, &size))
        return 0;
    *buffer = value;
    *length = size;
    return 1;
}

} // namespace duvid::platform
