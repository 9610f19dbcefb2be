// CFileVersionInfo on the system's version interface (under Wine): this
// program's own VERSIONINFO resource, built from the project's version, files
// without a usable record, and the images and manifest that the program
// carries beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "shell/FileVersionInfo.h"

namespace {

// GetTempPathA returns the length without the NUL, and the path ends in a backslash, so the name
// can follow directly. The file is not created here.
std::string TempFile(const char* name)
{
    char dir[MAX_PATH] = {};
    const DWORD n = ::GetTempPathA(MAX_PATH, dir);
    return std::string(dir, n) + name;
}

// The expected numbers repeat the project's version, from which the resource is built, and must be
// changed along with it.
TEST(Win32VersionInfo, TheProgramsOwnRecord)
{
    CFileVersionInfo info;
    ASSERT_EQ(info.Create(duvid::platform::GetProgramModule()), 1);
    EXPECT_EQ(info.GetFileVersionMajor(), 2);
    EXPECT_EQ(info.GetFileVersionMinor(), 3);
    EXPECT_EQ(info.GetFileVersionBuild(), 0);
    EXPECT_EQ(info.GetFileVersionRevision(), 6);
    EXPECT_EQ(info.m_FileInfo[0], 0xFEEF04BDu);
    // The earlier number is in the high half of a word: 2 << 16 | 3 is 0x00020003, and 0 << 16 | 6
    // is 0x00000006.
    EXPECT_EQ(info.m_FileInfo[2], 0x00020003u);
    EXPECT_EQ(info.m_FileInfo[3], 0x00000006u);
    EXPECT_EQ(info.m_FileInfo[4], 0x00020003u);  // product version
    EXPECT_EQ(info.m_FileInfo[5], 0x00000006u);
    ASSERT_EQ(info.m_nTranslations, 1u);
    // Language 0x0409 and code page 0x04E4, which is 1252, each with its low byte first as they
    // lie in the record.
    const unsigned char english1252[4] = {0x09, 0x04, 0xE4, 0x04};
    EXPECT_EQ(std::memcmp(info.m_pTranslations, english1252, 4), 0);
}

TEST(Win32VersionInfo, TheModulesPathIsTheProgramsFile)
{
    char path[MAX_PATH] = {};
    const uint32_t n = duvid::platform::GetModuleFileNameA(duvid::platform::GetProgramModule(), path, MAX_PATH);
    ASSERT_GT(n, 0u);
    // The returned length leaves out the NUL, so it has to agree with strlen.
    EXPECT_EQ(std::strlen(path), n);
    CFileVersionInfo info;
    EXPECT_EQ(info.Create(path), 1);
    // A buffer too short for the path gives no path rather than a cut one.
    char shortBuffer[4];
    // The system function of this name would fill the buffer with a cut path and return its size,
    // 4. The platform layer reports 0 instead, so a caller can treat a non-zero result as a whole
    // path.
    EXPECT_EQ(duvid::platform::GetModuleFileNameA(duvid::platform::GetProgramModule(), shortBuffer, 4), 0u);
}

TEST(Win32VersionInfo, FilesWithoutAUsableRecordGiveFourZeros)
{
    // The file has a record; it is its missing table that fails it.
    ASSERT_GT(duvid::platform::GetFileVersionInfoSizeA(DUVID_NO_TRANSLATION_PROGRAM, nullptr), 0u);
    const std::string plain = TempFile("duvid-no-version.txt");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Create opens the file.
    std::ofstream(plain) << "no version record here\n";
    const struct {
        const char* what;
        std::string path;
    } files[] = {
        {"a file without a record", plain},
        {"a file that is not there", TempFile("duvid-not-there.exe")},
        {"a record without a translation table", DUVID_NO_TRANSLATION_PROGRAM},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        CFileVersionInfo info;
        // A valid record first, so that the failure has something to reset.
        ASSERT_EQ(info.Create(duvid::platform::GetProgramModule()), 1);
        // These paths are not null, so the failure must also clear what the object held, unlike a
        // call without a path.
        EXPECT_EQ(info.Create(f.path.c_str()), 0);
        EXPECT_EQ(info.m_bValid, 0);
        EXPECT_EQ(info.m_pVersionData, nullptr);
        EXPECT_EQ(info.m_pTranslations, nullptr);
        // Version words are unsigned, so the sum can be zero only if all four are.
        EXPECT_EQ(info.GetFileVersionMajor() + info.GetFileVersionMinor() + info.GetFileVersionBuild() +
                      info.GetFileVersionRevision(),
                  0);
    }
    ::DeleteFileA(plain.c_str());
}

TEST(Win32Resources, TheIconComesInThreeSizes)
{
    // A null name stands for the running program, whose resources are the ones tested.
    const HMODULE self = ::GetModuleHandleA(nullptr);
    for (int size : {48, 32, 16}) {
        SCOPED_TRACE(size);
        HICON icon = static_cast<HICON>(::LoadImageA(self, MAKEINTRESOURCEA(128), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO parts{};
        // GetIconInfo makes new bitmaps that the caller has to delete, apart from the icon itself.
        // The width is read from the mask because a monochrome icon has no colour bitmap, which is
        // also why hbmColor is tested before it is deleted.
        ASSERT_TRUE(::GetIconInfo(icon, &parts));
        BITMAP mask{};
        ASSERT_NE(::GetObjectA(parts.hbmMask, sizeof mask, &mask), 0);
        EXPECT_EQ(mask.bmWidth, size);
        if (parts.hbmColor)
            ::DeleteObject(parts.hbmColor);
        ::DeleteObject(parts.hbmMask);
        ::DestroyIcon(icon);
    }
    // Each size at 4, 8 and 24 bits.
    HRSRC group = ::FindResourceA(self, MAKEINTRESOURCEA(128), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    // Resource data stay mapped with the module, so nothing is freed here.
    const auto* dir = static_cast<const unsigned char*>(::LockResource(::LoadResource(self, group)));
    ASSERT_NE(dir, nullptr);
    // An icon group keeps its number of images in bytes 4 and 5, low byte first: three sizes at
    // three depths make 9.
    EXPECT_EQ(dir[4] | dir[5] << 8, 9);
}

TEST(Win32Resources, TheLogoBitmap)
{
    // With zero for width and height the bitmap keeps its own size. LR_CREATEDIBSECTION keeps its
    // colour depth as well; without it the image would be converted to suit the display, and the
    // check for 24 bits would depend on the screen.
    HBITMAP logo = static_cast<HBITMAP>(
        ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(132), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(logo, nullptr);
    BITMAP b{};
    ASSERT_NE(::GetObjectA(logo, sizeof b, &b), 0);
    EXPECT_EQ(b.bmWidth, 256);
    EXPECT_EQ(b.bmHeight, 98);
    EXPECT_EQ(b.bmBitsPixel, 24);
    ::DeleteObject(logo);
}

TEST(Win32Resources, TheManifestAsksForCommonControls6)
{
    const HMODULE self = ::GetModuleHandleA(nullptr);
    HRSRC found = ::FindResourceA(self, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(self, found)));
    // A resource has no closing NUL, so the string needs its length from SizeofResource.
    const std::string manifest(data, ::SizeofResource(self, found));
    // This is a plain text search, so the order of the attributes and the spacing between them
    // count too.
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
        << manifest;
    // The program's version appears here as text and changes with the project's version.
    EXPECT_NE(manifest.find("version=\"2.3.0.6\""), std::string::npos);
}

} // namespace
