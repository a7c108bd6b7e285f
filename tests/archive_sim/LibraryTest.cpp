// The stand-in library as a whole: where it finds its archive, its version
// resource, and that repeated calls hold on to no handles.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "app/version.h"

#include "platform/ArchiveLibrary.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "tests/archive_sim/SimFixture.h"

namespace kelvo::test {
namespace {

const char kRegister[] = "1001;Muster;Max;01.02.1960\r\n";

void MakeArchive(const std::wstring& folder) {
    WriteBytes(folder + L"\\Patienten.txt", kRegister);
    MakeDir(folder + L"\\Temp");
}

using GetPatientFn = int32_t(__cdecl*)(const char*, wchar_t*);

// A second copy of the library, loaded from a folder of its own: with no
// KELVO_SIM_HOME it works in the current folder, never in its own.
class LibraryCopy : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring copy = dir_ / L"KelvoEdaUtilsKopie.dll";
        ASSERT_TRUE(::CopyFileW((TestProgramFolder() + L"KelvoEdaUtils.dll").c_str(), copy.c_str(), FALSE));
        module_.reset(::LoadLibraryW(copy.c_str()));
        ASSERT_TRUE(module_);
        getPatient_ = reinterpret_cast<GetPatientFn>(
            reinterpret_cast<void*>(::GetProcAddress(module_.get(), "GetPatient")));
        ASSERT_NE(getPatient_, nullptr);
        ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, previous_), 0u);
    }
    void TearDown() override {
        ::SetCurrentDirectoryW(previous_);
        ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
        module_.reset();
    }
    int32_t Query(const char* patid) const {
        const CountedAnsiString counted(patid, static_cast<uint16_t>(::GetACP()));
        std::vector<char> buffer(1024);
        return getPatient_(counted.data(), reinterpret_cast<wchar_t*>(buffer.data()));
    }

    TempDir dir_;
    // Left as the current folder before they are deleted (TearDown).
    TempDir current_, archive_;
    ScopedModule module_;
    GetPatientFn getPatient_ = nullptr;
    wchar_t previous_[MAX_PATH] = {};
};

struct HomeCase {
    const wchar_t* setting;  // KELVO_SIM_HOME, null for unset
    bool currentIsArchive;   // the current folder holds the archive
    int32_t result;
};

class LibraryHome : public LibraryCopy, public ::testing::WithParamInterface<HomeCase> {};

TEST_P(LibraryHome, IsTheSettingOrElseTheCurrentFolder) {
    const HomeCase& c = GetParam();
    const TempDir& current = current_;
    const TempDir& archive = archive_;
    MakeArchive(archive.path());
    MakeArchive(dir_.path());  // beside the library: never its archive
    ASSERT_TRUE(::SetCurrentDirectoryW((c.currentIsArchive ? archive : current).path().c_str()));
    const std::wstring setting = !c.setting ? L"" : std::wstring(c.setting) == L"archive" ? archive.path() : c.setting;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", c.setting ? setting.c_str() : nullptr));
    EXPECT_EQ(Query("1001"), c.result);
    EXPECT_EQ(Exists(archive / L"Temp\\KelvoAnfragenErgebnisPatient.XML"), c.result == 0);
    EXPECT_FALSE(Exists(dir_ / L"Temp\\KelvoAnfragenErgebnisPatient.XML"));
}

INSTANTIATE_TEST_SUITE_P(Homes, LibraryHome,
                         ::testing::Values(HomeCase{nullptr, true, 0},      // unset: the current folder
                                           HomeCase{L"", true, 0},          // empty: the same
                                           HomeCase{nullptr, false, 10},    // started elsewhere: no register there
                                           HomeCase{L"archive", false, 0},  // the setting wins
                                           HomeCase{L".", true, 0}),        // relative: from the current folder
                         CaseIndexName());

TEST_F(LibraryCopy, HandoffNameIsResolvedAgainstTheCurrentFolder) {
    // The handoff document lies beside the library, the current folder is another
    // one: the library looks for the bare name in the current folder.
    const TempDir& current = current_;
    MakeArchive(current.path());
    MakeDir(current / L"Eingang");
    WriteBytes(current / L"Eingang\\1001-Befund.pdf", "abc");
    const std::string handoff = HandoffLine("1001", "k", "a", ToUtf8(current / L"Eingang\\1001-Befund.pdf"));
    WriteBytes(dir_ / L"KelvoAnfragenUebergabeExtDok.xml", handoff);
    using WriteFn = int32_t(__cdecl*)(const char*);
    const auto write = reinterpret_cast<WriteFn>(
        reinterpret_cast<void*>(::GetProcAddress(module_.get(), "WriteExtDokPatient")));
    ASSERT_NE(write, nullptr);
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(current.path().c_str()));
    EXPECT_EQ(write("KelvoAnfragenUebergabeExtDok.xml"), 20);  // not there
    WriteBytes(current / L"KelvoAnfragenUebergabeExtDok.xml", handoff);
    EXPECT_EQ(write("KelvoAnfragenUebergabeExtDok.xml"), 0);
    EXPECT_TRUE(Exists(current / L"Archiv\\1001\\1001-Befund.pdf"));
}

TEST(SimHome, SettingIsReadAtEveryCall) {
    TempDir first, second;
    MakeArchive(first.path());
    MakeArchive(second.path());
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", first.path().c_str()));
    EXPECT_EQ(CallGetPatient("1001"), 0);
    // With a trailing separator too.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", (second.path() + L"\\").c_str()));
    EXPECT_EQ(CallGetPatient("1001"), 0);
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
    EXPECT_TRUE(Exists(first / L"Temp\\KelvoAnfragenErgebnisPatient.XML"));
    EXPECT_TRUE(Exists(second / L"Temp\\KelvoAnfragenErgebnisPatient.XML"));
    EXPECT_EQ(ListNames(second / L"Temp"), L"KelvoAnfragenErgebnisPatient.XML");
}

TEST(SimVersion, ResourceNamesTheStandIn) {
    const std::wstring dll = TestProgramFolder() + L"KelvoEdaUtils.dll";
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(dll.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> info(size);
    ASSERT_TRUE(::GetFileVersionInfoW(dll.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x000A0000u);  // .10.0

    wchar_t* text = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\FileDescription",
                                 reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, L"KELVO Archiv-Simulation (Stand-in fuer KelvoEdaUtils.dll)");
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\040704B0\\FileVersion",
                                 reinterpret_cast<void**>(&text), &len));
    EXPECT_STREQ(text, KELVO_VERSION_WTEXT);
}

class SimHandles : public SimArchive {
protected:
    void SetUp() override {
        SimArchive::SetUp();
        WriteRegister(kRegister);
        MakeDir(Path(L"Eingang"));
        source_ = Path(L"Eingang\\1001-Befund.pdf");
        WriteBytes(source_, "abc");
    }
    void Handoff(const std::string& bytes) const { WriteBytes(Path(L"KelvoAnfragenUebergabeExtDok.xml"), bytes); }
    static int32_t Hand() { return CallWriteExtDokPatient("KelvoAnfragenUebergabeExtDok.xml"); }

    // One call down every main path, successful and failing.
    void Round() const {
        Handoff(HandoffLine("1001", "k", "a", ToUtf8(source_)));
        EXPECT_EQ(Hand(), 0);
        EXPECT_EQ(CallGetPatient("1001"), 0);
        EXPECT_EQ(CallGetPatient("9"), 0);
        Handoff("<kaputt");
        EXPECT_EQ(Hand(), 21);
        Handoff(HandoffLine("2", "k", "a", ToUtf8(source_)));
        EXPECT_EQ(Hand(), 22);
        EXPECT_EQ(CallWriteExtDokPatient("Fehlt.xml"), 20);
    }

    std::wstring source_;
};

// After a first round (which loads MSXML and CNG) further rounds leave the
// process's handle count where it was.
TEST_F(SimHandles, RepeatedCallsKeepNoHandles) {
    Round();
    DWORD before = 0, after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
    for (int i = 0; i < 20; ++i) Round();
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
    EXPECT_LE(after, before);
}

}  // namespace
}  // namespace kelvo::test
