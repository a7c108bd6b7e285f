// The site check ("Systemprüfung"): one table of cases on real program
// folders, watch folders and stand-in libraries, each with its line and the
// exit code of KELVOimport.exe /pruefen. Cases for a program of the other
// machine (a 64-bit library beside the 32-bit program, when this build is
// 64-bit) are judged through the check itself with that machine: this PC runs
// no 32-bit program.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/SiteCheck.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/Settings.h"
#include "tests/TestSupport.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::test {
namespace {

using ui::ProgramFolder;

// Each case turns an Arrangement into a real program folder, with settings and, if asked for, a
// Startup shortcut, and calls RunSiteCheck on it directly. One line must carry the expected state
// and text, and no other line may fail. If the case's machine is the one this build has,
// RunCheckCommand then starts the program in the same folder, and its exit code and report must
// agree with the direct result. The tests after the table run the program alone and look at what
// it leaves behind, at the trial lookup and at a report that cannot be written. Folder contents,
// settings and shortcut have to be in place before either run, because both read them from disk.
constexpr WORD kI386 = IMAGE_FILE_MACHINE_I386;
constexpr WORD kAmd64 = IMAGE_FILE_MACHINE_AMD64;

bool Contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }

// Whatever is not kI386 counts as x86_64, so pass one of the two constants above.
std::wstring MachineFolder(WORD machine) { return machine == kI386 ? L"i686" : L"x86_64"; }

// A stand-in library of standins/<machine>/<variant>.
std::wstring StandIn(WORD machine, const std::wstring& variant) {
    // The variants share one file name and differ by folder, so a copy keeps the name under which
    // the program folder holds its library.
    return TestProgramFolder() + L"standins\\" + MachineFolder(machine) + L"\\" + variant + L"\\KelvoEdaUtils.dll";
}

// A failed ASSERT leaves this helper but not the calling test, which goes on without the library
// and fails there as well. An existing file at the target is overwritten.
void Copy(const std::wstring& from, const std::wstring& to) {
    ASSERT_TRUE(::CopyFileW(from.c_str(), to.c_str(), FALSE)) << ToUtf8(from);
}

// A folder nobody may write into, even root under Wine (which keeps no
// read-only flag on folders): a link to a folder of /proc.
bool MakeUnwritableFolder(const std::wstring& path) { return MakeSymbolicLink(DosPath("/proc/1"), path); }

// The shortcut KELVOimport.exe.lnk in the user's Startup folder, saved with
// the target and working folder given; removed again when the test ends.
class StartupShortcut {
public:
    // Needs COM initialised on this thread, which is what com_ of the fixture is for. The link
    // goes into the real Startup folder of the user, the same one that SitePlace names and the
    // started program looks into.
    StartupShortcut(const std::wstring& target, const std::wstring& workingFolder) {
        path_ = ShortcutPathIn(GetShellFolder(CSIDL_STARTUP), kExecutableName);
        ComPtr<IShellLinkW> link;
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(SUCCEEDED(
            ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receiveVoid())));
        link->SetPath(target.c_str());
        link->SetWorkingDirectory(workingFolder.c_str());
        // Target and working folder exist only in the link object until IPersistFile writes them
        // to the .lnk file.
        ComPtr<IPersistFile> file;
        link->QueryInterface(IID_IPersistFile, file.receiveVoid());
        EXPECT_TRUE(SUCCEEDED(file->Save(path_.c_str(), TRUE)));
    }
    // Also runs when an ASSERT ends the test early, so a wrong shortcut does not stay behind for
    // the next case.
    ~StartupShortcut() { ::DeleteFileW(path_.c_str()); }

private:
    std::wstring path_;
};

// KELVOimport.exe /pruefen [number] in its folder: the exit code, the report.
struct CommandLineRun {
    // Stays at this value when the program cannot be started. No test expects it, so such a run
    // cannot pass for a result of 0, 1 or 2.
    DWORD exitCode = 0xFFFFFFFF;
    // Without the byte-order mark; empty when no report file was found.
    std::wstring report;
};

// Runs the program to its end and collects both results. An empty number leaves the argument out;
// a given one follows /pruefen unquoted, so it must not contain spaces.
CommandLineRun RunCheckCommand(const ProgramFolder& folder, const std::wstring& patientNumber = {}) {
    // The path is quoted because it may contain spaces. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring command = L"\"" + folder.exe() + L"\" /pruefen";
    if (!patientNumber.empty()) command += L" " + patientNumber;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    CommandLineRun run;
    // Started from another folder: the check works in the program's own.
    if (!::CreateProcessW(folder.exe().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          TestProgramFolder().c_str(), &startup, &info)) {
        // A function that returns a value cannot use ASSERT, so the failure is recorded and the
        // untouched defaults go back to the caller.
        ADD_FAILURE() << "cannot start " << ToUtf8(folder.exe());
        return run;
    }
    // CreateProcessW hands over two handles, and the caller has to close both, though the thread's
    // is not used here.
    ScopedHandle process(info.hProcess);
    ScopedHandle thread(info.hThread);
    // Waits two minutes at most. If the program hangs, this expectation fails and the exit code
    // read next is STILL_ACTIVE (259), which no test expects either.
    EXPECT_EQ(::WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.get(), &run.exitCode);
    // The report is looked for beside the program although the process was started in the tests'
    // folder, so a program that wrote to its current folder would be noticed here.
    const std::wstring reportPath = folder / L"KELVOimport-Systempruefung.txt";
    if (FileExists(reportPath)) {
        const std::string bytes = ReadBytes(reportPath);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE") << "UTF-16 with byte-order mark";
        // Skips the two bytes of the mark and counts two bytes for each character: a file of 12
        // bytes gives (12 - 2) / 2 = 5 characters.
        run.report.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    }
    return run;
}

// Everything a case may change about a program folder as a practice has it.
struct Arrangement {
    enum class Library { Sim, None, NotPe, Good, NoExports, MissingHelper } library = Library::Sim;
    // Matters for Good, NoExports and MissingHelper, which are copied from the folder of this
    // machine.
    WORD libraryMachine = kProgramMachine;
    // The machine the check is told to judge for. If it differs from kProgramMachine, the case
    // ends before the program is started.
    WORD programMachine = kProgramMachine;
    // Missing and Unwritable both start without the folder; Unwritable then puts a link in its
    // place.
    enum class Temp { Present, Missing, Unwritable } temp = Temp::Present;
    enum class Watch { Present, Unset, Missing, Unwritable, ProgramFolder, SortingFolder } watch = Watch::Present;
    // NotChosen leaves the setting alone. The other values switch it on, and Missing does so
    // without saving a shortcut.
    enum class Autostart { NotChosen, Missing, Elsewhere, OtherWorkingFolder, Right } autostart = Autostart::NotChosen;
};

struct Case {
    const char* name;
    Arrangement arrangement;
    CheckState state;         // of the line concerned
    std::wstring lineBegins;  // the line concerned: its beginning
    std::wstring lineHolds;   // and what it says
};

// Makes googletest print the name of a failing case where it would otherwise dump the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class SiteCheckCases : public ::testing::TestWithParam<Case> {
protected:
    // Says what ProgramFolder must leave out, so that the place is free for what the test body
    // puts there.
    ProgramFolder::Parts Parts(const Arrangement& a) {
        ProgramFolder::Parts parts;
        parts.library = a.library == Arrangement::Library::Sim;
        parts.temp = a.temp == Arrangement::Temp::Present;
        return parts;
    }
    // As a member of the fixture it outlives the locals of the test body, so the shortcut's COM
    // objects are released first.
    ScopedCoInit com_;
};

// Gives the first match, or null if there is none. The pointer goes into the vector, which must
// stay alive and unchanged while it is used. A text shorter than the start simply does not match.
const CheckLine* LineBeginningWith(const std::vector<CheckLine>& lines, const std::wstring& start) {
    for (const CheckLine& line : lines)
        if (line.text.compare(0, start.size(), start) == 0) return &line;
    return nullptr;
}

// The same arrangement reaches the check in two ways: as fields of SitePlace for the direct call,
// and as settings and files for the program. A new kind of arrangement has to be set in both, or
// the two runs judge different sites.
TEST_P(SiteCheckCases, SaysWhatIsWrongAndTheExitCodeFollows) {
    const Case& c = GetParam();
    const Arrangement& a = c.arrangement;
    ProgramFolder folder(Parts(a));
    const std::wstring dll = folder / L"KelvoEdaUtils.dll";
    switch (a.library) {
    case Arrangement::Library::Sim:
    case Arrangement::Library::None:
        break;
    case Arrangement::Library::NotPe:
        // Plain text has no executable header, so the check must refuse it as no library at all
        // before any question of machine or functions.
        WriteBytes(dll, "Dies ist keine Bibliothek.");
        break;
    case Arrangement::Library::Good:
        Copy(StandIn(a.libraryMachine, L"good"), dll);
        break;
    case Arrangement::Library::NoExports:
        Copy(StandIn(a.libraryMachine, L"noexports"), dll);
        break;
    case Arrangement::Library::MissingHelper:
        Copy(StandIn(a.libraryMachine, L"missinghelper"), dll);
        break;
    }
    // Works because Parts left Temp out: the link needs a free name.
    if (a.temp == Arrangement::Temp::Unwritable) {
        ASSERT_TRUE(MakeUnwritableFolder(folder / L"Temp"));
    }

    // Stays empty for Unset, and then no setting is written either.
    std::wstring watch;
    switch (a.watch) {
    case Arrangement::Watch::Present:
        watch = folder.makeWatchFolder();
        break;
    case Arrangement::Watch::Unset:
        break;
    case Arrangement::Watch::Missing:
        // Neither of the two folders is created.
        watch = folder / L"Freigabe\\Scans";
        break;
    case Arrangement::Watch::Unwritable:
        watch = folder / L"Eingang";
        ASSERT_TRUE(MakeUnwritableFolder(watch));
        break;
    case Arrangement::Watch::ProgramFolder:
        watch = folder.path();
        break;
    case Arrangement::Watch::SortingFolder:
        // Carries the name of a sorting folder and is created, so that the failure comes from the
        // name and not from a missing folder.
        watch = folder.makeWatchFolder() + L"\\fehlerhafte Dateien";
        MakeDir(watch);
        break;
    }
    if (!watch.empty()) folder.setSetting(kKeyWatchFolder, watch);

    // The check gets the program folder with a closing backslash, while path() and the watch
    // folder come without one.
    const std::wstring programFolder = folder.path() + L"\\";
    const std::wstring program = folder.exe();
    // Declared at the level of the test so that the shortcut is still there when the program runs
    // at the end, and not just for the direct check.
    std::unique_ptr<StartupShortcut> shortcut;
    switch (a.autostart) {
    case Arrangement::Autostart::NotChosen:
        break;
    case Arrangement::Autostart::Missing:
        break;
    case Arrangement::Autostart::Elsewhere:
        // Target and working folder are both wrong here; the case expects the line to speak of the
        // target.
        shortcut = std::make_unique<StartupShortcut>(L"C:\\KELVO\\Alt\\KELVOimport.exe", L"C:\\KELVO\\Alt");
        break;
    case Arrangement::Autostart::OtherWorkingFolder:
        // The expected line quotes this folder in the same spelling, so change both together.
        shortcut = std::make_unique<StartupShortcut>(program, L"C:\\windows");
        break;
    case Arrangement::Autostart::Right:
        shortcut = std::make_unique<StartupShortcut>(program, folder.path());
        break;
    }
    if (a.autostart != Arrangement::Autostart::NotChosen) folder.setSetting(kKeyStartWithWindows, L"True");

    // The check itself, with the case's machine for the program.
    SitePlace place;
    place.programFolder = programFolder;
    place.watchFolder = watch;
    place.autostartChosen = a.autostart != Arrangement::Autostart::NotChosen;
    place.startupFolder = GetShellFolder(CSIDL_STARTUP);
    place.logPath = folder / L"KELVOimport.log";
    place.programMachine = a.programMachine;
    const std::vector<CheckLine> lines = RunSiteCheck(place, {});
    const CheckLine* line = LineBeginningWith(lines, c.lineBegins);
    // Fatal, because the line is dereferenced from here on. The whole report goes into the message
    // to show which lines there were instead.
    ASSERT_NE(line, nullptr) << ToUtf8(CheckReport(lines));
    EXPECT_EQ(line->state, c.state) << ToUtf8(line->text);
    EXPECT_TRUE(Contains(line->text, c.lineHolds)) << ToUtf8(line->text);
    // Only the line concerned fails.
    for (const CheckLine& other : lines)
        if (&other != line) {
            // The line concerned is left out by address, not by text. Hints are allowed on the
            // others, for instance about sorting folders that do not exist yet.
            EXPECT_NE(other.state, CheckState::Failed) << ToUtf8(other.text);
        }
    // A hint does not count as a failure: TempMissing expects 1, ShortcutRight 0.
    const DWORD expectedExit = c.state == CheckState::Failed ? 1 : 0;

    // The same through the program, where this PC can run it.
    if (a.programMachine != kProgramMachine) return;
    const CommandLineRun run = RunCheckCommand(folder);
    EXPECT_EQ(run.exitCode, expectedExit) << ToUtf8(run.report);
    // A state that is neither Failed nor Ok is reported as a hint.
    const std::wstring prefix = c.state == CheckState::Failed ? L"FEHLER: "
                                : c.state == CheckState::Ok   ? L"OK: "
                                                              : L"HINWEIS: ";
    // The line breaks on both sides make this a match of the complete line, so the program must
    // word it exactly as the direct check did.
    EXPECT_TRUE(Contains(run.report, L"\r\n" + prefix + line->text + L"\r\n")) << ToUtf8(run.report);
    // The singular holds because the loop above allowed no second failure.
    // NoLookupWhileTheLibraryIsWrong covers the plural.
    EXPECT_TRUE(Contains(run.report, expectedExit ? L"Ergebnis: 1 Punkt braucht Abhilfe (FEHLER).\r\n"
                                                  : L"Ergebnis: Alles in Ordnung.\r\n"));
}

// Starts from the defaults, a site where everything is in place, so a case names just what
// differs.
Arrangement With(const std::function<void(Arrangement&)>& change) {
    Arrangement a;
    change(a);
    return a;
}

// For a 64-bit build this is kI386, for a 32-bit build kAmd64.
constexpr WORD kOtherMachine = kProgramMachine == kI386 ? kAmd64 : kI386;

// The name of a case becomes part of the test's name, so it must be unique and made of letters and
// digits. The German texts are compared literally and have to change together with the wording of
// the check.
INSTANTIATE_TEST_SUITE_P(
    SiteCheck, SiteCheckCases,
    ::testing::Values(
        Case{"AllInPlace", {}, CheckState::Ok, L"Archivbibliothek: ", L"und lässt sich laden."},
        Case{"LibraryMissing", With([](Arrangement& a) { a.library = Arrangement::Library::None; }), CheckState::Failed,
             L"Archivbibliothek: ",
             L"KelvoEdaUtils.dll fehlt. Bitte legen Sie die " + BitnessText(kProgramMachine) +
                 L"-Ausgabe der KelvoEdaUtils.dll des Archivherstellers in den Programmordner."},
        Case{"LibraryNoImage", With([](Arrangement& a) { a.library = Arrangement::Library::NotPe; }),
             CheckState::Failed, L"Archivbibliothek: ", L"ist keine Programmbibliothek."},
        Case{"StandInOfThisMachine", With([](Arrangement& a) { a.library = Arrangement::Library::Good; }),
             CheckState::Ok, L"Archivbibliothek: ",
             L"ist vorhanden (" + BitnessText(kProgramMachine) +
                 L") und bietet GetPatient und "
                 L"WriteExtDokPatient an und lässt sich laden."},
        // The library of the other machine beside the program that runs here.
        Case{"LibraryOfOtherBitness", With([](Arrangement& a) {
                 // The program's machine stays the default, so this mismatch is also tried with
                 // the real program.
                 a.library = Arrangement::Library::Good;
                 a.libraryMachine = kOtherMachine;
             }),
             CheckState::Failed, L"Archivbibliothek: ",
             L"ist eine " + BitnessText(kOtherMachine) + L"-Bibliothek; dieses Programm ist ein " +
                 BitnessText(kProgramMachine) + L"-Programm und kann sie nicht laden."},
        // A 64-bit library beside the 32-bit program and the reverse, judged
        // for the program of the other machine.
        Case{"SixtyFourBitLibraryBesideThirtyTwoBitProgram", With([](Arrangement& a) {
                 // Both machines are fixed here and in the reverse case below. In a 64-bit build
                 // this one ends after the direct check, while the reverse one runs the program
                 // too.
                 a.library = Arrangement::Library::Good;
                 a.libraryMachine = kAmd64;
                 a.programMachine = kI386;
             }),
             CheckState::Failed, L"Archivbibliothek: ",
             L"ist eine 64-Bit-Bibliothek; dieses Programm ist ein 32-Bit-Programm und kann sie nicht laden. Bitte "
             L"legen "
             L"Sie die 32-Bit-Ausgabe der KelvoEdaUtils.dll des Archivherstellers in den Programmordner."},
        Case{"ThirtyTwoBitLibraryBesideSixtyFourBitProgram", With([](Arrangement& a) {
                 a.library = Arrangement::Library::Good;
                 a.libraryMachine = kI386;
                 a.programMachine = kAmd64;
             }),
             CheckState::Failed, L"Archivbibliothek: ",
             L"ist eine 32-Bit-Bibliothek; dieses Programm ist ein 64-Bit-Programm und kann sie nicht laden."},
        Case{"RightBitnessForTheOtherProgram", With([](Arrangement& a) {
                 // The pair fits, but this process cannot load a library of the other machine. The
                 // expected line therefore ends after the two functions and does not claim that
                 // the library loads.
                 a.library = Arrangement::Library::Good;
                 a.libraryMachine = kOtherMachine;
                 a.programMachine = kOtherMachine;
             }),
             CheckState::Ok, L"Archivbibliothek: ", L"bietet GetPatient und WriteExtDokPatient an."},
        Case{"LibraryWithoutTheFunctions", With([](Arrangement& a) { a.library = Arrangement::Library::NoExports; }),
             CheckState::Failed, L"Archivbibliothek: ",
             L"bietet GetPatient und WriteExtDokPatient nicht an: Es ist nicht die Archivbibliothek, die dieses "
             L"Programm braucht."},
        Case{"LibraryWithoutTheFunctionsOtherMachine", With([](Arrangement& a) {
                 // Here too the missing functions have to be found without running the library.
                 a.library = Arrangement::Library::NoExports;
                 a.libraryMachine = kOtherMachine;
                 a.programMachine = kOtherMachine;
             }),
             CheckState::Failed, L"Archivbibliothek: ", L"bietet GetPatient und WriteExtDokPatient nicht an"},
        Case{"LibraryWhoseOwnModuleIsMissing",
             With([](Arrangement& a) { a.library = Arrangement::Library::MissingHelper; }), CheckState::Failed,
             L"Archivbibliothek: ",
             L"lässt sich nicht laden, weil die Datei KelvoHilfe.dll fehlt, die sie selbst braucht."},
        Case{"TempMissing", With([](Arrangement& a) { a.temp = Arrangement::Temp::Missing; }), CheckState::Failed,
             L"Ordner Temp: ", L"\\Temp fehlt. Bitte legen Sie den Ordner an"},
        Case{"TempNotWritable", With([](Arrangement& a) { a.temp = Arrangement::Temp::Unwritable; }),
             CheckState::Failed, L"Ordner Temp: In ", L"kann nicht geschrieben werden: "},
        Case{"WatchFolderUnset", With([](Arrangement& a) { a.watch = Arrangement::Watch::Unset; }), CheckState::Failed,
             L"Überwachungsverzeichnis: ", L"Es ist keins eingestellt."},
        Case{"WatchFolderMissing", With([](Arrangement& a) { a.watch = Arrangement::Watch::Missing; }),
             CheckState::Failed, L"Überwachungsverzeichnis: ", L"\\Freigabe\\Scans ist nicht zu erreichen: "},
        Case{"WatchFolderNotWritable", With([](Arrangement& a) { a.watch = Arrangement::Watch::Unwritable; }),
             CheckState::Failed, L"Überwachungsverzeichnis: In ", L"\\Eingang kann nicht geschrieben werden: "},
        Case{"WatchFolderIsTheProgramFolder", With([](Arrangement& a) { a.watch = Arrangement::Watch::ProgramFolder; }),
             CheckState::Failed, L"Überwachungsverzeichnis: ",
             L"kann nicht überwacht werden: Es ist der Programmordner oder ein Ordner darüber."},
        Case{"WatchFolderIsASortingFolder", With([](Arrangement& a) { a.watch = Arrangement::Watch::SortingFolder; }),
             CheckState::Failed, L"Überwachungsverzeichnis: ",
             L"kann nicht überwacht werden: Es ist ein Ordner \"erfolgreich importiert\" oder \"fehlerhafte Dateien\""},
        Case{"ShortcutChosenButMissing", With([](Arrangement& a) { a.autostart = Arrangement::Autostart::Missing; }),
             CheckState::Failed, L"Start mit Windows: ", L"gewählt, aber die Verknüpfung "},
        Case{"ShortcutPointingElsewhere", With([](Arrangement& a) { a.autostart = Arrangement::Autostart::Elsewhere; }),
             CheckState::Failed, L"Start mit Windows: ", L" startet C:\\KELVO\\Alt\\KELVOimport.exe statt "},
        Case{"ShortcutWithAnotherWorkingFolder",
             With([](Arrangement& a) { a.autostart = Arrangement::Autostart::OtherWorkingFolder; }), CheckState::Failed,
             L"Start mit Windows: ", L" hat den Arbeitsordner \"C:\\windows\" statt "},
        Case{"ShortcutRight", With([](Arrangement& a) { a.autostart = Arrangement::Autostart::Right; }), CheckState::Ok,
             L"Start mit Windows: ", L"startet dieses Programm in seinem Ordner."}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------

// The names of every file and folder below a folder, with sizes: what the
// check must leave as it found it.
std::wstring Snapshot(const std::wstring& folder) {
    // Goes down recursively and puts the contents of a subfolder in brackets after its entry. A
    // file a.pdf of 5 bytes becomes "a.pdf 5" and a line break. Names and sizes are compared, not
    // contents or times.
    std::wstring out;
    ForEachListed(folder + L"\\*", [&](const WIN32_FIND_DATAW& entry) {
        const std::wstring name = entry.cFileName;
        // Following these two entries would make the recursion endless.
        if (name == L"." || name == L"..") return;
        out += name + L" " + std::to_wstring(entry.nFileSizeLow) + L"\n";
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) out += L"[" + Snapshot(folder + L"\\" + name) + L"]";
    });
    return out;
}

TEST(SiteCheck, ChangesNothingAndNeverTouchesADocument) {
    ProgramFolder folder;
    const std::wstring watch = folder.makeWatchFolder();
    folder.setSetting(kKeyWatchFolder, watch);
    WriteBytes(watch + L"\\12345-Befund.pdf", "%PDF-1.4 Befund");
    // The sorting folders are missing: the check makes them and removes them again.
    const std::wstring before = Snapshot(folder.path());
    const CommandLineRun run = RunCheckCommand(folder);
    EXPECT_EQ(run.exitCode, 0u) << ToUtf8(run.report);
    ::DeleteFileW((folder / L"KELVOimport-Systempruefung.txt").c_str());
    // Taken after the report is deleted, the one file the run may add. A forgotten trial file or
    // sorting folder would show up as a difference.
    EXPECT_EQ(Snapshot(folder.path()), before);
    EXPECT_TRUE(Contains(run.report, L"fehlt noch und kann angelegt werden")) << ToUtf8(run.report);
    EXPECT_TRUE(Contains(run.report, L"HINWEIS: Andere Arbeitsplätze: Gerade arbeitet kein anderes Programm"));
}

TEST(SiteCheck, ATrialLookupAsksTheArchiveAndHandsNothingOver) {
    ProgramFolder folder;
    folder.setSetting(kKeyWatchFolder, folder.makeWatchFolder());
    struct Lookup {
        std::wstring number;
        std::wstring answer;
    };
    // Both lookups use one folder, so the second run must replace the first report. An unknown
    // number is a hint, and the exit code stays 0.
    for (const Lookup& l : {Lookup{L"12345",
                                   L"OK: Probeabfrage für die Patientennummer 12345: Das Archiv kennt "
                                   L"genau einen Patienten dieser Nummer.\r\n"},
                            Lookup{L"99999",
                                   L"HINWEIS: Probeabfrage für die Patientennummer 99999: Das Archiv kennt "
                                   L"keinen Patienten dieser Nummer; Dokumente mit ihr gingen nach "
                                   L"\"fehlerhafte Dateien\".\r\n"}}) {
        const CommandLineRun run = RunCheckCommand(folder, l.number);
        EXPECT_EQ(run.exitCode, 0u) << ToUtf8(run.report);
        EXPECT_TRUE(Contains(run.report, l.answer)) << ToUtf8(run.report);
    }
    // Nothing was handed over: no handoff document, nothing in the archive.
    EXPECT_FALSE(Exists(folder / L"KelvoAnfragenUebergabeExtDok.xml"));
    EXPECT_FALSE(Exists(folder / L"Archiv"));
}

// Without a library there are two failures, the library's own line and the lookup that depends on
// it.
TEST(SiteCheck, NoLookupWhileTheLibraryIsWrong) {
    ProgramFolder::Parts parts;
    parts.library = false;
    ProgramFolder folder(parts);
    folder.setSetting(kKeyWatchFolder, folder.makeWatchFolder());
    const CommandLineRun run = RunCheckCommand(folder, L"12345");
    // The exit code tells that something failed, not how much; the count of 2 stands in the
    // report.
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(Contains(run.report,
                         L"FEHLER: Probeabfrage für die Patientennummer 12345: nicht möglich, solange "
                         L"die Archivbibliothek nicht in Ordnung ist.\r\n"))
        << ToUtf8(run.report);
    EXPECT_TRUE(Contains(run.report, L"Ergebnis: 2 Punkte brauchen Abhilfe (FEHLER).\r\n"));
}

TEST(SiteCheck, AReportThatCannotBeWrittenIsTheThirdExitCode) {
    ProgramFolder folder;
    folder.setSetting(kKeyWatchFolder, folder.makeWatchFolder());
    // A folder where the report would go.
    MakeDir(folder / L"KELVOimport-Systempruefung.txt");
    const CommandLineRun run = RunCheckCommand(folder);
    // Nothing else is wrong in this folder, so the 2 comes from the report alone. A folder of that
    // name keeps the file from being created whatever rights the user has.
    EXPECT_EQ(run.exitCode, 2u);
}

}  // namespace
}  // namespace kelvo::test
