// The Dallas page's mark for the compatibility assistant, in the registry of
// a Windows system (Wine's). HKEY_CURRENT_USER is redirected to a scratch key
// for the test, so a real user's assistant key is neither read nor changed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dallas/compat_mark.h"

namespace duvid::dallas {
namespace {

class CompatibilityMark : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_scratchName = "Software\\DuvidSetupTests\\compat_mark_" + std::to_string(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, m_scratchName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                    &m_scratch, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, m_scratch), ERROR_SUCCESS);
    }

    void TearDown() override
    {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (m_scratch)
            ::RegCloseKey(m_scratch);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, m_scratchName.c_str());
    }

    bool AssistantKeyExists()
    {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, kCompatibilityAssistantKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    static std::string ProgramPath()
    {
        char path[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, path, MAX_PATH);
        return path;
    }

private:
    std::string m_scratchName;
    HKEY m_scratch = nullptr;
};

TEST_F(CompatibilityMark, AMissingKeyIsNotCreated)
{
    ASSERT_FALSE(AssistantKeyExists());
    MarkForCompatibilityAssistant();
    EXPECT_FALSE(AssistantKeyExists());
    // Nor any key on the way to it.
    HKEY key = nullptr;
    EXPECT_NE(::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft", 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(CompatibilityMark, AnExistingKeyGetsADwordOneNamedByTheProgramsPath)
{
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kCompatibilityAssistantKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A value that was there stays; the mark is written again on every
    // opening of the page.
    const DWORD other = 7;
    ASSERT_EQ(::RegSetValueExA(key, "C:\\other.exe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other),
                               sizeof other),
              ERROR_SUCCESS);
    for (int opening = 0; opening < 2; ++opening)
        MarkForCompatibilityAssistant();

    DWORD type = 0, data = 0, size = sizeof data;
    ASSERT_EQ(::RegQueryValueExA(key, ProgramPath().c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_SUCCESS)
        << "no value named " << ProgramPath();
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(size, sizeof(DWORD));
    EXPECT_EQ(data, 1u);
    DWORD values = 0;
    ASSERT_EQ(::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    ::RegCloseKey(key);
}

} // namespace
} // namespace duvid::dallas
