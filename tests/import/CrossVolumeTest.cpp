// Sorting folders on another volume than the watch folder (prepared by
// cross-volume.sh): the move becomes copy, check, flush, delete, and a failed
// copy never costs the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <vector>

#include "import/FileMove.h"
#include "platform/Text.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

// The names files take in a folder (created or renamed to), as the system
// reports them to a watcher, from construction up to a last file of the test's.
class NamesTaken {
public:
    explicit NamesTaken(std::wstring folder)
        : folder_(std::move(folder)),
          dir_(::CreateFileW(folder_.c_str(), FILE_LIST_DIRECTORY,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr)),
          event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        armed_ = dir_ && event_ && arm();
    }
    ~NamesTaken() {
        if (!armed_) return;
        ::CancelIo(dir_.get());
        DWORD got = 0;
        ::GetOverlappedResult(dir_.get(), &overlapped_, &got, TRUE);
    }
    NamesTaken(const NamesTaken&) = delete;
    NamesTaken& operator=(const NamesTaken&) = delete;

    bool watching() const { return armed_; }

    // Creates the file `last` and returns the names taken before it, in order.
    std::vector<std::wstring> upTo(const std::wstring& last) {
        WriteBytes(folder_ + L"\\" + last, "");
        std::vector<std::wstring> names;
        while (armed_) {
            // A guard against waiting for ever, never a measure.
            if (::WaitForSingleObject(event_.get(), 60000) != WAIT_OBJECT_0) break;
            DWORD got = 0;
            armed_ = ::GetOverlappedResult(dir_.get(), &overlapped_, &got, FALSE) && got > 0;
            for (size_t at = 0; armed_;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(
                    reinterpret_cast<const char*>(buffer_) + at);
                const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
                if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_RENAMED_NEW_NAME) {
                    if (name == last) {
                        ::DeleteFileW((folder_ + L"\\" + last).c_str());
                        return names;
                    }
                    names.push_back(name);
                }
                if (info->NextEntryOffset == 0) break;
                at += info->NextEntryOffset;
            }
            armed_ = armed_ && arm();
        }
        ADD_FAILURE() << "the watch of " << ToUtf8(folder_) << " ended before " << ToUtf8(last);
        return names;
    }

private:
    bool arm() {
        ::ResetEvent(event_.get());
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.get();
        return ::ReadDirectoryChangesW(dir_.get(), buffer_, sizeof buffer_, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                       nullptr, &overlapped_, nullptr) != FALSE;
    }

    std::wstring folder_;
    ScopedFile dir_;
    ScopedHandle event_;
    OVERLAPPED overlapped_{};
    DWORD buffer_[16384];  // DWORD-aligned, as the records must be
    bool armed_ = false;
};

bool IsTemporaryName(const std::wstring& name) {
    return name.size() == 6 + 32 + 4 && name.compare(0, 6, L"~kelvo") == 0 && name.compare(38, 4, L".tmp") == 0 &&
           std::all_of(name.begin() + 6, name.begin() + 38, [](wchar_t c) { return std::iswxdigit(c); });
}

class CrossVolume : public ImportFixture {
protected:
    void SetUp() override {
        const char* xv = std::getenv("KELVO_XV_WATCH");
        if (!xv) GTEST_SKIP() << "needs the folders prepared by cross-volume.sh";
        ImportFixture::SetUp();
        watch = FromAnsi(xv);
        service->setWatchFolder(watch);
    }
    void TearDown() override {
        if (!service) return;
        for (const wchar_t* name : {L"12345-A.pdf", L"999-X.pdf"}) {
            RemoveTree(watchFile(name));
            RemoveTree(successFile(name));
            RemoveTree(failureFile(name));
        }
        ImportFixture::TearDown();
    }
};

TEST_F(CrossVolume, DocumentIsCopiedFlushedAndOnlyThenRemoved) {
    const std::wstring path = drop(L"12345-A.pdf", std::string(100000, 'a'));
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    WriteBytes(successFile(L"12345-A.pdf"), "alt");
    startService();
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(ReadBytes(successFile(L"12345-A.pdf")) == std::string(100000, 'a'));
    EXPECT_EQ(ListNames(watch + L"\\erfolgreich importiert"), L"12345-A.pdf");  // no temporary copy left
    EXPECT_EQ(archiveIndex().size(), 1u);
}

// A replacing move onto another volume copies to a temporary name first. Files
// of such names in the folder belong to others (another workstation's move, say):
// the name an older version chose (its process id, which another PC's process
// may have as well) and names that look like this version's stay as they were.
TEST_F(CrossVolume, TemporaryNamesOfOthersAreNeverTouched) {
    const std::wstring folder = watch + L"\\erfolgreich importiert";
    const std::vector<std::wstring> others = {L"~kelvo" + std::to_wstring(::GetCurrentProcessId()) + L".tmp",
                                              L"~kelvo1.tmp", L"~kelvo00000000000000000000000000000000.tmp",
                                              L"~kelvo0123456789abcdef0123456789abcdef.tmp",
                                              L"~kelvoffffffffffffffffffffffffffffffff.tmp"};
    std::set<std::wstring> expected = {L"12345-A.pdf"};
    for (const std::wstring& name : others) {
        WriteBytes(folder + L"\\" + name, "Kopie eines anderen: " + ToUtf8(name));
        expected.insert(name);
    }
    for (size_t i = 0; i < 3; ++i) {
        WriteBytes(watchFile(L"12345-A.pdf"), std::string(1000 + i, 'a'));
        EXPECT_EQ(MoveIntoFolder(watchFile(L"12345-A.pdf"), folder, L"12345-A.pdf", true),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    EXPECT_EQ(ReadBytes(successFile(L"12345-A.pdf")), std::string(1002, 'a'));
    std::wstring names;
    for (const std::wstring& name : expected) names += (names.empty() ? L"" : L"|") + name;
    EXPECT_EQ(ListNames(folder), names);
    for (const std::wstring& name : others) {
        const std::wstring path = folder + L"\\" + name;
        EXPECT_EQ(Exists(path) ? ReadBytes(path) : "(fehlt)", "Kopie eines anderen: " + ToUtf8(name));
        ::DeleteFileW(path.c_str());
    }
}

// Each move takes a temporary name of its own, and none is left behind.
TEST_F(CrossVolume, EachMoveTakesATemporaryNameOfItsOwn) {
    const std::wstring folder = watch + L"\\erfolgreich importiert";
    NamesTaken taken(folder);
    ASSERT_TRUE(taken.watching());
    for (size_t i = 0; i < 2; ++i) {
        WriteBytes(watchFile(L"12345-A.pdf"), std::string(1000 + i, 'a'));
        EXPECT_EQ(MoveIntoFolder(watchFile(L"12345-A.pdf"), folder, L"12345-A.pdf", true),
                  static_cast<DWORD>(ERROR_SUCCESS));
    }
    std::vector<std::wstring> temporary;
    std::wstring all;
    for (const std::wstring& name : taken.upTo(L"zuletzt")) {
        all += name + L" ";
        if (name != L"12345-A.pdf") temporary.push_back(name);
    }
    ASSERT_EQ(temporary.size(), 2u) << ToUtf8(all);
    EXPECT_TRUE(IsTemporaryName(temporary[0])) << ToUtf8(temporary[0]);
    EXPECT_TRUE(IsTemporaryName(temporary[1])) << ToUtf8(temporary[1]);
    EXPECT_NE(temporary[0], temporary[1]);
    EXPECT_EQ(ListNames(folder), L"12345-A.pdf");
}

TEST_F(CrossVolume, FullFailureFolderLeavesTheDocumentInTheWatchFolder) {
    if (!std::getenv("KELVO_XV_FULL")) GTEST_SKIP() << "needs a full volume (mount, as root)";
    const std::wstring path = drop(L"999-X.pdf", std::string(20000, 'x'));
    const std::wstring before = ListNames(watch + L"\\fehlerhafte Dateien");
    startService();
    tick();
    EXPECT_TRUE(Exists(path) && ReadBytes(path) == std::string(20000, 'x'));
    std::wstring now = ListNames(watch + L"\\fehlerhafte Dateien");
    const std::wstring claims = L".KELVOimport|";  // the claims' folder, made by the attempt
    if (now.compare(0, claims.size(), claims) == 0) now.erase(0, claims.size());
    EXPECT_EQ(now, before);  // no partial copy
    int reported = 0;
    std::wstring log;
    for (const auto& line : logMessages()) {
        reported += line.find(L"konnte nicht in den Ordner") != std::wstring::npos;
        log += line + L"\n";
    }
    EXPECT_EQ(reported, 1) << ToUtf8(log);

    // Room again: the next tick moves it.
    const std::wstring filler = watch + L"\\fehlerhafte Dateien\\fuell.bin";
    const std::string fill = ReadBytes(filler);
    ASSERT_TRUE(::DeleteFileW(filler.c_str()));
    tick();
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(failureFile(L"999-X.pdf")) && ReadBytes(failureFile(L"999-X.pdf")) == std::string(20000, 'x'));

    // The volume full again, as a repeated run of this case finds it first.
    ::DeleteFileW(failureFile(L"999-X.pdf").c_str());
    WriteBytes(filler, fill);
}

}  // namespace
}  // namespace kelvo::test
