#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Errors.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "tests/TestSupport.h"
#include "tests/support/OpenHandles.h"

namespace kelvo {
namespace {

// --- Paths -------------------------------------------------------------------

struct ShortcutPathCase {
    const wchar_t* folder;
    const wchar_t* target;
    const wchar_t* shortcut;
};

class ShortcutPath : public ::testing::TestWithParam<ShortcutPathCase> {};

TEST_P(ShortcutPath, FolderSeparatorFileNameAndLnk) {
    EXPECT_EQ(ShortcutPathIn(GetParam().folder, GetParam().target), GetParam().shortcut);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutPath,
    ::testing::Values(
        ShortcutPathCase{L"C:\\Start", L"C:\\Praxis\\\\KELVOimport.exe", L"C:\\Start\\KELVOimport.exe.lnk"},
        ShortcutPathCase{L"C:\\Start\\", L"C:\\Praxis\\\\KELVOimport.exe", L"C:\\Start\\KELVOimport.exe.lnk"},
        ShortcutPathCase{L"C:\\Start", L"D:\\Andere\\Programm.exe", L"C:\\Start\\Programm.exe.lnk"},
        // Startup folder not resolved: the root of the current drive.
        ShortcutPathCase{L"", L"C:\\Praxis\\\\KELVOimport.exe", L"\\KELVOimport.exe.lnk"}),
    test::CaseIndexName());

TEST(AutostartPaths, TargetKeepsTheDoubledSeparator) {
    EXPECT_EQ(AutostartTarget(L"C:\\Praxis\\Import\\"), L"C:\\Praxis\\Import\\\\KELVOimport.exe");
}

TEST(AutostartPaths, StartupFolderOfTheUser) {
    const std::wstring startup = GetShellFolder(CSIDL_STARTUP);
    ASSERT_FALSE(startup.empty());
    EXPECT_TRUE(test::Exists(startup));
    EXPECT_EQ(ShortcutPathFor(L"X:\\Irgendwo\\\\KELVOimport.exe"), startup + L"\\KELVOimport.exe.lnk");
}

TEST(AutostartPaths, UnknownShellFolderIsEmpty) { EXPECT_EQ(GetShellFolder(0xff), L""); }

// --- Shortcut, Run key -------------------------------------------------------

FILETIME LastWrite(const std::wstring& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) throw std::runtime_error("no file");
    return data.ftLastWriteTime;
}

// A raw registry value: type and bytes.
struct RawValue {
    bool present = false;
    DWORD type = 0;
    std::string bytes;
    bool operator==(const RawValue& o) const { return present == o.present && type == o.type && bytes == o.bytes; }
};

ScopedRegKey OpenRun() {
    ScopedRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                          key.receive(), nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open Run key");
    return key;
}

RawValue ReadRunValue() {
    ScopedRegKey key = OpenRun();
    RawValue v;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), kRunValueName, nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) return v;
    v.present = true;
    v.bytes.resize(size);
    ::RegQueryValueExW(key.get(), kRunValueName, nullptr, &v.type, reinterpret_cast<BYTE*>(v.bytes.data()), &size);
    v.bytes.resize(size);
    return v;
}

void SetRunValue(DWORD type, const std::string& bytes) {
    ScopedRegKey key = OpenRun();
    if (::RegSetValueExW(key.get(), kRunValueName, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
        throw std::runtime_error("cannot set Run value");
}

// The bytes of a text as the registry keeps it; with or without its final NUL.
std::string TextBytes(const std::wstring& text, bool terminated = true) {
    const size_t chars = text.size() + (terminated ? 1 : 0);
    return std::string(reinterpret_cast<const char*>(text.c_str()), chars * sizeof(wchar_t));
}

void DeleteRunValue() {
    ScopedRegKey key = OpenRun();
    ::RegDeleteValueW(key.get(), kRunValueName);
}

// Removes whatever an earlier run (or a crash half-way) left in the Startup
// folder under the shortcut's name.
void RemoveShortcut(const std::wstring& shortcut) {
    test::RemoveTree(shortcut);
    if (test::Exists(shortcut)) throw std::runtime_error("cannot clear the Startup folder");
}

// The real Run key and Startup folder of the user, cleared before and after
// each case. The program folder is a fresh folder holding a KELVOimport.exe.
class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(com_.result()));
        test::WriteBytes(dir_ / L"KELVOimport.exe", "MZ");
        DeleteRunValue();
        RemoveShortcut(shortcut_);
    }
    void TearDown() override {
        DeleteRunValue();
        RemoveShortcut(shortcut_);
    }

    void ExpectShortcutFor(const std::wstring& folder) {
        ASSERT_TRUE(test::Exists(shortcut_));
        const test::ShortcutContents link = test::ReadShortcut(shortcut_);
        // The shell resolves the doubled separator of the target; the working
        // folder is stored as given, everything up to the last separator.
        EXPECT_EQ(link.path, folder + L"KELVOimport.exe");
        EXPECT_EQ(link.workingFolder, folder + L"\\");
        EXPECT_EQ(link.description, L"...");
    }

    ScopedCoInit com_;
    test::TempDir dir_;
    const std::wstring programFolder_ = dir_.path() + L"\\";
    const std::wstring target_ = programFolder_ + L"\\KELVOimport.exe";
    const std::wstring shortcut_ = GetShellFolder(CSIDL_STARTUP) + L"\\KELVOimport.exe.lnk";
};

// A shortcut file as another program (or a person) saves it.
void SaveShortcutFile(const std::wstring& file, const std::wstring& target, const std::wstring& workingFolder) {
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> persist;
    if (FAILED(
            ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receiveVoid())) ||
        FAILED(link->SetPath(target.c_str())) || FAILED(link->SetWorkingDirectory(workingFolder.c_str())) ||
        FAILED(link->QueryInterface(IID_IPersistFile, persist.receiveVoid())) ||
        FAILED(persist->Save(file.c_str(), TRUE)))
        throw std::runtime_error("cannot save shortcut");
}

TEST_F(Autostart, CreateDesktopShellLinkKeepsItsOwnAndReplacesAnother) {
    EXPECT_TRUE(CreateStartupShortcut(target_));
    ExpectShortcutFor(programFolder_);
    const std::string bytes = test::ReadBytes(shortcut_);
    EXPECT_FALSE(CreateStartupShortcut(target_));  // kept
    EXPECT_EQ(test::ReadBytes(shortcut_), bytes);

    test::TempDir other;
    EXPECT_TRUE(CreateStartupShortcut(other.path() + L"\\\\KELVOimport.exe"));  // replaced
    ExpectShortcutFor(other.path() + L"\\");
}

TEST_F(Autostart, EnablingTwiceKeepsTheFirstShortcutUntouched) {
    EXPECT_EQ(EnableAutostart(programFolder_), AutostartShortcut::Made);
    ExpectShortcutFor(programFolder_);
    const std::string bytes = test::ReadBytes(shortcut_);
    const FILETIME written = LastWrite(shortcut_);
    ::Sleep(20);  // a rewrite would show in the time stamp

    // A shortcut that starts this program stands there already: it is kept as it is.
    EXPECT_EQ(EnableAutostart(programFolder_), AutostartShortcut::Kept);

    EXPECT_EQ(test::ReadBytes(shortcut_), bytes);
    const FILETIME now = LastWrite(shortcut_);
    EXPECT_EQ(::CompareFileTime(&written, &now), 0);
    ExpectShortcutFor(programFolder_);
    EXPECT_EQ(ReadRunValue(), RawValue{});  // nothing is written into the Run key
}

// A shortcut that starts this program from its folder, however the paths in it
// are spelled, is this program's: kept untouched.
TEST_F(Autostart, ShortcutThatStartsThisProgramIsKeptHoweverSpelled) {
    const std::wstring folder = dir_.path();
    for (const auto& [target, working] : std::vector<std::pair<std::wstring, std::wstring>>{
             {folder + L"\\KELVOimport.exe", folder},                                // single separators
             {UpperCase(folder) + L"\\kelvoimport.EXE", UpperCase(folder) + L"\\"},  // other letter case
             {folder + L"\\.\\KELVOimport.exe", folder + L"\\.\\"},                  // a "." on the way
         }) {
        SaveShortcutFile(shortcut_, target, working);
        const std::string bytes = test::ReadBytes(shortcut_);
        const FILETIME written = LastWrite(shortcut_);
        ::Sleep(20);
        EXPECT_EQ(EnableAutostart(programFolder_), AutostartShortcut::Kept) << ToUtf8(target);
        EXPECT_EQ(test::ReadBytes(shortcut_), bytes);
        const FILETIME now = LastWrite(shortcut_);
        EXPECT_EQ(::CompareFileTime(&written, &now), 0) << ToUtf8(target);
    }
}

// A file of the shortcut's name that would start another program, or this one
// from another folder (the program folder moved, the shortcut edited), or
// nothing at all, is replaced; nothing else in the Startup folder is touched.
struct ForeignShortcutCase {
    const char* what;
    int kind;
};

void PrintTo(const ForeignShortcutCase& c, std::ostream* os) { *os << c.what; }

class ForeignShortcut : public Autostart, public ::testing::WithParamInterface<ForeignShortcutCase> {
protected:
    void makeIt() {
        const std::wstring folder = dir_.path();
        switch (GetParam().kind) {
        case 0:
            SaveShortcutFile(shortcut_, moved_.path() + L"\\KELVOimport.exe", moved_.path());
            break;
        case 1:
            SaveShortcutFile(shortcut_, target_, moved_.path());
            break;
        case 2:
            SaveShortcutFile(shortcut_, target_, L"");
            break;
        case 3:
            SaveShortcutFile(shortcut_, folder + L"\\Anderes.exe", folder);
            break;
        default:
            test::WriteBytes(shortcut_, "keine Verkn\xfcpfung");
            break;
        }
    }
    test::TempDir moved_;
};

TEST_P(ForeignShortcut, IsReplacedAndNothingElseTouched) {
    const std::wstring startup = GetShellFolder(CSIDL_STARTUP);
    const std::wstring neighbour = startup + L"\\Andere Anwendung.lnk";
    const std::wstring note = startup + L"\\notiz.txt";
    SaveShortcutFile(neighbour, moved_.path() + L"\\KELVOimport.exe", moved_.path());
    test::WriteBytes(note, "bleibt");
    const std::string neighbourBytes = test::ReadBytes(neighbour);
    const FILETIME neighbourTime = LastWrite(neighbour);
    makeIt();
    const std::wstring before = test::ListNames(startup);

    EXPECT_EQ(EnableAutostart(programFolder_), AutostartShortcut::Replaced);
    ExpectShortcutFor(programFolder_);
    EXPECT_EQ(test::ListNames(startup), before);
    EXPECT_EQ(test::ReadBytes(neighbour), neighbourBytes);
    const FILETIME now = LastWrite(neighbour);
    EXPECT_EQ(::CompareFileTime(&neighbourTime, &now), 0);
    EXPECT_EQ(test::ReadBytes(note), "bleibt");
    EXPECT_EQ(EnableAutostart(programFolder_), AutostartShortcut::Kept);  // from now on it is ours

    // The migration of the Run value stands on the same footing.
    makeIt();
    SetRunValue(REG_SZ, TextBytes(target_));
    EXPECT_TRUE(MigrateRunEntry(programFolder_));
    EXPECT_FALSE(ReadRunValue().present);
    ExpectShortcutFor(programFolder_);

    ::DeleteFileW(neighbour.c_str());
    ::DeleteFileW(note.c_str());
}

INSTANTIATE_TEST_SUITE_P(Shortcuts, ForeignShortcut,
                         ::testing::Values(ForeignShortcutCase{"this program in the folder it was moved from", 0},
                                           ForeignShortcutCase{"this program with another working folder", 1},
                                           ForeignShortcutCase{"this program without a working folder", 2},
                                           ForeignShortcutCase{"another program of this folder", 3},
                                           ForeignShortcutCase{"a file that is no shortcut", 4}),
                         test::CaseIndexName());

TEST_F(Autostart, DisablingRemovesTheShortcut) {
    EnableAutostart(programFolder_);
    ASSERT_TRUE(test::Exists(shortcut_));
    DisableAutostart(programFolder_);
    EXPECT_FALSE(test::Exists(shortcut_));
}

TEST_F(Autostart, DisablingWithoutShortcutDoesNothing) {
    const std::wstring startup = GetShellFolder(CSIDL_STARTUP);
    const std::wstring before = test::ListNames(startup);
    EXPECT_NO_THROW(DisableAutostart(programFolder_));
    EXPECT_EQ(test::ListNames(startup), before);
}

TEST_F(Autostart, ShellOperationsReleaseWhatTheyOpen) {
    // A first round loads the shell; the second must leave the handle table as it was.
    EnableAutostart(programFolder_);
    DisableAutostart(programFolder_);
    const size_t before = test::OpenHandleCount();
    EnableAutostart(programFolder_);
    EXPECT_FALSE(CreateStartupShortcut(target_));
    DisableAutostart(programFolder_);
    EXPECT_EQ(test::OpenHandleCount(), before);
}

TEST_F(Autostart, WithoutComNothingIsSaved) {
    bool saved = true;
    std::thread([&] { saved = CreateStartupShortcut(target_); }).join();
    EXPECT_FALSE(saved);
    EXPECT_FALSE(test::Exists(shortcut_));
}

// What enabling says when no shortcut stands in the Startup folder afterwards.
std::wstring NotMadeText(const std::wstring& shortcut, const std::wstring& reason) {
    return L"Die Verknüpfung \"" + shortcut + L"\" für den Start mit Windows kann nicht angelegt werden: " + reason;
}

TEST_F(Autostart, EnablingWhereNoShortcutCanBeSavedSaysWhy) {
    // A folder of the shortcut's name: the shell cannot save the shortcut there.
    test::MakeDir(shortcut_);
    try {
        EnableAutostart(programFolder_);
        ADD_FAILURE() << "the missing shortcut was not reported";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), NotMadeText(shortcut_, SystemErrorText(static_cast<DWORD>(E_ACCESSDENIED))));
    }
    // The folder is left as it was.
    EXPECT_TRUE(test::Exists(shortcut_ + L"\\"));
    EXPECT_FALSE(CreateStartupShortcut(target_));
}

// The user's Startup folder as the shell knows it (User Shell Folders) pointed
// elsewhere for a test, and put back afterwards.
class StartupFolderRedirect {
public:
    explicit StartupFolderRedirect(const std::wstring& folder) {
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key_.receive()) !=
            ERROR_SUCCESS)
            throw std::runtime_error("cannot open User Shell Folders");
        DWORD size = 0;
        if (::RegQueryValueExW(key_.get(), L"Startup", nullptr, &type_, nullptr, &size) == ERROR_SUCCESS) {
            old_.resize(size);
            ::RegQueryValueExW(key_.get(), L"Startup", nullptr, &type_, reinterpret_cast<BYTE*>(old_.data()), &size);
            had_ = true;
        }
        const std::string bytes = TextBytes(folder);
        ::RegSetValueExW(key_.get(), L"Startup", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size()));
    }
    ~StartupFolderRedirect() {
        if (had_)
            ::RegSetValueExW(key_.get(), L"Startup", 0, type_, reinterpret_cast<const BYTE*>(old_.data()),
                             static_cast<DWORD>(old_.size()));
        else
            ::RegDeleteValueW(key_.get(), L"Startup");
    }
    StartupFolderRedirect(const StartupFolderRedirect&) = delete;
    StartupFolderRedirect& operator=(const StartupFolderRedirect&) = delete;

private:
    static constexpr wchar_t kShellFoldersKey[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    ScopedRegKey key_;
    DWORD type_ = REG_EXPAND_SZ;
    std::string old_;
    bool had_ = false;
};

// A Startup folder that does not exist cannot be resolved. The shortcut is not
// saved anywhere else (in the root of the current drive it would start
// nothing), enabling says why, and the migration keeps the older entry.
TEST_F(Autostart, StartupFolderThatCannotBeResolved) {
    const std::wstring driveRoot = ShortcutPathIn(L"", target_);  // "\KELVOimport.exe.lnk"
    RemoveShortcut(driveRoot);
    const std::wstring missing = dir_ / L"Fehlt\\Autostart";
    {
        StartupFolderRedirect redirect(missing);
        ASSERT_EQ(GetShellFolder(CSIDL_STARTUP), L"") << "the Startup folder is still resolved";
        EXPECT_EQ(ShortcutPathFor(target_), L"");

        try {
            EnableAutostart(programFolder_);
            ADD_FAILURE() << "the missing shortcut was not reported";
        } catch (const AppError& e) {
            const std::wstring start = NotMadeText(L"KELVOimport.exe.lnk",
                                                   L"Der Autostart-Ordner des Benutzers ist nicht zu finden. ");
            EXPECT_EQ(e.message().substr(0, start.size()), start) << ToUtf8(e.message());
            EXPECT_GT(e.message().size(), start.size()) << "no reason given";
        }
        EXPECT_FALSE(CreateStartupShortcut(target_));

        SetRunValue(REG_SZ, TextBytes(target_));
        const RawValue value = ReadRunValue();
        EXPECT_FALSE(MigrateRunEntry(programFolder_));
        EXPECT_EQ(ReadRunValue(), value);

        EXPECT_NO_THROW(DisableAutostart(programFolder_));
    }
    const bool strayShortcut = test::Exists(driveRoot);
    RemoveShortcut(driveRoot);
    EXPECT_FALSE(strayShortcut) << "a shortcut was saved in the root of the current drive";
    EXPECT_FALSE(test::Exists(missing));
    // Put back, the Startup folder is the user's again.
    EXPECT_EQ(ShortcutPathFor(target_), shortcut_);
}

// --- Migration of the older Run-key value -------------------------------------

// The Run value is exactly this program: it is replaced by the shortcut.
struct MigratedCase {
    DWORD type;
    bool terminated;
};

class RunEntryMigrated : public Autostart, public ::testing::WithParamInterface<MigratedCase> {};

TEST_P(RunEntryMigrated, ValueDeletedShortcutMade) {
    SetRunValue(GetParam().type, TextBytes(target_, GetParam().terminated));
    EXPECT_TRUE(MigrateRunEntry(programFolder_));
    EXPECT_FALSE(ReadRunValue().present);
    ExpectShortcutFor(programFolder_);

    // Once more, with the shell loaded: the migration keeps no handle open.
    RemoveShortcut(shortcut_);
    SetRunValue(GetParam().type, TextBytes(target_, GetParam().terminated));
    const size_t before = test::OpenHandleCount();
    EXPECT_TRUE(MigrateRunEntry(programFolder_));
    EXPECT_EQ(test::OpenHandleCount(), before);
    EXPECT_FALSE(ReadRunValue().present);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEntryMigrated,
                         ::testing::Values(MigratedCase{REG_SZ, true}, MigratedCase{REG_SZ, false},
                                           MigratedCase{REG_EXPAND_SZ, true}),
                         test::CaseIndexName());

TEST_F(Autostart, MigrationKeepsAShortcutThatStartsThisProgram) {
    ASSERT_TRUE(CreateStartupShortcut(target_));
    const std::string bytes = test::ReadBytes(shortcut_);
    SetRunValue(REG_SZ, TextBytes(target_));

    EXPECT_TRUE(MigrateRunEntry(programFolder_));
    EXPECT_FALSE(ReadRunValue().present);
    EXPECT_EQ(test::ReadBytes(shortcut_), bytes);
}

TEST_F(Autostart, MigrationWithoutSavedShortcutKeepsTheValue) {
    // A folder of the shortcut's name: the shortcut cannot be saved.
    test::MakeDir(shortcut_);
    SetRunValue(REG_SZ, TextBytes(target_));
    const RawValue value = ReadRunValue();

    EXPECT_FALSE(CreateStartupShortcut(target_));
    EXPECT_FALSE(MigrateRunEntry(programFolder_));
    EXPECT_EQ(ReadRunValue(), value);
}

// Text values that do not name this program exactly are left alone.
class RunEntryNotMigrated : public Autostart, public ::testing::WithParamInterface<int> {
protected:
    std::wstring ValueText() const {
        switch (GetParam()) {
        case 0:
            return programFolder_ + L"KELVOimport.exe";  // single separator
        case 1:
            return programFolder_ + L"\\kelvoimport.exe";  // other letter case
        case 2:
            return programFolder_ + L"\\KELVOIMPORT.EXE";
        case 3:
            return UpperCase(programFolder_) + L"\\KELVOimport.exe";
        case 4:
            return L"C:\\Anderswo\\\\KELVOimport.exe";  // another folder
        case 5:
            return L"\"" + target_ + L"\"";  // quoted
        case 6:
            return target_ + L" ";
        default:
            return L"";
        }
    }
};

TEST_P(RunEntryNotMigrated, ValueUntouchedNoShortcut) {
    SetRunValue(REG_SZ, TextBytes(ValueText()));
    const RawValue value = ReadRunValue();
    MigrateRunEntry(programFolder_);  // loads the registry paths once
    const size_t before = test::OpenHandleCount();
    EXPECT_FALSE(MigrateRunEntry(programFolder_));
    EXPECT_EQ(test::OpenHandleCount(), before);
    EXPECT_EQ(ReadRunValue(), value);
    EXPECT_FALSE(test::Exists(shortcut_));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEntryNotMigrated, ::testing::Range(0, 8), test::CaseIndexName());

TEST_F(Autostart, AbsentValueIsNotMigrated) {
    MigrateRunEntry(programFolder_);
    const size_t before = test::OpenHandleCount();
    EXPECT_FALSE(MigrateRunEntry(programFolder_));
    EXPECT_EQ(test::OpenHandleCount(), before);
    EXPECT_FALSE(ReadRunValue().present);
    EXPECT_FALSE(test::Exists(shortcut_));
}

// A value of another type than text cannot be read: a failure, the key still released.
struct NonTextCase {
    DWORD type;
    bool holdsTarget;  // the bytes are the exact target text
};

class RunEntryNotText : public Autostart, public ::testing::WithParamInterface<NonTextCase> {};

TEST_P(RunEntryNotText, ThrowsAndReleasesTheKey) {
    const std::string bytes = GetParam().holdsTarget ? TextBytes(target_) : std::string("\x01\x00\x00\x00", 4);
    SetRunValue(GetParam().type, bytes);
    const RawValue value = ReadRunValue();
    EXPECT_THROW(MigrateRunEntry(programFolder_), AppError);  // loads the registry paths once
    const size_t before = test::OpenHandleCount();
    try {
        MigrateRunEntry(programFolder_);
        ADD_FAILURE() << "no failure raised";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), L"Invalid data type for 'kelvoimportapp'");
    }
    EXPECT_EQ(test::OpenHandleCount(), before);
    EXPECT_EQ(ReadRunValue(), value);
    EXPECT_FALSE(test::Exists(shortcut_));
}

INSTANTIATE_TEST_SUITE_P(Cases, RunEntryNotText,
                         ::testing::Values(NonTextCase{REG_DWORD, false}, NonTextCase{REG_BINARY, true},
                                           NonTextCase{REG_MULTI_SZ, true}),
                         test::CaseIndexName());

}  // namespace
}  // namespace kelvo
