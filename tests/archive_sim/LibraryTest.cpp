// The stand-in library as a whole: where it finds its archive, its version
// resource, and that repeated calls hold on to no handles.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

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
// KELVO_SIM_HOME it must use that folder.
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
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr);
        module_.reset();
    }
    int32_t Query(const char* patid) const {
        const CountedAnsiString counted(patid, static_cast<uint16_t>(::GetACP()));
        std::vector<char> buffer(1024);
        return getPatient_(counted.data(), reinterpret_cast<wchar_t*>(buffer.data()));
    }

    TempDir dir_;
    ScopedModule module_;
    GetPatientFn getPatient_ = nullptr;
};

TEST_F(LibraryCopy, WithoutSettingUsesItsOwnFolder) {
    MakeArchive(dir_.path());
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", nullptr));
    ASSERT_EQ(Query("1001"), 0);
    EXPECT_TRUE(Exists(dir_ / L"Temp\\KelvoAnfragenErgebnisPatient.XML"));
}

TEST_F(LibraryCopy, EmptySettingUsesItsOwnFolder) {
    MakeArchive(dir_.path());
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", L""));
    ASSERT_EQ(Query("1001"), 0);
    EXPECT_TRUE(Exists(dir_ / L"Temp\\KelvoAnfragenErgebnisPatient.XML"));
}

TEST_F(LibraryCopy, SettingWinsOverItsOwnFolder) {
    MakeArchive(dir_.path());
    TempDir other;
    ASSERT_TRUE(::SetEnvironmentVariableW(L"KELVO_SIM_HOME", other.path().c_str()));
    EXPECT_EQ(Query("1001"), 10);  // no register there
    EXPECT_FALSE(Exists(dir_ / L"Temp\\KelvoAnfragenErgebnisPatient.XML"));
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
    EXPECT_STREQ(text, L"1.0.10");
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
