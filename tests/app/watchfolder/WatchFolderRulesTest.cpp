// The watch folders the program refuses, without the window: the program folder
// and the folders above it (the pass would move the program's own files), its
// Temp and what lies in it, the sorting folders of any watch folder and what
// lies in them, however each is written; and the folders beside them that are
// harmless. The settings page shows these refusals (tests/app/ui).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "app/WatchFolderRules.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

// The folders the cases are written in: a program folder (a long name, so that
// it has a short one) with its Temp, and a watch folder inside it with its
// sorting folders and the hidden shared folder of several workstations.
struct Places {
    std::wstring program, parent, temp, watch, success, failure, shared;
};

// The 8.3 name of a folder that has one.
std::wstring ShortName(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD len = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    const std::wstring name = len && len < MAX_PATH ? std::wstring(buffer, len) : path;
    if (name == path) throw std::runtime_error("no short name: " + ToUtf8(path));
    return name;
}

// A path of drive C reached through the symbolic link "c:" of Wine's prefix
// (dosdevices\c: -> drive_c): another name of the same folder. Empty outside Wine.
std::wstring ThroughPrefixLink(const std::wstring& path) {
    wchar_t prefix[MAX_PATH] = {};
    const DWORD len = ::GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
    if (!len || len >= MAX_PATH || path.compare(0, 2, L"C:") != 0) return {};
    return DosPath(ToUtf8(prefix)) + L"\\dosdevices\\c:" + path.substr(2);
}

// The program's own current folder is its program folder: relative paths are
// taken against it.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        wchar_t before[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, before);
        before_ = before;
        if (!::SetCurrentDirectoryW(folder.c_str())) throw std::runtime_error("cannot enter " + ToUtf8(folder));
    }
    ~CurrentFolder() { ::SetCurrentDirectoryW(before_.c_str()); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::wstring before_;
};

struct FolderCase {
    const char* what;
    std::function<std::wstring(const Places&)> folder;
    FolderRefusal refusal;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.what; }

class WatchFolderRules : public ::testing::TestWithParam<FolderCase> {
protected:
    WatchFolderRules() {
        at_.parent = base_.path();
        at_.program = at_.parent + L"\\KELVO Import Programm";
        at_.temp = at_.program + L"\\Temp";
        at_.watch = at_.program + L"\\Eingang";
        at_.success = at_.watch + L"\\erfolgreich importiert";
        at_.failure = at_.watch + L"\\fehlerhafte Dateien";
        at_.shared = at_.failure + L"\\.KELVOimport";
        for (const std::wstring& folder :
             {at_.program, at_.temp, at_.temp + L"\\Ablage", at_.program + L"\\Scans", at_.program + L"\\Temp2",
              at_.watch, at_.success, at_.failure, at_.shared, at_.watch + L"\\fehlerhafte Dateien alt"})
            MakeDir(folder);
        ::SetFileAttributesW(at_.shared.c_str(), FILE_ATTRIBUTE_HIDDEN);
    }

    TempDir base_;
    Places at_;
};

TEST_P(WatchFolderRules, RefuseWhatThePassWouldHarm) {
    const FolderCase& c = GetParam();
    const std::wstring folder = c.folder(at_);
    if (folder.empty()) GTEST_SKIP() << "no such link on this system";
    const CurrentFolder inProgramFolder(at_.program);
    EXPECT_EQ(static_cast<int>(WatchFolderRefusal(folder, at_.program)), static_cast<int>(c.refusal)) << ToUtf8(folder);
}

using R = FolderRefusal;

INSTANTIATE_TEST_SUITE_P(
    Table, WatchFolderRules,
    ::testing::Values(
        // The program folder and the folders above it.
        FolderCase{"program folder", [](const Places& at) { return at.program; }, R::ProgramFolder},
        FolderCase{"with a trailing separator", [](const Places& at) { return at.program + L"\\"; }, R::ProgramFolder},
        FolderCase{"in other letter case", [](const Places& at) { return UpperCase(at.program); }, R::ProgramFolder},
        FolderCase{"by its short name", [](const Places& at) { return ShortName(at.program); }, R::ProgramFolder},
        FolderCase{"through ..", [](const Places& at) { return at.watch + L"\\..\\"; }, R::ProgramFolder},
        FolderCase{"relative to the program folder", [](const Places&) { return std::wstring(L"."); },
                   R::ProgramFolder},
        FolderCase{"with doubled separators",
                   [](const Places& at) { return at.parent + L"\\\\" + ExtractFileName(at.program) + L"\\\\"; },
                   R::ProgramFolder},
        FolderCase{"with forward slashes",
                   [](const Places& at) { return at.parent + L"/" + ExtractFileName(at.program); }, R::ProgramFolder},
        FolderCase{"through a symbolic link", [](const Places& at) { return ThroughPrefixLink(at.program); },
                   R::ProgramFolder},
        FolderCase{"the folder above", [](const Places& at) { return at.parent; }, R::ProgramFolder},
        FolderCase{"the drive root", [](const Places& at) { return at.program.substr(0, 3); }, R::ProgramFolder},
        // Temp and what lies in it, existing or not.
        FolderCase{"Temp", [](const Places& at) { return at.temp; }, R::TempFolder},
        FolderCase{"Temp in other letter case", [](const Places& at) { return at.program + L"\\TEMP\\"; },
                   R::TempFolder},
        FolderCase{"a folder in Temp", [](const Places& at) { return at.temp + L"\\Ablage"; }, R::TempFolder},
        FolderCase{"a missing folder in Temp", [](const Places& at) { return at.temp + L"\\Neu\\Scans"; },
                   R::TempFolder},
        FolderCase{"Temp relative to the program folder", [](const Places&) { return std::wstring(L"Temp"); },
                   R::TempFolder},
        FolderCase{"Temp through a symbolic link", [](const Places& at) { return ThroughPrefixLink(at.temp); },
                   R::TempFolder},
        // The sorting folders of any watch folder and what lies in them.
        FolderCase{"success folder", [](const Places& at) { return at.success; }, R::SortingFolder},
        FolderCase{"failure folder", [](const Places& at) { return at.failure; }, R::SortingFolder},
        FolderCase{"the shared folder in the failure folder", [](const Places& at) { return at.shared; },
                   R::SortingFolder},
        FolderCase{"failure folder in other letter case", [](const Places& at) { return UpperCase(at.failure); },
                   R::SortingFolder},
        FolderCase{"failure folder by its short name", [](const Places& at) { return ShortName(at.failure); },
                   R::SortingFolder},
        FolderCase{"sorting folder of a folder not watched",
                   [](const Places& at) { return at.parent + L"\\Anderswo\\erfolgreich importiert"; },
                   R::SortingFolder},
        // Harmless: below the program folder but for Temp (the pass moves only
        // the watch folder's own files), names that merely begin like the
        // refused ones, and any ordinary folder.
        FolderCase{"the watch folder in the program folder", [](const Places& at) { return at.watch; }, R::None},
        FolderCase{"a folder below the program folder", [](const Places& at) { return at.program + L"\\Scans"; },
                   R::None},
        FolderCase{"a name beginning like Temp", [](const Places& at) { return at.program + L"\\Temp2"; }, R::None},
        FolderCase{"a name beginning like the failure folder",
                   [](const Places& at) { return at.watch + L"\\fehlerhafte Dateien alt"; }, R::None},
        FolderCase{"a name beginning like the success folder, missing",
                   [](const Places& at) { return at.watch + L"\\erfolgreich importiert 2024"; }, R::None},
        FolderCase{"a folder beside the program folder", [](const Places& at) { return at.parent + L"\\Scans"; },
                   R::None}),
    CaseIndexName());

// An empty folder is one without any entry; a folder that cannot be listed is
// a failure, not an answer.
TEST(EmptyFolder, HoldsNoEntryAtAll) {
    TempDir folder;
    EXPECT_TRUE(IsEmptyFolder(folder.path()));
    EXPECT_TRUE(IsEmptyFolder(folder.path() + L"\\"));
    MakeDir(folder / L"Unterordner");
    EXPECT_FALSE(IsEmptyFolder(folder.path()));

    TempDir withFile;
    WriteBytes(withFile / L".versteckt", "");
    EXPECT_FALSE(IsEmptyFolder(withFile.path()));

    EXPECT_THROW(IsEmptyFolder(folder / L"fehlt"), AppError);
}

}  // namespace
}  // namespace kelvo::test
