#pragma once
// What the version reader needs of the platform, under the names of the
// Windows version interface it stands in for. On Linux the program's version
// record lives in the .duvid_version section of its ELF file.
//
// The names live in duvid::platform, beside the global ones of <windows.h>
// (HMODULE, GetModuleFileNameA...), which are not macros: a file that sees
// both qualifies ours.
#include <cstdint>

namespace duvid::platform {

struct ModuleTag;
// A loaded module; null is no module.
using HMODULE = const ModuleTag*;

// The running program itself (the application's instance handle).
HMODULE GetProgramModule();

// Writes the module's file path, NUL-terminated, into buffer and returns its
// length; 0 when there is no path or it does not fit in size characters
// (a cut path could name another file).
uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size);

// Size in bytes of the file's version record; 0 when it has none or it
// cannot be read. *handle is set to 0.
uint32_t GetFileVersionInfoSizeA(const char* path, uint32_t* handle);

// Reads the version record into data (at most length bytes). Nonzero only
// when the whole record, as long as its root node says, fits into what was
// read, so that VerQueryValueA may trust the root's length.
int GetFileVersionInfoA(const char* path, uint32_t handle, uint32_t length, void* data);

// Looks up path ("\", "\VarFileInfo\Translation") in a block that
// GetFileVersionInfoA filled; *buffer points into the block, *length is the
// value's size in bytes. Nonzero on success.
int VerQueryValueA(const void* block, const char* path, const void** buffer, uint32_t* length);

} // namespace duvid::platform
