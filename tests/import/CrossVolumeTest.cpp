// Sorting folders on another volume than the watch folder (prepared by
// cross-volume.sh): the move becomes copy, check, flush, delete, and a failed
// copy never costs the document.
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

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

TEST_F(CrossVolume, FullFailureFolderLeavesTheDocumentInTheWatchFolder) {
    if (!std::getenv("KELVO_XV_FULL")) GTEST_SKIP() << "needs a full volume (mount, as root)";
    const std::wstring path = drop(L"999-X.pdf", std::string(20000, 'x'));
    const std::wstring before = ListNames(watch + L"\\fehlerhafte Dateien");
    startService();
    tick();
    EXPECT_TRUE(Exists(path) && ReadBytes(path) == std::string(20000, 'x'));
    EXPECT_EQ(ListNames(watch + L"\\fehlerhafte Dateien"), before);  // no partial copy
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
