#pragma once
// Reads the fixed part of an executable's version record, so the page sheet
// can carry the program's version. A record counts only when its fixed part
// is sound and it has a translation table.
#include <cstdint>
#include <memory>

#include "shell/version_api.h"

class CFileVersionInfo {
public:
    CFileVersionInfo();
    virtual ~CFileVersionInfo();
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    // The record of the module's file. A null module, or one whose path the
    // platform cannot give, returns 0 and changes nothing.
    int Create(duvid::platform::HMODULE hModule);
    // The record of the file at path; 1 when valid. A null path returns 0
    // and changes nothing; any other failure leaves the object reset.
    int Create(const char* lpszFileName);
    // Every field zero, the record freed.
    void Reset();

    // From the file version; 0 when not valid.
    uint16_t GetFileVersionMajor() const;
    uint16_t GetFileVersionMinor() const;
    uint16_t GetFileVersionBuild() const;
    uint16_t GetFileVersionRevision() const;

    // The fixed file information, word by word: signature, structure version,
    // file version MS/LS, product version MS/LS, flags mask, flags, target
    // system, file type, subtype, file date MS/LS.
    uint32_t m_FileInfo[13];
    std::unique_ptr<unsigned char[]> m_pVersionData;
    // Into m_pVersionData: 4-byte entries, language id then code page.
    const unsigned char* m_pTranslations;
    uint32_t m_nTranslations;
    int m_bValid;

private:
    // Fills the fields from the file; the caller resets on failure.
    void ReadRecord(const char* path);
};
