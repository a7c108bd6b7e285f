/*
 * Gathers this installation's paths and settings, has the site check run over them and turns the
 * outcome into report text, or into a file and an exit code. The check gets the trial lookup as a
 * callback, so the archive library is called from here. That lookup takes the folder's exchange
 * lock, calls the library and then counts the patients in the result document. Its expected
 * failures come back as lines of the report.
 */
#include "app/SiteCheckRun.h"

#include <shlobj.h>

#include <optional>

#include "import/ArchiveExchange.h"
#include "import/FolderMutex.h"
#include "import/LookupResult.h"
#include "platform/ArchiveLibrary.h"
#include "platform/Errors.h"
#include "platform/Msxml.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/Autostart.h"
#include "support/LibraryCallWatch.h"
#include "support/LocaleFormat.h"
#include "support/Log.h"
#include "support/Settings.h"

namespace kelvo {

// programMachine is not set here: it keeps its default, kProgramMachine, which later also goes
// into the report's title.
SitePlace PlaceOfThisProgram(const std::wstring& patientNumber) {
    SitePlace place;
    place.programFolder = ExtractFilePath(ModuleFileName());
    place.watchFolder = ReadSetting(kKeyWatchFolder);
    place.autostartChosen = ReadFlag(kKeyStartWithWindows);
    place.startupFolder = GetShellFolder(CSIDL_STARTUP);
    place.logPath = LogFilePath();
    place.patientNumber = patientNumber;
    return place;
}

CheckLine LookupThroughLibrary(const std::wstring& programFolder, const std::wstring& patientNumber) {
    const std::wstring label = L"Probeabfrage für die Patientennummer " + patientNumber + L": ";
    // Converted before the lock is taken, so a number that cannot be passed on exactly neither
    // waits for a turn nor reaches the library.
    const std::optional<std::string> ansi = ToAnsiExact(patientNumber);
    if (!ansi)
        return {CheckState::Failed, label +
                                        L"Die Nummer enthält Zeichen, die nicht an das Archiv übergeben werden "
                                        L"können. Bitte geben Sie nur Ziffern ein."};
    // The result document is shared by every session of this program folder.
    FolderMutex turns(programFolder, kExchangeLockPurpose);
    // Held until the function returns, not just for the call: otherwise another session could
    // replace the result document before it is read here.
    FolderMutex::Hold turn;
    if (!turns.take(ArchiveExchange::kTurnWaitMs, turn))
        return {CheckState::Failed,
                label +
                    L"Ein anderes Programm aus diesem Programmordner tauscht gerade mit dem "
                    L"Archiv aus und gibt es nicht frei. Bitte versuchen Sie es gleich noch einmal."};
    int32_t result = 0;
    {
        // The inner block ends the scope right after the call, so reading the document does not
        // count as time in the library.
        const LibraryCallScope call(L"GetPatient", L"(Systemprüfung)");
        result = CallGetPatient(*ansi);
    }
    // Returns before the document is opened, so one left by an earlier lookup is not taken for
    // this answer.
    if (result != 0)
        return {CheckState::Failed, label + L"Die Archivbibliothek antwortet mit dem Fehler " +
                                        std::to_wstring(result) +
                                        L" (GetPatient). Bitte prüfen Sie die Verbindung zum Archiv und die "
                                        L"Einrichtung der Archivbibliothek."};
    const std::wstring resultPath = JoinPath(ResultFolderOf(programFolder), kResultDocumentName);
    try {
        XmlDocumentFactory documents;
        const int count = LoadPatientList(resultPath, documents).count();
        if (count == 1) return {CheckState::Ok, label + L"Das Archiv kennt genau einen Patienten dieser Nummer."};
        // A count of 0 reads "keinen", a count of 3 reads "3"; both are a note, not a failure.
        return {CheckState::Note, label + L"Das Archiv kennt " + (count == 0 ? L"keinen" : std::to_wstring(count)) +
                                      L" Patienten dieser Nummer; Dokumente mit ihr gingen nach \"fehlerhafte "
                                      L"Dateien\"."};
    } catch (const AppError& e) {
        return {CheckState::Failed, label + L"Die Antwort des Archivs " + resultPath + L" ist nicht zu lesen: " +
                                        e.message() + L" Bitte wenden Sie sich an den Archivhersteller."};
    }
}

std::wstring CheckThisProgram(const std::wstring& patientNumber, std::vector<CheckLine>& lines) {
    const SitePlace place = PlaceOfThisProgram(patientNumber);
    // Replaces whatever the caller had in lines.
    lines = RunSiteCheck(
        place, [&place](const std::wstring& number) { return LookupThroughLibrary(place.programFolder, number); });
    return CheckReportTitle(ModuleFileName(), place.programMachine, LocalNow()) + CheckReport(lines);
}

int RunSiteCheckFromCommandLine(const std::wstring& patientNumber) {
    ScopedCoInit com;
    std::vector<CheckLine> lines;
    const std::wstring report = CheckThisProgram(patientNumber, lines);
    const std::wstring path = ChangeFileExt(ModuleFileName(), kSiteCheckReportSuffix);
    // Takes precedence over the outcome: even with failed checks, an unwritten report gives
    // kSiteCheckReportNotWritten.
    if (WriteCheckReport(path, report) != ERROR_SUCCESS) return kSiteCheckReportNotWritten;
    return AllHold(lines) ? kSiteCheckAllHold : kSiteCheckFailed;
}

}  // namespace kelvo
