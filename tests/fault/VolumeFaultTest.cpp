// Sorting folders and the archive on volumes of their own that fill up or turn
// read-only between ticks. The volumes are small tmpfs mounts prepared by
// fault-volumes.sh (as root); without them these cases are skipped.
//   KELVO_FAULT_WATCH  the watch folder; its "erfolgreich importiert" and
//                      "fehlerhafte Dateien" are links to two tmpfs volumes
//   KELVO_FAULT_HOME   a program folder whose "Archiv" is a link to a third one
//   KELVO_FAULT_CTL    a Unix script: "<ro|rw> <ok|err|arch> <marker>" remounts a volume
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Text.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr wchar_t kMoveFailure[] = L"konnte nicht in den Ordner";

std::wstring Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? FromAnsi(value) : std::wstring();
}

void ClearFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return;
    do {
        const std::wstring name = fd.cFileName;
        // The links to the volumes stay; only their contents go.
        if (name == L"." || name == L".." || name == L"erfolgreich importiert" || name == L"fehlerhafte Dateien" ||
            name == L"Archiv")
            continue;
        RemoveTree(folder + L"\\" + name);
    } while (::FindNextFileW(find.get(), &fd));
}

class Volume : public FaultFixture {
protected:
    void SetUp() override {
        if (Env("KELVO_FAULT_WATCH").empty()) GTEST_SKIP() << "needs the volumes prepared by fault-volumes.sh";
        FaultFixture::SetUp();
        ctl = std::getenv("KELVO_FAULT_CTL");
        for (const char* v : {"ok", "err", "arch"}) ASSERT_EQ(RunUnixScript(ctl, std::string("rw ") + v), 0u);
        clearAll();
        useWatchFolder(Env("KELVO_FAULT_WATCH"));
    }
    void TearDown() override {
        if (!service) return;
        for (const char* v : {"ok", "err", "arch"}) RunUnixScript(ctl, std::string("rw ") + v);
        clearAll();
        FaultFixture::TearDown();
    }
    void clearAll() {
        const std::wstring w = Env("KELVO_FAULT_WATCH"), h = Env("KELVO_FAULT_HOME");
        for (const std::wstring& folder :
             {w, w + L"\\erfolgreich importiert", w + L"\\fehlerhafte Dateien", h, h + L"\\Archiv"})
            ClearFolder(folder);
    }
    std::wstring folderOf(const char* volume) const {
        const std::string v = volume;
        if (v == "ok") return watch + L"\\erfolgreich importiert";
        if (v == "err") return watch + L"\\fehlerhafte Dateien";
        return program + L"Archiv";
    }
    // Fills the volume to the last byte; `leave` bytes are given back afterwards.
    void fill(const char* volume, long long leave = 0) {
        const std::wstring path = folderOf(volume) + L"\\fuell.bin";
        ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file.valid());
        const std::string chunk(4096, '\0');
        DWORD written = 0;
        long long total = 0;
        while (::WriteFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
               written == chunk.size())
            total += written;
        fillers.push_back(path);
        ASSERT_GT(total, 0);
        if (leave > 0) {
            LARGE_INTEGER end;
            end.QuadPart = std::max(0LL, total - leave);
            ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get()));
        }
        file.reset();
        docs->allowForeign(path);
    }
    void makeRoom() {
        for (const auto& path : fillers) ASSERT_TRUE(::DeleteFileW(path.c_str()));
        fillers.clear();
    }
    void readOnly(const char* volume, bool on) {
        ASSERT_EQ(RunUnixScript(ctl, std::string(on ? "ro " : "rw ") + volume), 0u);
    }

    std::string ctl;
    std::vector<std::wstring> fillers;
};

// --- full volumes, later room again ---------------------------------------------------

struct FullCase {
    bool success, failure;
};

class FullVolume : public Volume, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullVolume, AcceptedDocumentsWaitWithoutBeingHandedOverAgain) {
    if (GetParam().success) fill("ok");
    if (GetParam().failure) fill("err");
    drop(L"12345-A.pdf", 20000);
    drop(L"999-B.pdf", 20000);
    drop(L"777-C.pdf", 20000);
    start();
    ticks(3);
    ASSERT_TRUE(HoldsInvariant(*docs));
    // Where the failure folder's volume is full, no claim can be kept there: no
    // document is worked on at all until there is room.
    const bool noClaims = GetParam().failure;
    const Outcome good = noClaims ? Outcome::Waiting : GetParam().success ? Outcome::Accepted : Outcome::Imported;
    EXPECT_EQ(outcome(L"12345-A.pdf"), good);
    EXPECT_EQ(outcome(L"777-C.pdf"), good);
    EXPECT_EQ(outcome(L"999-B.pdf"), noClaims ? Outcome::Waiting : Outcome::Failed);
    EXPECT_EQ(logCount(kMoveFailure), noClaims ? 0 : GetParam().success ? 2 : 0);
    EXPECT_EQ(feedback.soundsPlayed, noClaims ? 0 : 1);

    makeRoom();
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"777-C.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(Volumes, FullVolume,
                         ::testing::Values(FullCase{true, false}, FullCase{false, true}, FullCase{true, true}),
                         CaseIndexName());

TEST_F(Volume, RoomForOneOfTwoDocuments) {
    fill("ok", 40 * 1024);
    drop(L"12345-A.pdf", 24 * 1024);
    drop(L"12345-B.pdf", 24 * 1024);
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    const auto r = report();
    EXPECT_EQ((r.outcome(L"12345-A.pdf") == Outcome::Imported) + (r.outcome(L"12345-B.pdf") == Outcome::Imported), 1);
    EXPECT_EQ((r.outcome(L"12345-A.pdf") == Outcome::Accepted) + (r.outcome(L"12345-B.pdf") == Outcome::Accepted), 1);
    makeRoom();
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"12345-B.pdf"), Outcome::Imported);
}

TEST_F(Volume, FullSuccessVolumeKeepsTheEarlierDocumentOfTheSameName) {
    WriteBytes(folderOf("ok") + L"\\12345-A.pdf", "alte Fassung");
    docs->allowForeign(folderOf("ok") + L"\\12345-A.pdf");
    fill("ok");
    drop(L"12345-A.pdf", 20000);
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Accepted);
    EXPECT_EQ(ReadBytes(folderOf("ok") + L"\\12345-A.pdf"), "alte Fassung");  // not given up for nothing
    makeRoom();
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
}

// --- a sorting folder turns read-only between ticks --------------------------------

struct ReadOnlyCase {
    const char* volume;
};

class ReadOnlyVolume : public Volume, public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyVolume, DocumentsWaitUntilItIsWritableAgain) {
    drop(L"12345-Vorher.pdf");
    drop(L"999-Vorher.pdf");
    start();
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    readOnly(GetParam().volume, true);
    drop(L"12345-A.pdf");
    drop(L"999-B.pdf");
    ticks(3);
    ASSERT_TRUE(HoldsInvariant(*docs));
    // A read-only failure folder keeps no claim: nothing is worked on until it is writable.
    const bool ok = std::string(GetParam().volume) == "ok";
    EXPECT_EQ(outcome(L"12345-A.pdf"), ok ? Outcome::Accepted : Outcome::Waiting);
    EXPECT_EQ(outcome(L"999-B.pdf"), ok ? Outcome::Failed : Outcome::Waiting);
    EXPECT_EQ(logCount(kMoveFailure), ok ? 1 : 0);

    readOnly(GetParam().volume, false);
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

INSTANTIATE_TEST_SUITE_P(Volumes, ReadOnlyVolume, ::testing::Values(ReadOnlyCase{"ok"}, ReadOnlyCase{"err"}),
                         CaseIndexName());

// --- odd targets on another volume -----------------------------------------------------

TEST_F(Volume, ReadOnlyFileOfTheSameNameOnTheOtherVolumeIsReplaced) {
    WriteBytes(folderOf("ok") + L"\\12345-A.pdf", "alte Fassung");
    ASSERT_TRUE(::SetFileAttributesW((folderOf("ok") + L"\\12345-A.pdf").c_str(), FILE_ATTRIBUTE_READONLY));
    docs->allowForeign(folderOf("ok") + L"\\12345-A.pdf");
    drop(L"12345-A.pdf");
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
}

TEST_F(Volume, LongestNameReachesTheSuccessFolderOnTheOtherVolume) {
    // The longest name whose path in the watch folder programs not made for long
    // paths still open (MAX_PATH - 1 characters); in the sorting folder it is longer.
    const std::wstring name = L"12345-" + std::wstring(MAX_PATH - 1 - (watch.size() + 1) - 10, L'c') + L".pdf";
    drop(name);
    WriteBytes(folderOf("ok") + L"\\" + name, "alte Fassung");  // so that it replaces
    docs->allowForeign(folderOf("ok") + L"\\" + name);
    // A name of 255 characters, the longest the file system takes: beyond that
    // limit, failed, and moved through its long form onto the other volume.
    const std::wstring failed = L"12345-" + std::wstring(245, L'd') + L".pdf";
    drop(failed);
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(name), Outcome::Imported);
    EXPECT_EQ(outcome(failed), Outcome::Failed);
}

TEST_F(Volume, ReadOnlyDocumentsCrossToTheOtherVolumes) {
    // Across volumes a move is copy and delete, and a read-only file cannot be deleted.
    for (const wchar_t* name : {L"12345-A.pdf", L"999-B.pdf"}) {
        drop(name);
        ASSERT_TRUE(::SetFileAttributesW(watchFile(name).c_str(), FILE_ATTRIBUTE_READONLY));
    }
    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-B.pdf"), Outcome::Failed);
}

// --- the archive's own volume is full ------------------------------------------------------

TEST_F(Volume, FullArchiveRefusesAndStoresNothingHalfway) {
    useProgramFolder(Env("KELVO_FAULT_HOME"));
    drop(L"12345-Vorher.pdf", 3000);
    start();
    tick();
    ASSERT_EQ(outcome(L"12345-Vorher.pdf"), Outcome::Imported);
    fill("arch");
    drop(L"12345-A.pdf", 20000);
    drop(L"777-B.pdf", 20000);
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-A.pdf"), Outcome::Failed);  // refused by the archive (24)
    EXPECT_EQ(outcome(L"777-B.pdf"), Outcome::Failed);
    makeRoom();
    drop(L"12345-C.pdf", 20000);
    tick();
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-C.pdf"), Outcome::Imported);
}

}  // namespace
}  // namespace kelvo::test
