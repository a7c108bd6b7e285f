// The real program filing documents into the stand-in archive: started from
// another working folder; killed between the archive's acceptance and the
// move, then started again; taken down by the archive library itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/MonthFolder.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LocaleFormat.h"
#include "support/Settings.h"
#include "tests/app/ui/UiTest.h"

namespace kelvo::ui {
namespace {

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
    ASSERT_TRUE(WaitFor([&] { return test::Exists(imported) || test::Exists(failed); }));
    EXPECT_TRUE(test::Exists(imported)) << "the archive did not take the document";
    EXPECT_EQ(ArchiveRecords(folder).size(), 1u);
    EXPECT_EQ(test::ListNames(elsewhere.path()), L"");  // nothing written where it was started
    app.close();
    EXPECT_EQ(app.exitCode(), 0u);
}

// "Monatsordner=1" in the settings file: the program files into the folder of
// the month of filing inside the success folder, and leaves the line as it is.
// (The month is the program's local one: read here before and after, so that
// a month that turns meanwhile is no failure.)
TEST(ImportRun, WithMonthFoldersTheDocumentGoesIntoTheFolderOfItsMonth) {
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticService(folder);
    folder.setSetting(kKeyMonthFolders, L"1");
    const std::string settings = test::ReadBytes(folder / L"KELVOimport.ini");
    const std::wstring document = watch + L"\\12345-Befund.pdf";
    test::WriteBytes(document, "Inhalt");
    const std::wstring monthBefore = MonthFolderName(LocalNow());

    RunningApp app(folder.exe(), folder.path());
    EXPECT_EQ(app.confirmMessagesUntilShown(), std::vector<std::wstring>{});
    ASSERT_TRUE(WaitFor([&] { return !test::Exists(document); }, 20000));
    const std::wstring monthAfter = MonthFolderName(LocalNow());
    const std::wstring success = watch + L"\\erfolgreich importiert\\";
    const bool inItsMonth = test::Exists(success + monthBefore + L"\\12345-Befund.pdf") ||
                            test::Exists(success + monthAfter + L"\\12345-Befund.pdf");
    EXPECT_TRUE(inItsMonth) << ToUtf8(test::ListNames(success));
    EXPECT_EQ(test::ListFileNames(success), L"");
    EXPECT_EQ(ArchiveRecords(folder).size(), 1u);
    app.close();
    EXPECT_EQ(test::ReadBytes(folder / L"KELVOimport.ini"), settings);
}

// The program dies after the archive accepted a document and before the
// document left the watch folder (here a file held open stands where the
// success folder was, so the move waits); started again, it only moves the
// document: the archive holds it once.
TEST(ImportRun, KilledBeforeTheMoveFilesTheDocumentOnceAfterTheRestart) {
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticService(folder);
    const std::wstring success = watch + L"\\erfolgreich importiert";
    const std::wstring document = watch + L"\\12345-Befund.pdf";
    {
        RunningApp app(folder.exe(), folder.path());
        ASSERT_TRUE(app.waitShown());
        ASSERT_TRUE(::RemoveDirectoryW(success.c_str()));
        test::WriteBytes(success, "kein Ordner");
        kelvo::ScopedFile block(::CreateFileW(success.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(block);
        test::WriteBytes(document, "Inhalt");
        ASSERT_TRUE(WaitFor([&] { return app.activity().find(L"konnte nicht in den Ordner") != std::wstring::npos; }));
        ASSERT_EQ(ArchiveRecords(folder).size(), 1u);
        ASSERT_TRUE(test::Exists(document));
        ASSERT_TRUE(::TerminateProcess(app.process(), 9));
        ASSERT_TRUE(app.waitExit());
        block.reset();
        ASSERT_TRUE(::DeleteFileW(success.c_str()));
    }
    EXPECT_TRUE(test::Exists(folder / L"KELVOimport.pending"));

    RunningApp again(folder.exe(), folder.path());
    ASSERT_TRUE(again.waitShown());
    EXPECT_TRUE(WaitFor([&] { return !test::Exists(document); }));
    EXPECT_EQ(test::ReadBytes(success + L"\\12345-Befund.pdf"), "Inhalt");
    EXPECT_EQ(ArchiveRecords(folder).size(), 1u);
    // The record goes just after the move.
    EXPECT_TRUE(WaitFor([&] { return !test::Exists(folder / L"KELVOimport.pending"); }));
    again.close();
}

// The archive library dies inside WriteExtDokPatient after it has stored a
// document (a document its own code cannot digest, say): the program ends, its
// log names the document and the exception. Started again, twice, the program
// never hands that document over again: it goes to the failure folder with one
// report that asks for the archive to be checked, and the others are imported.
TEST(ImportRun, DocumentWhoseHandoffCrashedTheLibraryIsNeverHandedOverAgain) {
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticService(folder);
    test::WriteBytes(folder / L"Simulation.ini", "[Simulation]\r\nAbsturz_4711=1\r\n");
    const std::wstring damaged = watch + L"\\4711-Befund.pdf";
    test::WriteBytes(damaged, "unverdaulich");
    {
        RunningApp app(folder.exe(), folder.path());
        ASSERT_TRUE(app.waitExit()) << "the library's crash should end the program";
        EXPECT_EQ(app.exitCode(), 0xC0000005u);
        EXPECT_TRUE(app.visibleWindows(L"#32770").empty());
    }
    ASSERT_EQ(ArchiveRecords(folder).size(), 1u);
    EXPECT_TRUE(test::Exists(damaged));
    const std::wstring crashLine = L"Die Archivbibliothek KelvoEdaUtils.dll ist in WriteExtDokPatient bei der Datei " +
                                   damaged + L" abgestürzt (Ausnahme 0xC0000005).";
    EXPECT_NE(folder.log().find(crashLine), std::wstring::npos) << ToUtf8(folder.log());

    test::WriteBytes(watch + L"\\12345-Brief.pdf", "verdaulich");
    const std::wstring cutShort = L"Datei " + damaged + L" wird nicht erneut an das Archiv übergeben";
    for (int run = 0; run < 2; ++run) {
        RunningApp again(folder.exe(), folder.path());
        ASSERT_TRUE(again.waitShown());
        ASSERT_TRUE(WaitFor([&] { return !test::Exists(damaged) && !test::Exists(watch + L"\\12345-Brief.pdf"); }));
        again.close();
        EXPECT_EQ(again.exitCode(), 0u);
    }
    EXPECT_EQ(test::ReadBytes(watch + L"\\fehlerhafte Dateien\\4711-Befund.pdf"), "unverdaulich");
    EXPECT_EQ(test::ReadBytes(watch + L"\\erfolgreich importiert\\12345-Brief.pdf"), "verdaulich");
    EXPECT_EQ(ArchiveRecords(folder).size(), 2u);  // the damaged document once, the letter once
    const std::wstring log = folder.log();
    size_t reports = 0;
    for (size_t at = log.find(cutShort); at != std::wstring::npos; at = log.find(cutShort, at + 1)) ++reports;
    EXPECT_EQ(reports, 1u);
}

// A worker thread of the archive library dies in the middle of a handoff:
// the program ends at once with the exception's code, never waiting in an
// error dialog (under Wine, winedbg's) with its claim and the exchange's turn
// held. The log names the call and the document; the record of the handoff
// under way stays, so that the next start fails the document for a person to
// check and never hands it over again.
TEST(ImportRun, ACrashOnALibraryThreadEndsTheProgramAndLeavesTheRecord) {
    ProgramFolder folder;
    const std::wstring watch = PrepareAutomaticService(folder);
    test::WriteBytes(folder / L"Simulation.ini", "[Simulation]\r\nAbsturzImThread_4711=1\r\n");
    const std::wstring document = watch + L"\\4711-Befund.pdf";
    test::WriteBytes(document, "Inhalt");
    {
        RunningApp app(folder.exe(), folder.path());
        ASSERT_TRUE(app.waitExit(60000)) << "the crash should end the program, not leave it waiting in a dialog";
        EXPECT_EQ(app.exitCode(), 0xC0000005u);
    }
    EXPECT_TRUE(test::Exists(document));
    EXPECT_TRUE(ArchiveRecords(folder).empty());
    const std::wstring crashLine = L"Die Archivbibliothek KelvoEdaUtils.dll ist in WriteExtDokPatient bei der Datei " +
                                   document + L" abgestürzt (Ausnahme 0xC0000005).";
    EXPECT_NE(folder.log().find(crashLine), std::wstring::npos) << ToUtf8(folder.log());

    RunningApp again(folder.exe(), folder.path());
    ASSERT_TRUE(again.waitShown());
    const std::wstring failed = watch + L"\\fehlerhafte Dateien\\4711-Befund.pdf";
    EXPECT_TRUE(WaitFor([&] { return test::Exists(failed); }, 30000));
    EXPECT_EQ(test::ReadBytes(failed), "Inhalt");
    const std::wstring cutShort = L"Datei " + document + L" wird nicht erneut an das Archiv übergeben";
    EXPECT_TRUE(WaitFor([&] { return folder.log().find(cutShort) != std::wstring::npos; })) << ToUtf8(folder.log());
    EXPECT_TRUE(ArchiveRecords(folder).empty());
    again.close();
    EXPECT_EQ(again.exitCode(), 0u);
}

}  // namespace
}  // namespace kelvo::ui
