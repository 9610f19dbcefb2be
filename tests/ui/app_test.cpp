// The program's name, images and templates by id.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>

#include "test_windows.h"

namespace duvid::ui::test {
namespace {

using ::testing::ElementsAre;

struct NameCase {
    const char* path;
    const char* name;
};

class ProgramNameTest : public ::testing::TestWithParam<NameCase> {};

// Each path runs as its own test instance, so one wrong result doesn't hide the others.
TEST_P(ProgramNameTest, IsTheFileNameWithoutDirectoryAndExtension)
{
    EXPECT_EQ(ProgramNameFromPath(GetParam().path), GetParam().name);
}

// Both slash and backslash end a directory, whatever the platform. A dot counts as an extension
// only in the last component, so "/opt/duvid.d/DuvidSetup" stays whole after its directory goes.
// "setup.v2.exe" loses just ".exe", ".hidden" keeps its leading dot, and an empty path gives an
// empty name.
INSTANTIATE_TEST_SUITE_P(Paths, ProgramNameTest,
                         ::testing::Values(NameCase{"DuvidSetup", "DuvidSetup"},
                                           NameCase{"./build/shell/DuvidSetup", "DuvidSetup"},
                                           NameCase{"C:\\Program Files\\Vexo\\DuvidSetup.exe", "DuvidSetup"},
                                           NameCase{"/opt/duvid.d/DuvidSetup", "DuvidSetup"},
                                           NameCase{"setup.v2.exe", "setup.v2"},
                                           NameCase{"/usr/bin/.hidden", ".hidden"},
                                           NameCase{"", ""}));

TEST(Images, AreFoundByResourceIdFromBytesOrFiles)
{
    // Nothing in this test takes the images out again, so the ids used here stay registered after
    // it.
    RegisterImage(7001, {'B', 'M', 1, 2});
    ASSERT_NE(FindImage(7001), nullptr);
    EXPECT_THAT(*FindImage(7001), ElementsAre('B', 'M', 1, 2));
    EXPECT_EQ(LoadIcon(7001), HICON{7001});
    // This has to come before the file is registered below, while 7002 still has no image. The
    // lookup then gives a null icon and a null pointer.
    EXPECT_FALSE(LoadIcon(7002));
    EXPECT_EQ(FindImage(7002), nullptr);

    // The inner block closes the stream, so the four bytes are on disk before they are read back.
    std::string path = ::testing::TempDir() + "duvid_image_test.ico";
    {
        std::ofstream out(path, std::ios::binary);
        out << "ICO!";
    }
    // "ICO!" is no real icon: registration stores the bytes as they are and doesn't check the
    // format.
    EXPECT_TRUE(RegisterImageFile(7002, path));
    EXPECT_EQ(FindImage(7002)->size(), 4u);
    // With the file gone the read fails, and 7003 must stay without an entry, not even an empty
    // one.
    std::remove(path.c_str());
    EXPECT_FALSE(RegisterImageFile(7003, path));
    EXPECT_EQ(FindImage(7003), nullptr);
}

TEST(Templates, ScopedRegistrationPutsBackWhatWasThere)
{
    std::string caption = "First";
    // The template carries the caption as a raw pointer into the string, which the next assignment
    // invalidates or overwrites.
    RegisterDialogTemplate(DialogTemplate{7100, 10, 10, "Arial", 8, caption.c_str(), 0, {}});
    caption = "overwritten";  // the registry keeps its own copy of the texts
    EXPECT_STREQ(FindDialogTemplate(7100)->caption, "First");
    {
        ScopedDialogTemplate scoped(DialogTemplate{7100, 10, 10, "Arial", 8, "Second", 0, {}});
        EXPECT_STREQ(FindDialogTemplate(7100)->caption, "Second");
    }
    EXPECT_STREQ(FindDialogTemplate(7100)->caption, "First");
    UnregisterDialogTemplate(7100);
    EXPECT_EQ(FindDialogTemplate(7100), nullptr);
    {
        // No template has this id now, so the end of the scope must remove the entry rather than
        // restore one.
        ScopedDialogTemplate scoped(DialogTemplate{7100, 10, 10, "Arial", 8, "Third", 0, {}});
    }
    EXPECT_EQ(FindDialogTemplate(7100), nullptr);
}

TEST(Templates, RadioGroupsFollowTheGroupBits)
{
    DialogTemplate t = TestPageTemplate();
    EXPECT_THAT(RadioGroupOf(t, kRadioB), ElementsAre(kRadioA, kRadioB, kRadioC));
    EXPECT_THAT(RadioGroupOf(t, kRadioY), ElementsAre(kRadioX, kRadioY));
    // An edit belongs to no radio group, so the result is empty.
    EXPECT_TRUE(RadioGroupOf(t, kShortText).empty());
    EXPECT_THAT(RadioGroupFrom(t, kRadioA), ElementsAre(kRadioA, kRadioB, kRadioC));
    // From the middle of a group: the rest of it.
    EXPECT_THAT(RadioGroupFrom(t, kRadioB), ElementsAre(kRadioB, kRadioC));
    EXPECT_TRUE(RadioGroupFrom(t, 4711).empty());
}

TEST(Application, RunsInitInstanceThenExitInstance)
{
    // This must run before app exists, because constructing a CWinApp is what makes it the
    // application object.
    EXPECT_EQ(RunApplication(), 1);  // no application object
    struct App : CWinApp {
        std::vector<std::string> calls;
        BOOL InitInstance() override
        {
            calls.push_back("init");
            SetRegistryKey("Local AppWizard-Generated Applications");
            return FALSE;
        }
        int ExitInstance() override
        {
            calls.push_back("exit");
            return 3;
        }
    } app;
    EXPECT_EQ(AfxGetApp(), &app);
    // InitInstance returns FALSE, yet ExitInstance still runs and its 3 becomes the exit code.
    EXPECT_EQ(RunApplication(), 3);
    EXPECT_THAT(app.calls, ElementsAre("init", "exit"));
    EXPECT_EQ(app.RegistryKey(), "Local AppWizard-Generated Applications");
}

} // namespace
} // namespace duvid::ui::test
