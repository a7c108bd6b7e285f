/*
 * Composes the German messages about imports, journals, claims and lookup results from the paths,
 * numbers and system errors handed in. The functions return a finished string and leave showing or
 * logging it to the caller; nothing is remembered between calls. Windows error codes arrive as a
 * DWORD and are put into words by SystemErrorText, so a caller has to pick up GetLastError right
 * after the failed call, before other work can overwrite it. Texts about a single waiting document
 * share the closing sentence kWaitsForNow, while texts about a condition that stops all imports
 * carry their own ending. FailureReasonText gives the short form of reasons that other functions
 * here explain at length, so a changed rule may have to be reworded in both places.
 */
#include "import/ImportTexts.h"

#include "import/SortingFolders.h"
#include "platform/Errors.h"
#include "support/LocaleFormat.h"

namespace kelvo {

std::wstring ServiceStateText(bool running) {
    const wchar_t* verb = running ? L"gestartet" : L"gestoppt";
    // The clock is read once for both date and time. Two readings around midnight could pair the
    // old day with the new hour.
    const SYSTEMTIME now = LocalNow();
    return std::wstring(L"Der Dienst der KELVO Import App wurde ") + verb + L" am " + ShortDate(now) + L" um " +
           HourMinute(now) + L" Uhr.";
}

// Covers both a malformed file name and a well-formed one with an unknown number, so the reader is
// asked to check both.
std::wstring NoPatientText(const std::wstring& filePath) {
    return L"Datei " + filePath +
           L" kann nicht importiert werden, weil kein passender Patient gefunden wurde. Bitte überprüfen Sie, ob der "
           L"Dateiname das korrekte Format hat und eine bereits existierende Patientennummer aus Ordavix enthält.";
}

// The limit is part of the wording and not a parameter. If it changes, this sentence and the
// TooLarge case of FailureReasonText must change with it.
std::wstring TooLargeText(const std::wstring& filePath) {
    return L"Datei " + filePath + L" kann nicht importiert werden, da die Datei mehr als 50 MB groß ist.";
}

// The result is printed as a signed decimal: -3 makes the text end in "Nummer:-3".
std::wstring RefusedText(const std::wstring& filePath, int64_t result) {
    return L"Datei " + filePath + L" kann nicht importiert werden.EDA Fehler Nummer:" + std::to_wstring(result);
}

// For a handoff that was broken off midway. The document may or may not have arrived, so the text
// asks for a look into the archive first; importing again unchecked could store it twice.
std::wstring CutShortText(const std::wstring& filePath) {
    return L"Datei " + filePath +
           L" wird nicht erneut an das Archiv übergeben: Ihre Übergabe wurde unterbrochen (das Programm oder die "
           L"Archivbibliothek wurde dabei beendet). Bitte prüfen Sie im Archiv, ob das Dokument angekommen ist, "
           L"bevor Sie die Datei erneut importieren.";
}

// Here the patient lookup broke off, not the handoff. There is nothing to look for in the archive,
// so the reader is sent to support instead.
std::wstring LookupCutShortText(const std::wstring& filePath) {
    return L"Datei " + filePath +
           L" kann nicht importiert werden, weil die Patientenabfrage für sie mehrmals unterbrochen wurde (das "
           L"Programm oder die Archivbibliothek wurde dabei beendet). Bitte wenden Sie sich an den technischen "
           L"Support.";
}

// The folder name comes from kSuccessFolderName, so the message follows when that constant is
// changed.
std::wstring MovedOnlyText(const std::wstring& filePath) {
    return L"Datei " + filePath +
           L" war bereits vom Archiv übernommen, konnte aber das Überwachungsverzeichnis nicht verlassen; sie wurde "
           L"jetzt ohne erneute Übergabe nach \"" +
           std::wstring(kSuccessFolderName) + L"\" verschoben.";
}

// The system's own error text stands between two sentences. The literal after it begins with a
// blank and a new sentence, so no punctuation is added here.
std::wstring MoveFailureText(const std::wstring& filePath, const std::wstring& folder, DWORD error) {
    return L"Datei " + filePath + L" konnte nicht in den Ordner \"" + folder + L"\" verschoben werden: " +
           SystemErrorText(error) +
           L" Die Datei bleibt im Überwachungsverzeichnis, das Verschieben wird bei jedem Durchlauf erneut versucht.";
}

std::wstring FolderEntryText(const std::wstring& filePath) {
    return L"Der Eintrag " + filePath +
           L" ist ein Ordner und kein Dokument: Er wird nicht importiert und bleibt im Überwachungsverzeichnis.";
}

std::wstring LinkEntryText(const std::wstring& filePath) {
    return L"Der Eintrag " + filePath +
           L" ist eine Verknüpfung (ein symbolischer Link oder eine Verzeichnisverbindung) und kein Dokument: Er wird "
           L"nicht an das Archiv übergeben und bleibt im Überwachungsverzeichnis.";
}

// Builds the reason first and appends it to a common opening that ends in a comma. Only the three
// reasons with a case fill it in, so a new name problem needs its own case here as well as a short
// form in FailureReasonText.
std::wstring NameProblemText(const std::wstring& filePath, FailureReason problem) {
    std::wstring why;
    switch (problem) {
    case FailureReason::NameNotSendable:
        why =
            L"weil ihr Name oder Pfad Zeichen enthält, die nicht unverändert an das Archiv übergeben werden können. "
            L"Bitte benennen Sie die Datei um.";
        break;
    case FailureReason::NameTrimmed:
        // Ordinary Win32 path handling drops such endings: "Befund.pdf." is opened as
        // "Befund.pdf", which is a different name from the one in the folder.
        why =
            L"weil ihr Name mit einem Punkt oder einem Leerzeichen endet, die Windows-Programme beim Öffnen "
            L"weglassen. Bitte benennen Sie die Datei um.";
        break;
    case FailureReason::PathTooLong:
        // MAX_PATH is 260 and counts the terminating null, so the longest path that fits has 259
        // characters, and that is the number shown.
        why = L"weil ihr Pfad " + std::to_wstring(MAX_PATH - 1) +
              L" Zeichen überschreitet. Bitte kürzen Sie den Dateinamen oder den Pfad des Überwachungsverzeichnisses.";
        break;
    default:
        break;
    }
    return L"Datei " + filePath + L" kann nicht importiert werden, " + why;
}

// Names the folder and no document, because the condition holds up every import until the folder
// is removed.
std::wstring SharedFolderRefusedText(const std::wstring& folder) {
    return L"Der Ordner " + folder +
           L" ist kein gewöhnlicher Ordner (eine Verknüpfung auf einen anderen Ordner oder eine Datei?) und wird nicht "
           L"verwendet. Ohne ihn kann sich dieses Programm nicht mit anderen Arbeitsplätzen abstimmen, die dasselbe "
           L"Überwachungsverzeichnis verwenden: Solange er so bleibt, werden keine Dokumente importiert, sie warten "
           L"im Überwachungsverzeichnis. Bitte entfernen Sie ihn.";
}

namespace {

// What the operator hears when a document waits because the program cannot
// keep it to itself or record its road: nothing is done with it on a guess.
const wchar_t kWaitsForNow[] =
    L" Die Datei bleibt im Überwachungsverzeichnis und wird bei jedem Durchlauf erneut versucht.";

}  // namespace

// No claim file can be created in the shared folder at all, which stops all imports. The next two
// texts concern the claim of one document.
std::wstring NoClaimText(const std::wstring& sharedFolder, DWORD error) {
    return L"Im Ordner " + sharedFolder + L" kann keine Anspruchsdatei angelegt werden: " + SystemErrorText(error) +
           L" Ohne sie kann sich dieses Programm nicht mit anderen Arbeitsplätzen abstimmen, die dasselbe "
           L"Überwachungsverzeichnis verwenden: Bis das behoben ist, werden keine Dokumente importiert, sie warten im "
           L"Überwachungsverzeichnis.";
}

// Something other than a plain file with a single name stands where the claim belongs. The claim
// path is named because that entry, not the document, is what has to be removed.
std::wstring ClaimRefusedText(const std::wstring& filePath, const std::wstring& claimPath) {
    return L"Datei " + filePath + L" wird nicht bearbeitet: An der Stelle ihrer Anspruchsdatei " + claimPath +
           L" steht eine Verknüpfung oder eine Datei mit mehreren Namen. Bitte entfernen Sie sie." + kWaitsForNow;
}

// Unlike ClaimRefusedText, this one has a system error to report: the claim file is of an
// acceptable kind but writing to it failed.
std::wstring ClaimReadOnlyText(const std::wstring& filePath, const std::wstring& claimPath, DWORD error) {
    return L"Datei " + filePath + L" wird nicht bearbeitet: Ihre Anspruchsdatei " + claimPath +
           L" kann nicht geschrieben werden: " + SystemErrorText(error) + kWaitsForNow;
}

// The wording states that the document is not handed over, so it fits only a failure that is
// noticed before the handoff begins.
std::wstring RecordFailedText(const std::wstring& filePath, const std::wstring& claimPath, DWORD error) {
    return L"Datei " + filePath + L" wird nicht an das Archiv übergeben: Der Stand ihrer Übergabe kann nicht in " +
           claimPath + L" festgehalten werden: " + SystemErrorText(error) + kWaitsForNow;
}

std::wstring FactsUnreadableText(const std::wstring& filePath, DWORD error) {
    return L"Die Angaben der Datei " + filePath + L" können nicht gelesen werden: " + SystemErrorText(error) +
           kWaitsForNow;
}

// The lock is shared by handoffs that use the same program directory, so the text speaks of all
// documents and not of one file.
std::wstring TurnUnavailableText(const std::wstring& lockPath, DWORD error) {
    return L"Die Sperrdatei " + lockPath + L" für den Austausch mit dem Archiv kann nicht geöffnet werden: " +
           SystemErrorText(error) +
           L" Ohne sie kann dieses Programm nicht sicherstellen, dass nur eine Übergabe zur Zeit dieses "
           L"Programmverzeichnis verwendet: Bis das behoben ist, werden keine Dokumente importiert, sie warten im "
           L"Überwachungsverzeichnis.";
}

std::wstring SortingFolderText(const std::wstring& folder, DWORD error) {
    return L"Der Ordner " + folder + L" fehlt und kann nicht angelegt werden: " + SystemErrorText(error) +
           L" Bis das behoben ist, werden keine Dokumente importiert, sie warten im Überwachungsverzeichnis.";
}

// The path is one example, introduced by "etwa". A single message can therefore stand for any
// number of foreign entries.
std::wstring JournalElsewhereText(const std::wstring& journal, const std::wstring& path) {
    return L"Das Journal " + journal +
           L" enthält Einträge für Dateien außerhalb des Überwachungsverzeichnisses (etwa " + path +
           L"). Sie werden nicht beachtet und bleiben im Journal unverändert.";
}

std::wstring JournalTooLongText(const std::wstring& journal, size_t maxBytes) {
    // Integer division gives whole megabytes: 4194304 bytes are shown as 4, and 1572864 bytes (1.5
    // MB) as 1. Limits should be whole multiples of 1048576 for the number to be exact.
    return L"Das Journal \"" + journal + L"\" ist länger als " + std::to_wstring(maxBytes / (1024 * 1024)) +
           L" MB; was darüber hinausgeht, wird nicht gelesen.";
}

// Tells what is lost without the journal: accepted documents that are stuck in the watched folder
// are remembered only while the program runs.
std::wstring JournalUnwritableText(const std::wstring& journal, DWORD error) {
    return L"Das Journal \"" + journal + L"\" kann nicht geschrieben werden: " + SystemErrorText(error) +
           L" Übernommene Dokumente, die das Überwachungsverzeichnis nicht verlassen können, werden nur bis "
           L"zum Ende des Programms vorgemerkt.";
}

std::wstring ImportedText(const std::wstring& filePath) { return L"Datei " + filePath + L" wurde importiert."; }

std::wstring NotImportedText(const std::wstring& filePath) {
    return L"Datei " + filePath + L" wurde nicht importiert.";
}

std::wstring ArchiveErrorText(int64_t result) { return L"EDA Fehler Nummer " + std::to_wstring(result); }

std::wstring PatientNumberUnsendableText(const std::wstring& patientId) {
    return L"Die Patientennummer \"" + patientId + L"\" enthält Zeichen, die nicht übergeben werden können.";
}

std::wstring HandoffUncreatableText(const std::wstring& path, DWORD error) {
    return L"Cannot create file \"" + path + L"\". " + SystemErrorText(error);
}

std::wstring ResultNotRemovableText(const std::wstring& path, DWORD error) {
    return L"Das Ergebnis der letzten Patientenabfrage \"" + path + L"\" lässt sich nicht entfernen: " +
           SystemErrorText(error);
}

std::wstring DocumentTypeRefusedText(const std::wstring& file) {
    return L"XML-Dokument " + file + L" wird nicht gelesen: es enthält eine Dokumenttypdefinition.";
}

std::wstring TooDeepRefusedText(const std::wstring& file, long maxDepth) {
    return L"XML-Dokument " + file + L" wird nicht gelesen: es ist tiefer als " + std::to_wstring(maxDepth) +
           L" Ebenen verschachtelt.";
}

// Rounds down to whole megabytes in the same way as JournalTooLongText.
std::wstring TooLargeRefusedText(const std::wstring& file, uint64_t maxBytes) {
    return L"XML-Dokument " + file + L" wird nicht gelesen: es ist größer als " +
           std::to_wstring(maxBytes / (1024 * 1024)) + L" MB.";
}

// The reason is appended as it comes and may be empty; the sentence before it is already complete.
std::wstring UnreadableDocumentText(const std::wstring& file, const std::wstring& reason) {
    return L"XML-Dokument " + file + L" kann nicht gelesen werden. " + reason;
}

std::wstring EmptyDocumentText(const std::wstring& file) { return L"XML-Dokument " + file + L" ist leer."; }

std::wstring WrongRootText(const std::wstring& file, const std::wstring& rootName) {
    return L"XML-Dokument " + file + L": Wurzelelement ist nicht " + rootName + L".";
}

std::wstring NotAnIntegerText(const std::wstring& text) { return L"'" + text + L"' ist kein gültiger Integerwert"; }

// The index is shown as it was asked for, so it counts from zero and can be negative.
std::wstring IndexBeyondListText(int index) {
    return L"Listenindex überschreitet das Maximum (" + std::to_wstring(index) + L")";
}

// Only ArchiveError uses archiveError; for the other reasons the value is ignored.
std::wstring FailureReasonText(FailureReason reason, int archiveError) {
    switch (reason) {
    case FailureReason::NoPatient:
        return L"Kein passender Patient im Archiv (Patientennummer im Dateinamen prüfen oder Patient anlegen)";
    case FailureReason::TooLarge:
        return L"Datei größer als 50 MB";
    case FailureReason::ArchiveError:
        return L"Vom Archiv abgelehnt (EDA Fehler Nummer " + std::to_wstring(archiveError) + L")";
    case FailureReason::HandoffCutShort:
        return L"Übergabe unterbrochen: erst im Archiv prüfen, ob das Dokument angekommen ist";
    case FailureReason::LookupCutShort:
        return L"Patientenabfrage mehrmals unterbrochen (technischer Support)";
    case FailureReason::NameNotSendable:
        return L"Dateiname mit Zeichen, die nicht übergeben werden können (umbenennen)";
    case FailureReason::NameTrimmed:
        return L"Dateiname endet mit Punkt oder Leerzeichen (umbenennen)";
    case FailureReason::PathTooLong:
        return L"Pfad zu lang (Dateinamen kürzen)";
    // Listed by name instead of a default, so that a compiler can warn when a new reason has no
    // case. A value outside the enumeration also ends at the return below.
    case FailureReason::Unknown:
        break;
    }
    return L"Grund nicht bekannt";
}

std::wstring WaitingText(size_t count, const SYSTEMTIME& since, const std::wstring& watchFolder,
                         unsigned limitMinutes) {
    // The verb changes with the number, so both forms are written out: 1 gives "1 Dokument
    // wartet", 3 gives "3 Dokumente warten". Zero would take the plural. The minutes below are
    // handled likewise.
    const std::wstring what = count == 1 ? L"1 Dokument wartet" : std::to_wstring(count) + L" Dokumente warten";
    return what + L" seit " + ShortDate(since) + L" " + HourMinute(since) + L" Uhr im Überwachungsverzeichnis " +
           watchFolder + L" (länger als " + std::to_wstring(limitMinutes) +
           (limitMinutes == 1 ? L" Minute" : L" Minuten") + L").";
}

}  // namespace kelvo
