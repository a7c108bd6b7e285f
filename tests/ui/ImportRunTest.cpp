// The real program filing documents into the stand-in archive: started from
// another working folder, and killed between the archive's acceptance and the
// move, then started again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Settings.h"
#include "tests/ui/UiTest.h"

namespace kelvo::ui {
namespace {

// Records of the stand-in archive's index in a program folder (header left out).
std::vector<std::string> ArchiveRecords(const ProgramFolder& folder) {
    const std::wstring index = folder / L"Archiv\\index.csv";
    if (!test::Exists(index)) return {};
    std::vector<std::string> lines = test::SplitCrLfLines(test::ReadBytes(index));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// A program folder with a watch folder and the service started at start-up.
std::wstring PrepareAutomaticService(const ProgramFolder& folder) {
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyAutoService, L"True");
    return watch;
}

// Started from a command prompt in another folder (or a shortcut without a
// working folder): the archive library still finds the handoff document and its
// own files, because the program makes its own folder the current folder.
TEST(ImportRun, StartedFromAnotherFolderFilesTheDocument) {
    test::TempDir elsewhere;
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticService(folder);
    test::WriteBytes(watch + L"\\12345-Befund.pdf", "Inhalt");

    RunningApp app(folder.exe(), elsewhere.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{});
    const std::wstring imported = watch + L"\\erfolgreich importiert\\12345-Befund.pdf";
    const std::wstring failed = watch + L"\\fehlerhafte Dateien\\12345-Befund.pdf";
    ASSERT_TRUE(WaitFor([&] { return test::Exists(imported) || test::Exists(failed); }, 20000));
    EXPECT_TRUE(test::Exists(imported)) << "the archive did not take the document";
    EXPECT_EQ(ArchiveRecords(folder).size(), 1u);
    EXPECT_EQ(test::ListNames(elsewhere.path()), L"");  // nothing written where it was started
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// The program dies after the archive accepted a document and before the
// document left the watch folder (here the success folder is gone, so the move
// waits); started again, it only moves the document: the archive holds it once.
TEST(ImportRun, KilledBeforeTheMoveFilesTheDocumentOnceAfterTheRestart) {
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticService(folder);
    const std::wstring success = watch + L"\\erfolgreich importiert";
    const std::wstring document = watch + L"\\12345-Befund.pdf";
    {
        RunningApp app(folder.exe(), folder.path());
        ASSERT_TRUE(app.waitShown());
        ASSERT_TRUE(::RemoveDirectoryW(success.c_str()));
        test::WriteBytes(document, "Inhalt");
        ASSERT_TRUE(WaitFor([&] { return app.activity().find(L"konnte nicht in den Ordner") != std::wstring::npos; },
                            20000));
        ASSERT_EQ(ArchiveRecords(folder).size(), 1u);
        ASSERT_TRUE(test::Exists(document));
        ASSERT_TRUE(::TerminateProcess(app.process(), 9));
        ASSERT_TRUE(app.waitExit());
    }
    EXPECT_TRUE(test::Exists(folder / L"KELVOimport.pending"));

    RunningApp again(folder.exe(), folder.path());
    ASSERT_TRUE(again.waitShown());
    EXPECT_TRUE(WaitFor([&] { return !test::Exists(document); }, 20000));
    EXPECT_EQ(test::ReadBytes(success + L"\\12345-Befund.pdf"), "Inhalt");
    EXPECT_EQ(ArchiveRecords(folder).size(), 1u);
    EXPECT_FALSE(test::Exists(folder / L"KELVOimport.pending"));
    again.close();
}

}  // namespace
}  // namespace kelvo::ui
