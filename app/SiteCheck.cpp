/*
 * Examines an installation by trying things out: it loads the library, makes and deletes small
 * files, creates and removes missing sorting folders, and puts each finding into a line with a
 * state and, on failure, advice for the operator. RunSiteCheck calls the checks in a fixed order
 * and lets the library's result decide whether the trial lookup may run. CheckReport turns the
 * lines into text with a closing count of failures, and WriteCheckReport stores such text in a
 * file. The checks hold no state between them beyond the counter that varies probe file names.
 */
#include "app/SiteCheck.h"

#include <shobjidl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>

#include "app/WatchFolderRules.h"
#include "import/ArchiveExchange.h"
#include "import/DocumentClaim.h"
#include "import/SortingFolders.h"
#include "platform/Errors.h"
#include "platform/FullPath.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/LocaleFormat.h"

namespace kelvo {
namespace {

// CheckLibrary compares these with the export names exactly, case included. Its success line
// spells both names out, so a change here has to be made there too.
constexpr const char* kNeededFunctions[] = {"GetPatient", "WriteExtDokPatient"};
// Room for at least two of the largest documents the program takes (51,200,000
// bytes) and their handoff; less, and the next document may fail on a full disk.
constexpr ULONGLONG kLowSpaceBytes = 2ull * 51200000;

// The state decides more than the word in front of the line: AllHold and the report's count look
// only at Failed, so a Note informs without marking the site as faulty.
CheckLine Ok(std::wstring text) { return {CheckState::Ok, std::move(text)}; }
CheckLine Failed(std::wstring text) { return {CheckState::Failed, std::move(text)}; }
CheckLine Note(std::wstring text) { return {CheckState::Note, std::move(text)}; }

// The system's text for an error, with its number for a search.
std::wstring Reason(DWORD error) { return SystemErrorText(error) + L" (Fehler " + std::to_wstring(error) + L")"; }

// Errors that mean the drive, share or path cannot be found, as against one that refuses access.
// CheckWatchFolder chooses its advice by this: connect the drive for these, grant rights for the
// others.
bool NotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_DRIVE || error == ERROR_NETNAME_DELETED;
}

// Whether a file can be made in a folder: one is made there, hidden, never
// shared and deleted when it is closed, so that no pass (of this or another
// workstation) takes it for a document. ERROR_SUCCESS or the system's error.
DWORD ProbeWritable(const std::wstring& folder) {
    // Counts on across calls, so that two probes within the same clock tick still get different
    // names.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t name[64];
        // The name takes 38 characters: 14 of prefix, 8 for the process id, 8 for the tick count,
        // 4 for the counter and 4 for the extension. The mask keeps the counter to its four
        // digits.
        std::swprintf(name, 64, L"~kelvopruefung%08lX%08lX%04X.tmp", ::GetCurrentProcessId(),
                      static_cast<unsigned long>(::GetTickCount64()), ++counter & 0xFFFF);
        // CREATE_NEW fails on a name already taken instead of opening that file, which the
        // delete-on-close flag would otherwise remove.
        ScopedFile probe(::CreateFileW(JoinPath(folder, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                       nullptr));
        if (probe) {
            DWORD written = 0;
            const char byte = 'K';
            // A file can sometimes be created where no data fits any more, so one byte is written
            // as well. The error is fetched before the probe's destructor closes the handle.
            if (!::WriteFile(probe.get(), &byte, 1, &written, nullptr)) return ::GetLastError();
            return ERROR_SUCCESS;
        }
        // Only a name already in use is worth another try with the next counter value; any other
        // error is the answer the caller wants.
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
}

// Whole megabytes, rounded down: the limit of 102,400,000 bytes would show as 97 MB, so a
// low-space line names 97 MB or less.
std::wstring Megabytes(ULONGLONG bytes) { return std::to_wstring(bytes / (1024 * 1024)) + L" MB"; }

// Free space where the folder lies; a line only when it runs short.
bool LowSpace(const std::wstring& folder, std::wstring& free) {
    // The first value returned is what the calling user may still use, which a disk quota can make
    // smaller than the free space of the drive. If the query fails, space counts as sufficient and
    // no line appears.
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW((folder + L"\\").c_str(), &available, nullptr, nullptr)) return false;
    free = Megabytes(available.QuadPart);
    return available.QuadPart < kLowSpaceBytes;
}

std::wstring LowSpaceText(const std::wstring& what, const std::wstring& folder, const std::wstring& free) {
    return what + L": Auf dem Laufwerk von " + folder + L" sind nur noch " + free +
           L" frei; Dokumente bis 50 MB brauchen mehr. Bitte schaffen Sie Platz auf dem Laufwerk.";
}

// ---- the archive library ---------------------------------------------------

std::wstring ExpectedLibrary(WORD programMachine) {
    return L"die " + BitnessText(programMachine) + L"-Ausgabe der KelvoEdaUtils.dll des Archivherstellers";
}

// The first module the library needs that is found neither beside it, nor
// loaded, nor on the system's search path; empty when all are there.
std::wstring MissingDependency(const std::wstring& libraryFolder, const std::vector<std::string>& imports) {
    // Looks only at the imports handed in, not at what those modules need in turn. When the gap
    // lies deeper the result is empty, and CheckLibrary falls back to the loader's own error.
    for (const std::string& ansi : imports) {
        const std::wstring name = FromAnsi(ansi);
        if (::GetModuleHandleW(name.c_str()) || FileExists(JoinPath(libraryFolder, name))) continue;
        wchar_t found[MAX_PATH];
        // Any non-zero result means found, even one that says the buffer is too small, because the
        // path itself is not used.
        if (::SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr)) continue;
        return name;
    }
    return {};
}

}  // namespace

// Goes from the cheapest test to the strictest: file present, readable as a library, right
// machine, needed exports, and at last a real load. Each step relies on the ones before it, and
// the first failure ends the check, so the operator gets one cause and one remedy.
CheckLine CheckLibrary(const std::wstring& programFolder, WORD programMachine) {
    // The two strings are joined as they are, so the separator has to be part of one of them.
    const std::wstring path = programFolder + kLibraryFileName;
    const std::wstring label = L"Archivbibliothek: ";
    if (!FileExists(path))
        return Failed(label + L"Die Datei " + path + L" fehlt. Bitte legen Sie " + ExpectedLibrary(programMachine) +
                      L" in den Programmordner.");
    PeFacts facts;
    const DWORD error = ReadPeFacts(path, facts);
    // A file that is no executable image and an image that is not a library get the same answer,
    // since replacing the file is the remedy for both. Other read errors go on to the advice about
    // access rights.
    if (error == ERROR_BAD_EXE_FORMAT || (error == ERROR_SUCCESS && !facts.library))
        return Failed(label + path + L" ist keine Programmbibliothek. Bitte ersetzen Sie sie durch " +
                      ExpectedLibrary(programMachine) + L".");
    if (error != ERROR_SUCCESS)
        return Failed(label + path + L" kann nicht gelesen werden: " + Reason(error) +
                      L" Bitte prüfen Sie die Zugriffsrechte auf die Datei.");
    // Tested before the exports and the load, because a process cannot load a library built for
    // another machine and the loader's error would say less than this text.
    if (facts.machine != programMachine)
        return Failed(label + path + L" ist eine " + BitnessText(facts.machine) +
                      L"-Bibliothek; dieses Programm ist ein " + BitnessText(programMachine) +
                      L"-Programm und kann sie nicht laden. Bitte legen Sie " + ExpectedLibrary(programMachine) +
                      L" in den Programmordner.");
    std::wstring missing;
    // Collects all missing names before failing; with both absent the text reads "GetPatient und
    // WriteExtDokPatient".
    for (const char* function : kNeededFunctions)
        if (std::find(facts.exports.begin(), facts.exports.end(), function) == facts.exports.end())
            missing += (missing.empty() ? L"" : L" und ") + FromAnsi(function);
    if (!missing.empty())
        return Failed(label + path + L" bietet " + missing +
                      L" nicht an: Es ist nicht die Archivbibliothek, die dieses Programm braucht. Bitte legen Sie " +
                      ExpectedLibrary(programMachine) + L" in den Programmordner.");
    const std::wstring found = label + path + L" ist vorhanden (" + BitnessText(facts.machine) +
                               L") und bietet GetPatient und WriteExtDokPatient an";
    // A library of another machine than this process's cannot be loaded here
    // (the check of a 32-bit program's library run by a 64-bit one).
    if (programMachine != kProgramMachine) return Ok(found + L".");

    // Loading it shows whether everything it needs itself is there. A library
    // the program has loaded already is only counted once more.
    ScopedModule loaded(::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!loaded) {
        // Taken at once, since the system calls in MissingDependency overwrite the thread's last
        // error.
        const DWORD loadError = ::GetLastError();
        const std::wstring dependency = MissingDependency(ExtractFilePath(path), facts.imports);
        if (!dependency.empty())
            return Failed(label + path + L" lässt sich nicht laden, weil die Datei " + dependency +
                          L" fehlt, die sie selbst braucht. Bitte installieren Sie die Archivbibliothek vollständig "
                          L"(nach der Anleitung des Archivherstellers) oder legen Sie " +
                          dependency + L" in den Programmordner.");
        return Failed(label + path + L" lässt sich nicht laden: " + Reason(loadError) +
                      L" Bitte installieren Sie die Archivbibliothek neu (nach der Anleitung des Archivherstellers).");
    }
    return Ok(found + L" und lässt sich laden.");
}

namespace {

// ---- the program folder ----------------------------------------------------

CheckLine CheckTemp(const std::wstring& programFolder) {
    const std::wstring temp = FullPath(ResultFolderOf(programFolder));
    const std::wstring label = L"Ordner Temp: ";
    // A missing folder is told apart from one without write access here, as the probe would return
    // an error for both and the remedies differ.
    if (!DirectoryExists(temp + L"\\"))
        return Failed(label + temp +
                      L" fehlt. Bitte legen Sie den Ordner an: Die Archivbibliothek legt dort die "
                      L"Antwort auf jede Patientenabfrage ab.");
    const DWORD error = ProbeWritable(temp);
    if (error != ERROR_SUCCESS)
        return Failed(label + L"In " + temp + L" kann nicht geschrieben werden: " + Reason(error) +
                      L" Bitte geben Sie den Benutzern des Programms das Recht, dort zu ändern.");
    return Ok(label + temp + L" ist vorhanden und beschreibbar.");
}

CheckLine CheckProgramFolder(const std::wstring& programFolder) {
    const std::wstring folder = FullPath(programFolder);
    const std::wstring label = L"Programmordner: ";
    const DWORD error = ProbeWritable(folder);
    if (error != ERROR_SUCCESS)
        return Failed(label + L"In " + folder + L" kann nicht geschrieben werden: " + Reason(error) +
                      L" Das Programm schreibt dort seine Einstellungen, sein Protokoll und das Übergabedokument "
                      L"für das Archiv. Bitte geben Sie den Benutzern das Recht, dort zu ändern (das Setup tut es).");
    std::wstring free;
    // Free space is looked at only once writing has worked. A shortage replaces the good line, so
    // this check gives a single line in every case.
    if (LowSpace(folder, free)) return Failed(LowSpaceText(L"Programmordner", folder, free));
    return Ok(label + folder + L" ist beschreibbar.");
}

CheckLine CheckLog(const std::wstring& logPath) {
    const std::wstring label = L"Protokoll: ";
    const DWORD attributes = ::GetFileAttributesW(logPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A new log is made in the program folder, which has its own line.
        const DWORD error = ProbeWritable(ExtractFilePath(logPath));
        if (error != ERROR_SUCCESS)
            return Failed(label + logPath + L" kann nicht angelegt werden: " + Reason(error) +
                          L" Bitte geben Sie den Benutzern das Recht, im Programmordner zu ändern.");
        return Ok(label + logPath + L" wird beim ersten Eintrag angelegt.");
    }
    // A folder or a read-only file would make the open below fail with access denied, and the
    // advice would then wrongly be about user rights. Both are therefore caught first.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Failed(label + logPath + L" ist ein Ordner. Bitte entfernen oder benennen Sie ihn um.");
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return Failed(label + logPath + L" ist schreibgeschützt. Bitte heben Sie den Schreibschutz auf.");
    // Opened for appending as every log line does (nothing is written); another
    // session writing a line at this moment is waited for.
    DWORD error = ERROR_SUCCESS;
    // Up to 20 tries with 10 ms between them, so a sharing violation is reported only after about
    // 200 ms. Other errors end the loop at once, as waiting does not cure them.
    for (int attempt = 0; attempt < 20; ++attempt) {
        ScopedFile log(::CreateFileW(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (log) return Ok(label + logPath + L" ist beschreibbar.");
        error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION) break;
        ::Sleep(10);
    }
    // The error of the last try picks the advice: close the other program for a sharing violation,
    // grant rights for anything else.
    return Failed(label + logPath + L" kann nicht geschrieben werden: " + Reason(error) +
                  (error == ERROR_SHARING_VIOLATION
                       ? L" Ein anderes Programm hält die Datei offen; bitte schließen Sie es."
                       : L" Bitte geben Sie den Benutzern das Recht, die Datei zu ändern."));
}

// ---- the watch folder ------------------------------------------------------

std::wstring RefusalText(FolderRefusal refusal) {
    // Each text is a clause without its full stop, which CheckWatchFolder adds along with its
    // advice. None gives an empty string, but the caller asks only after a refusal.
    switch (refusal) {
    case FolderRefusal::ProgramFolder:
        return L"Es ist der Programmordner oder ein Ordner darüber";
    case FolderRefusal::TempFolder:
        return L"Es ist der Ordner Temp des Programms oder liegt darin";
    case FolderRefusal::SortingFolder:
        return std::wstring(L"Es ist ein Ordner \"") + kSuccessFolderName + L"\" oder \"" + kFailureFolderName +
               L"\" oder liegt darin";
    case FolderRefusal::None:
        break;
    }
    return {};
}

// A sorting folder: there and writable, or missing and creatable (made and
// removed again: the program makes it at its next start or save).
CheckLine CheckSortingFolder(const std::wstring& folder) {
    const std::wstring label = L"Ordner \"" + ExtractFileName(folder) + L"\": ";
    if (DirectoryExists(folder + L"\\")) {
        const DWORD error = ProbeWritable(folder);
        if (error != ERROR_SUCCESS)
            return Failed(label + L"In " + folder + L" kann nicht geschrieben werden: " + Reason(error) +
                          L" Bitte geben Sie den Benutzern das Recht, dort zu ändern.");
        return Ok(label + folder + L" ist vorhanden und beschreibbar.");
    }
    // A file of that name would make CreateDirectoryW fail as already existing, which would not
    // tell the operator what to rename.
    if (FileExists(folder))
        return Failed(label + folder + L" ist eine Datei und kein Ordner. Bitte benennen Sie die Datei um.");
    // Creating the folder is the test itself. The removal afterwards works only on an empty
    // folder, so anything another program has put there meanwhile is kept, together with the
    // folder.
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        return Failed(label + folder + L" fehlt und kann nicht angelegt werden: " + Reason(error) +
                      L" Bitte legen Sie den Ordner an oder geben Sie den Benutzern das Recht dazu.");
    }
    ::RemoveDirectoryW(folder.c_str());
    return Ok(label + folder + L" fehlt noch und kann angelegt werden (das Programm legt ihn beim Start an).");
}

// Other instances at work on the folder: claim files that another process holds.
CheckLine OtherWorkstations(const std::wstring& watchFolder) {
    const std::wstring shared = SharedFolder(watchFolder);
    int held = 0;
    ForEachListed(shared + L"\\*" + kClaimSuffix, [&](const WIN32_FIND_DATAW& entry) {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
        // Opened for reading only, never shared: fails while another holds it
        // (the claim's holder opens it with share mode 0 as well).
        ScopedFile claim(::CreateFileW(JoinPath(shared, entry.cFileName).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // Only a sharing violation shows a holder. A claim that opens has none that excludes
        // readers, and one that vanished since the listing fails with another error; neither is
        // counted.
        if (!claim && ::GetLastError() == ERROR_SHARING_VIOLATION) ++held;
    });
    const std::wstring label = L"Andere Arbeitsplätze: ";
    // Both outcomes are notes, because work by others on the same folder is allowed and must not
    // make the whole check fail.
    if (held == 0)
        return Note(label + L"Gerade arbeitet kein anderes Programm an Dokumenten in " + watchFolder +
                    L" (mehrere Arbeitsplätze dürfen denselben Ordner überwachen).");
    return Note(label + L"Gerade " +
                (held == 1 ? L"wird 1 Dokument" : L"werden " + std::to_wstring(held) + L" Dokumente") + L" in " +
                watchFolder +
                L" von einem anderen Programm (einem anderen Arbeitsplatz oder einer "
                L"anderen Sitzung) bearbeitet.");
}

// Adds one line when it stops early and four when it gets through: the folder itself, the two
// sorting folders and the other workstations. Each early return spares the operator follow-up
// errors with the same cause.
void CheckWatchFolder(const SitePlace& place, std::vector<CheckLine>& lines) {
    const std::wstring label = L"Überwachungsverzeichnis: ";
    const std::wstring stored = Trim(place.watchFolder);
    if (stored.empty()) {
        lines.push_back(Failed(label + L"Es ist keins eingestellt. Bitte wählen Sie es unter \"Einstellungen\" aus."));
        return;
    }
    const std::wstring folder = FullPath(stored);
    const FolderRefusal refusal = WatchFolderRefusal(stored, place.programFolder);
    if (refusal != FolderRefusal::None) {
        lines.push_back(Failed(label + folder + L" kann nicht überwacht werden: " + RefusalText(refusal) +
                               L". Bitte wählen Sie unter \"Einstellungen\" ein anderes Verzeichnis."));
        return;
    }
    int entries = 0;
    // Listing proves that the folder can be reached and read, before the probe asks for writing.
    // The error is read right after it, so ForEachListed has to leave the system's last error
    // intact when it returns false.
    if (!ForEachListed(folder + L"\\*", [&](const WIN32_FIND_DATAW&) { ++entries; })) {
        const DWORD error = ::GetLastError();
        if (NotThere(error))
            lines.push_back(Failed(label + folder + L" ist nicht zu erreichen: " + Reason(error) +
                                   L" Liegt es auf einer Netzwerkfreigabe, die bei der Anmeldung noch nicht "
                                   L"verbunden ist? Bitte verbinden Sie das Laufwerk dauerhaft (mit Anmeldedaten) "
                                   L"oder wählen Sie es als \\\\Server\\Freigabe-Pfad."));
        else
            lines.push_back(Failed(label + folder + L" kann nicht gelesen werden: " + Reason(error) +
                                   L" Bitte geben Sie den Benutzern das Recht, den Ordner zu lesen und zu ändern."));
        return;
    }
    const DWORD error = ProbeWritable(folder);
    if (error != ERROR_SUCCESS) {
        // The sorting folders below it could only fail the same way.
        lines.push_back(Failed(label + L"In " + folder + L" kann nicht geschrieben werden: " + Reason(error) +
                               L" Bitte geben Sie den Benutzern das Recht, den Ordner zu ändern."));
        return;
    }
    std::wstring free;
    // Low space takes the place of the good line but does not end the check, since the sorting
    // folders can still be examined.
    if (LowSpace(folder, free))
        lines.push_back(Failed(LowSpaceText(L"Überwachungsverzeichnis", folder, free)));
    else
        lines.push_back(Ok(label + folder + L" ist erreichbar, lesbar und beschreibbar."));
    lines.push_back(CheckSortingFolder(SuccessFolder(folder)));
    lines.push_back(CheckSortingFolder(FailureFolder(folder)));
    lines.push_back(OtherWorkstations(folder));
}

// ---- the start with Windows ------------------------------------------------

bool ReadLink(const std::wstring& file, std::wstring& target, std::wstring& workingFolder) {
    // Uses COM, so the calling thread must have initialised it; otherwise no link object is
    // created and the caller reports the shortcut as unreadable.
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.receiveVoid())))
        return false;
    ComPtr<IPersistFile> persist;
    if (FAILED(link->QueryInterface(IID_IPersistFile, persist.receiveVoid())) ||
        FAILED(persist->Load(file.c_str(), STGM_READ)))
        return false;
    wchar_t path[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    // SLGP_RAWPATH returns the path as stored, with environment variables left unexpanded.
    if (FAILED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) ||
        FAILED(link->GetWorkingDirectory(folder, MAX_PATH)))
        return false;
    // The results are set only after every call has succeeded, so a failure leaves the caller's
    // strings untouched.
    target = path;
    workingFolder = folder;
    return true;
}

CheckLine CheckAutostart(const SitePlace& place) {
    const std::wstring label = L"Start mit Windows: ";
    // An autostart that was not chosen counts as good, and no shortcut is looked for in that case.
    if (!place.autostartChosen) return Ok(label + L"nicht gewählt.");
    const std::wstring program = FullPath(AutostartTarget(place.programFolder));
    if (place.startupFolder.empty())
        return Failed(label +
                      L"gewählt, aber der Autostart-Ordner des Benutzers ist nicht zu finden. Bitte prüfen Sie "
                      L"die Ordnerumleitungen des Benutzerprofils.");
    const std::wstring shortcut = ShortcutPathIn(place.startupFolder, program);
    if (!FileExists(shortcut))
        return Failed(label + L"gewählt, aber die Verknüpfung " + shortcut +
                      L" fehlt. Bitte öffnen Sie die Einstellungen und bestätigen Sie sie mit OK.");
    std::wstring target, workingFolder;
    if (!ReadLink(shortcut, target, workingFolder))
        return Failed(label + L"Die Verknüpfung " + shortcut +
                      L" kann nicht gelesen werden. Bitte löschen Sie sie, öffnen Sie die Einstellungen und bestätigen "
                      L"Sie sie mit OK.");
    // Both sides pass through FullPath first, so that two spellings of one place do not count as
    // different. The message shows the target as the shortcut holds it.
    if (!SamePath(FullPath(target), program))
        return Failed(label + L"Die Verknüpfung " + shortcut + L" startet " + target + L" statt " + program +
                      L" (ein alter Programmordner?). Bitte löschen Sie sie, öffnen Sie die Einstellungen und "
                      L"bestätigen Sie sie mit OK.");
    const std::wstring folder = FullPath(place.programFolder);
    // A right target is not enough: a shortcut that starts the program in another working folder
    // fails as well.
    if (!SamePath(FullPath(workingFolder), folder))
        return Failed(label + L"Die Verknüpfung " + shortcut + L" hat den Arbeitsordner \"" + workingFolder +
                      L"\" statt " + folder +
                      L". Bitte löschen Sie sie, öffnen Sie die Einstellungen und "
                      L"bestätigen Sie sie mit OK.");
    return Ok(label + L"Die Verknüpfung " + shortcut + L" startet dieses Programm in seinem Ordner.");
}

const wchar_t* StateWord(CheckState state) {
    switch (state) {
    case CheckState::Ok:
        return L"OK";
    case CheckState::Failed:
        return L"FEHLER";
    case CheckState::Note:
        return L"HINWEIS";
    }
    // Reached only for a value outside the enumeration. It must not be null, as CheckReport builds
    // a std::wstring from the result.
    return L"";
}

}  // namespace

// Gives 6 to 10 lines: five checks with one line each, one to four for the watch folder, and one
// more when a patient number was entered.
std::vector<CheckLine> RunSiteCheck(const SitePlace& place, const TrialLookup& lookup) {
    std::vector<CheckLine> lines;
    lines.push_back(CheckLibrary(place.programFolder, place.programMachine));
    // Has to be read here, while the library's line is still the last one.
    const bool libraryHolds = lines.back().state == CheckState::Ok;
    lines.push_back(CheckTemp(place.programFolder));
    lines.push_back(CheckProgramFolder(place.programFolder));
    lines.push_back(CheckLog(place.logPath));
    CheckWatchFolder(place, lines);
    lines.push_back(CheckAutostart(place));
    const std::wstring patid = Trim(place.patientNumber);
    if (!patid.empty()) {
        // The lookup needs a library this process can load. One built for another machine can pass
        // CheckLibrary without being loaded, so the machine is compared again; an empty lookup
        // function must not be called either.
        if (!libraryHolds || place.programMachine != kProgramMachine || !lookup)
            lines.push_back(Failed(L"Probeabfrage für die Patientennummer " + patid +
                                   L": nicht möglich, solange die Archivbibliothek nicht in Ordnung ist."));
        else
            lines.push_back(lookup(patid));
    }
    return lines;
}

bool AllHold(const std::vector<CheckLine>& lines) {
    // An empty list holds, and notes do not count against it.
    return std::none_of(lines.begin(), lines.end(), [](const CheckLine& l) { return l.state == CheckState::Failed; });
}

std::wstring CheckReport(const std::vector<CheckLine>& lines) {
    std::wstring text;
    size_t failed = 0;
    for (const CheckLine& line : lines) {
        // Lines end in CR LF, which a multi-line edit control needs to show a line break.
        text += std::wstring(StateWord(line.state)) + L": " + line.text + L"\r\n";
        if (line.state == CheckState::Failed) ++failed;
    }
    // The noun and verb follow the number: 1 gives "1 Punkt braucht", 2 gives "2 Punkte brauchen".
    text += failed == 0 ? L"Ergebnis: Alles in Ordnung.\r\n"
                        : L"Ergebnis: " + std::to_wstring(failed) +
                              (failed == 1 ? L" Punkt braucht" : L" Punkte brauchen") + L" Abhilfe (FEHLER).\r\n";
    return text;
}

// Ends with its own line break, so the report's lines can be appended directly.
std::wstring CheckReportTitle(const std::wstring& programPath, WORD machine, const SYSTEMTIME& at) {
    return L"Systemprüfung der KELVO Import App (" + programPath + L", " + BitnessText(machine) + L") am " +
           DateTimeText(at) + L"\r\n";
}

DWORD WriteCheckReport(const std::wstring& path, const std::wstring& text) {
    // The byte order mark tells a reader that the file is UTF-16. The literal ends right after the
    // escape, so no character of the text can be taken for another hex digit.
    const std::wstring withMark = L"\xFEFF" + text;
    // wchar_t has two bytes on Windows, so a text of 10 characters becomes 22 bytes with the mark.
    const std::string bytes(reinterpret_cast<const char*>(withMark.data()), withMark.size() * sizeof(wchar_t));
    // CREATE_ALWAYS replaces an earlier report of that name; other programs may read the file
    // meanwhile but not write to it.
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return ::GetLastError();
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return ::GetLastError();
    // WriteFile can succeed with fewer bytes than asked for and then sets no error, so a short
    // write is reported as a full disk.
    return written == bytes.size() ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

}  // namespace kelvo
