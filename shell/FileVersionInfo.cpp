/*
 * Loads a module's version record into one owned buffer, copies its fixed part into words, and
 * keeps a pointer to the translation table inside that buffer. Reading may stop at any step; the
 * path form of Create then clears what was left half filled. The version getters only split the
 * copied words, so they give 0 while no record is loaded.
 */
#include "shell/FileVersionInfo.h"

#include <cstring>
#include <new>

#include "shell/version_record.h"

using namespace duvid::platform;

namespace {
constexpr uint32_t kMaxPath = 260;
}

CFileVersionInfo::CFileVersionInfo() : m_pVersionData(nullptr)
{
    Reset();
}

CFileVersionInfo::~CFileVersionInfo()
{
    Reset();
}

int CFileVersionInfo::Create(HMODULE hModule)
{
    // Both early returns come before any reset, so a record loaded earlier stays.
    if (!hModule)
        return 0;
    char path[kMaxPath] = {};
    if (GetModuleFileNameA(hModule, path, kMaxPath) == 0)
        return 0;
    return Create(path);
}

int CFileVersionInfo::Create(const char* lpszFileName)
{
    if (!lpszFileName)
        return 0;
    Reset();
    ReadRecord(lpszFileName);
    // A good fixed part without a translation table also counts as failure, and its numbers return
    // to 0.
    if (!m_bValid || !m_pTranslations)
        Reset();
    return m_bValid;
}

void CFileVersionInfo::ReadRecord(const char* path)
{
    uint32_t handle = 0;
    uint32_t size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return;
    m_pVersionData.reset(new (std::nothrow) unsigned char[size]);
    if (!m_pVersionData)
        return;
    if (!GetFileVersionInfoA(path, handle, size, m_pVersionData.get()))
        return;

    const void* value = nullptr;
    uint32_t length = 0;
    // A fixed part shorter than its 13 words is no fixed part: copying the
    // words from it would read past the value.
    if (!VerQueryValueA(m_pVersionData.get(), "\\", &value, &length) || length < sizeof m_FileInfo)
        return;
    const auto* bytes = static_cast<const unsigned char*>(value);
    // Built bytewise, low byte first, so the value needs no alignment: 02 00 01 00 becomes
    // 0x00010002.
    for (uint32_t i = 0; i < duvid::version::kFixedInfoWords; ++i) {
        const unsigned char* w = bytes + 4 * i;
        m_FileInfo[i] = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
    }
    m_bValid = m_FileInfo[0] == duvid::version::kFixedInfoSignature;
    if (!m_bValid)
        return;

    if (VerQueryValueA(m_pVersionData.get(), "\\VarFileInfo\\Translation", &value, &length)) {
        // Points into m_pVersionData, so it must not outlive that buffer.
        m_pTranslations = static_cast<const unsigned char*>(value);
        m_nTranslations = length / 4;
    }
}

void CFileVersionInfo::Reset()
{
    m_nTranslations = 0;
    m_bValid = 0;
    m_pTranslations = nullptr;
    std::memset(m_FileInfo, 0, sizeof m_FileInfo);
    m_pVersionData.reset();
}

// High half, then low half: 0x00010002 gives major 1, minor 2.
uint16_t CFileVersionInfo::GetFileVersionMajor() const { return uint16_t(m_FileInfo[2] >> 16); }
uint16_t CFileVersionInfo::GetFileVersionMinor() const { return uint16_t(m_FileInfo[2]); }
uint16_t CFileVersionInfo::GetFileVersionBuild() const { return uint16_t(m_FileInfo[3] >> 16); }
uint16_t CFileVersionInfo::GetFileVersionRevision() const { return uint16_t(m_FileInfo[3]); }
