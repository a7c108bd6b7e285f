/*
 * Sorts a log line into a kind of event by searching it for fixed pieces of text, and hands it
 * with that kind's id and type to the current sink. The sink is Windows' event log unless another
 * one has been set. The Windows source is opened on the first write or ahead of time, and the
 * handle then serves every later event. A crash report comes in through WriteEvent with its id
 * already chosen, so it skips the search.
 */
#include "support/EventLog.h"

namespace kelvo {
namespace {

constexpr WORD kInfo = EVENTLOG_INFORMATION_TYPE;
constexpr WORD kWarning = EVENTLOG_WARNING_TYPE;
constexpr WORD kError = EVENTLOG_ERROR_TYPE;

// Windows' event log. The source is registered by the setup where it has the
// rights; without that, Windows still takes the events (the Event Viewer then
// shows the text without the message table's words).
class WindowsEventLog : public EventSink {
public:
    // Threads that arrive during the first call wait until Register has finished, so source_ is
    // settled when this returns.
    void open() {
        // Once per process, from any thread.
        static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
        ::InitOnceExecuteOnce(&once, &WindowsEventLog::Register, this, nullptr);
    }
    void write(DWORD id, WORD type, const wchar_t* text) override {
        open();
        // Without a source the event is dropped silently; the caller learns nothing of it.
        if (!source_) return;
        // The whole text goes in as the single insertion string, with no raw data.
        const wchar_t* strings[] = {text};
        ::ReportEventW(source_, type, 0, id, nullptr, 1, 0, strings, nullptr);
    }

private:
    // Returns TRUE even when no source could be opened: the one-time step then counts as done,
    // source_ stays null and no later write tries again.
    static BOOL WINAPI Register(PINIT_ONCE, PVOID self, PVOID*) {
        static_cast<WindowsEventLog*>(self)->source_ = ::RegisterEventSourceW(nullptr, kEventSource);
        return TRUE;
    }

    HANDLE source_ = nullptr;
};

WindowsEventLog gWindows;
// Not owned: a sink set here must live until it is replaced or taken back with null.
EventSink* volatile gSink = nullptr;

EventSink& Sink() {
    // Read once into a local, so that a change between the test and the use cannot yield a null
    // reference.
    EventSink* sink = gSink;
    return sink ? *sink : gWindows;
}

}  // namespace

// The order matters, since the first match wins. The markers repeat wording of the log messages,
// as in LibraryHangWatch::Message for 2002, and must change along with it.
const std::vector<EventKind>& EventKinds() {
    static const std::vector<EventKind> kinds = {
        {1001, kInfo, L"Der Dienst wurde gestartet oder gestoppt.", {L"Der Dienst der KELVO Import App wurde "}},
        {1002,
         kInfo,
         L"Ein fehlerhaftes Dokument wurde zum erneuten Import zurückgelegt.",
         {L" wurde zum erneuten Import in das Überwachungsverzeichnis zurückgelegt."}},
        {1003,
         kInfo,
         L"Ein vom Archiv bereits übernommenes Dokument wurde ohne erneute Übergabe einsortiert.",
         {L" jetzt ohne erneute Übergabe nach "}},
        {2001,
         kWarning,
         L"Dokumente warten zu lange im Überwachungsverzeichnis.",
         {L" Uhr im Überwachungsverzeichnis "}},
        {2002,
         kWarning,
         L"Ein Aufruf der Archivbibliothek kehrt nicht zurück.",
         {L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit "}},
        {3001,
         kError,
         L"Zur Patientennummer eines Dokuments gibt es keinen (eindeutigen) Patienten.",
         {L" weil kein passender Patient gefunden wurde."}},
        {3002, kError, L"Ein Dokument ist zu groß (50 MB oder mehr).", {L" da die Datei mehr als 50 MB groß ist."}},
        {3003,
         kError,
         L"Das Archiv hat ein Dokument abgelehnt (EDA-Fehlernummer).",
         {L" wurde nicht importiert.", L"EDA Fehler Nummer"}},
        {3004,
         kError,
         L"Die Übergabe eines Dokuments wurde unterbrochen; es wird nicht erneut übergeben.",
         {L" wird nicht erneut an das Archiv übergeben"}},
        {3005,
         kError,
         L"Die Patientenabfrage für ein Dokument wurde mehrmals unterbrochen.",
         {L" weil die Patientenabfrage für sie mehrmals unterbrochen wurde"}},
        {3006,
         kError,
         L"Name oder Pfad eines Dokuments können dem Archiv nicht übergeben werden.",
         {L" weil ihr Name oder Pfad Zeichen enthält", L" weil ihr Name mit einem Punkt oder einem Leerzeichen endet",
          L" weil ihr Pfad "}},
        {3007,
         kError,
         L"Ein Dokument kann nicht in seinen Sortierordner verschoben werden.",
         {L" konnte nicht in den Ordner "}},
        {3008,
         kError,
         L"Ein Eintrag im Überwachungsverzeichnis ist ein Ordner oder eine Verknüpfung.",
         {L" ist ein Ordner und kein Dokument", L" ist eine Verknüpfung (ein symbolischer Link"}},
        {3009,
         kError,
         L"Das Journal KELVOimport.pending kann nicht (ganz) gelesen oder geschrieben werden.",
         {L"Das Journal \""}},
        {3010,
         kError,
         L"Der gemeinsame Ordner der Arbeitsplätze ist kein gewöhnlicher Ordner.",
         {L" ist kein gewöhnlicher Ordner"}},
        {kLibraryCrashEvent,
         kError,
         L"Die Archivbibliothek ist abgestürzt; das Programm wurde beendet.",
         {L"Die Archivbibliothek KelvoEdaUtils.dll ist in "}},
        {3000, kError, L"Ein anderer Fehler, den das Protokoll festhält.", {}},
    };
    return kinds;
}

// A line holding both " weil kein passender Patient gefunden wurde." and " wurde nicht
// importiert." becomes 3001, because that entry stands before 3003. The reference points into the
// static table and stays valid after the call.
const EventKind& EventKindFor(const std::wstring& logLine) {
    const std::vector<EventKind>& kinds = EventKinds();
    for (const EventKind& kind : kinds)
        for (const wchar_t* marker : kind.markers)
            if (logLine.find(marker) != std::wstring::npos) return kind;
    // Reached when no marker fits; 3000 must stay last, as it has no markers to be found by.
    return kinds.back();
}

void SetEventSink(EventSink* sink) { gSink = sink; }

// A sink's write must not throw: the exception would end the process here, before the catch in
// ReportLogLineAsEvent could see it.
void WriteEvent(DWORD id, WORD type, const wchar_t* text) noexcept { Sink().write(id, type, text); }

void ReportLogLineAsEvent(const std::wstring& logLine) noexcept {
    // Building the table on first use allocates and may throw.
    try {
        const EventKind& kind = EventKindFor(logLine);
        WriteEvent(kind.id, kind.type, logLine.c_str());
    } catch (...) {
        // Nothing to add to: the line is in the log file.
    }
}

void PrepareEventLog() noexcept { gWindows.open(); }

}  // namespace kelvo
