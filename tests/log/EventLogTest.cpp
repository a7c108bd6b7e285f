// The Windows event log: which event id and level every kind of log line
// gets, and how the program's message table words it. Wine stores no events
// (nothing written can be read back), so the events are taken through the
// sink that stands in for the event log; the message table is read from the
// built program itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/EventLog.h"
#include "support/Log.h"
#include "tests/TestSupport.h"
#include "tests/app/ui/AppDriver.h"

namespace kelvo::test {
namespace {

// One write as the sink received it. The text is a copy, so it can be compared long after the
// logging call has returned.
struct Event {
    DWORD id;
    WORD type;
    std::wstring text;
};

// Registers itself as the event sink for as long as it lives, so it must be declared before the
// first WriteToLog whose event a test wants to see. The destructor sets the sink to nullptr and
// not to an earlier one: with two of these nested, the outer one would get nothing more once the
// inner one is gone.
class RecordingSink : public EventSink {
public:
    RecordingSink() { SetEventSink(this); }
    ~RecordingSink() override { SetEventSink(nullptr); }
    // Events are kept in the order of the calls, which the comparison by index relies on. The
    // vector has no lock, so the lines must be logged from one thread.
    void write(DWORD id, WORD type, const wchar_t* text) override { events.push_back({id, type, text}); }
    std::vector<Event> events;
};

constexpr WORD kInfo = EVENTLOG_INFORMATION_TYPE;
constexpr WORD kWarning = EVENTLOG_WARNING_TYPE;
constexpr WORD kError = EVENTLOG_ERROR_TYPE;

// The event ids as the README's table gives them to the practice's IT: id,
// level, the message table's words, and a line of that kind as the program
// writes it into the log.
struct Pinned {
    // Not unique in the table: 3003 has three rows and 3006 two, one for each wording of a line
    // that must lead to the same id.
    DWORD id;
    WORD type;
    // Rows that share an id must repeat the same words, because EveryKindIsPinnedOnce compares
    // each of them with the one meaning of the kind.
    std::wstring meaning;
    std::wstring line;
};
// A new event kind needs at least one row here, or EveryKindIsPinnedOnce fails. The last row is
// the catch-all: "I/O error 1117" has none of the wordings above it and must still arrive as an
// error, with id 3000.
const std::vector<Pinned> kPinned = {
    {1001, kInfo, L"Der Dienst wurde gestartet oder gestoppt.",
     L"Der Dienst der KELVO Import App wurde gestartet am 5.1.2027 um 10:00 Uhr."},
    {1002, kInfo, L"Ein fehlerhaftes Dokument wurde zum erneuten Import zurückgelegt.",
     L"Datei C:\\Scans\\12345-A.pdf wurde zum erneuten Import in das Überwachungsverzeichnis zurückgelegt."},
    {1003, kInfo, L"Ein vom Archiv bereits übernommenes Dokument wurde ohne erneute Übergabe einsortiert.",
     L"Datei C:\\Scans\\12345-A.pdf war bereits vom Archiv übernommen, konnte aber das Überwachungsverzeichnis nicht "
     L"verlassen; sie wurde jetzt ohne erneute Übergabe nach \"erfolgreich importiert\" verschoben."},
    {2001, kWarning, L"Dokumente warten zu lange im Überwachungsverzeichnis.",
     L"2 Dokumente warten seit 5.1.2027 09:40 Uhr im Überwachungsverzeichnis C:\\Scans (länger als 15 Minuten)."},
    {2002, kWarning, L"Ein Aufruf der Archivbibliothek kehrt nicht zurück.",
     L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit 15 Minuten nicht: WriteExtDokPatient für die Datei "
     L"C:\\Scans\\12345-A.pdf. Bitte prüfen Sie die Verbindung zum Archiv."},
    {3001, kError, L"Zur Patientennummer eines Dokuments gibt es keinen (eindeutigen) Patienten.",
     L"Datei C:\\Scans\\99-A.pdf kann nicht importiert werden, weil kein passender Patient gefunden wurde. Bitte "
     L"überprüfen Sie, ob der Dateiname das korrekte Format hat und eine bereits existierende Patientennummer aus "
     L"Ordavix enthält."},
    {3002, kError, L"Ein Dokument ist zu groß (50 MB oder mehr).",
     L"Datei C:\\Scans\\12345-A.pdf kann nicht importiert werden, da die Datei mehr als 50 MB groß ist."},
    {3003, kError, L"Das Archiv hat ein Dokument abgelehnt (EDA-Fehlernummer).",
     L"Datei C:\\Scans\\12345-A.pdf wurde nicht importiert."},
    {3003, kError, L"Das Archiv hat ein Dokument abgelehnt (EDA-Fehlernummer).", L"EDA Fehler Nummer 17"},
    {3003, kError, L"Das Archiv hat ein Dokument abgelehnt (EDA-Fehlernummer).",
     L"Datei C:\\Scans\\12345-A.pdf kann nicht importiert werden.EDA Fehler Nummer:17"},
    {3004, kError, L"Die Übergabe eines Dokuments wurde unterbrochen; es wird nicht erneut übergeben.",
     L"Datei C:\\Scans\\12345-A.pdf wird nicht erneut an das Archiv übergeben: Ihre Übergabe wurde unterbrochen."},
    {3005, kError, L"Die Patientenabfrage für ein Dokument wurde mehrmals unterbrochen.",
     L"Datei C:\\Scans\\12345-A.pdf kann nicht importiert werden, weil die Patientenabfrage für sie mehrmals "
     L"unterbrochen wurde (das Programm oder die Archivbibliothek wurde dabei beendet)."},
    {3006, kError, L"Name oder Pfad eines Dokuments können dem Archiv nicht übergeben werden.",
     L"Datei C:\\Scans\\12345-A. kann nicht importiert werden, weil ihr Name mit einem Punkt oder einem Leerzeichen "
     L"endet, die Windows-Programme beim Öffnen weglassen. Bitte benennen Sie die Datei um."},
    {3006, kError, L"Name oder Pfad eines Dokuments können dem Archiv nicht übergeben werden.",
     L"Datei C:\\Scans\\12345-A.pdf kann nicht importiert werden, weil ihr Pfad 259 Zeichen überschreitet."},
    {3007, kError, L"Ein Dokument kann nicht in seinen Sortierordner verschoben werden.",
     L"Datei C:\\Scans\\12345-A.pdf konnte nicht in den Ordner \"fehlerhafte Dateien\" verschoben werden: Zugriff "
     L"verweigert"},
    {3008, kError, L"Ein Eintrag im Überwachungsverzeichnis ist ein Ordner oder eine Verknüpfung.",
     L"Der Eintrag C:\\Scans\\12345-Befunde ist ein Ordner und kein Dokument: Er wird nicht importiert und bleibt im "
     L"Überwachungsverzeichnis."},
    {3009, kError, L"Das Journal KELVOimport.pending kann nicht (ganz) gelesen oder geschrieben werden.",
     L"Das Journal \"C:\\KELVO\\Import\\KELVOimport.pending\" kann nicht geschrieben werden: Zugriff verweigert"},
    {3010, kError, L"Der gemeinsame Ordner der Arbeitsplätze ist kein gewöhnlicher Ordner.",
     L"Der Ordner C:\\Scans\\fehlerhafte Dateien\\.KELVOimport ist kein gewöhnlicher Ordner (eine Verknüpfung auf "
     L"einen anderen Ordner?) und wird nicht verwendet."},
    {3100, kError, L"Die Archivbibliothek ist abgestürzt; das Programm wurde beendet.",
     L"Die Archivbibliothek KelvoEdaUtils.dll ist in GetPatient bei der Datei C:\\Scans\\12345-A.pdf abgestürzt "
     L"(Ausnahme 0xC0000005). Das Programm wurde beendet."},
    {3000, kError, L"Ein anderer Fehler, den das Protokoll festhält.", L"I/O error 1117"},
};

class EventLogTest : public ::testing::Test {
protected:
    // Each test logs into a folder of its own, so the counts of logged lines start from zero.
    void SetUp() override { SetLogFilePath(dir / L"KELVOimport.log"); }
    // Runs before the fixture's members are destroyed, so the log no longer points into the folder
    // when `dir` goes away.
    void TearDown() override { SetLogFilePath(L""); }
    TempDir dir;
};

TEST_F(EventLogTest, EveryLogLineGoesToTheEventLogWithTheIdOfItsKind) {
    RecordingSink sink;
    // All lines go through the same sink and log file one after another; event i and log message i
    // therefore both belong to row i.
    for (const Pinned& p : kPinned) WriteToLog(p.line);
    // Must stop the test when it fails: the loop indexes the events by the rows of the table, and
    // a missing event would be read past the end.
    ASSERT_EQ(sink.events.size(), kPinned.size());
    for (size_t i = 0; i < kPinned.size(); ++i) {
        EXPECT_EQ(sink.events[i].id, kPinned[i].id) << ToUtf8(kPinned[i].line);
        EXPECT_EQ(sink.events[i].type, kPinned[i].type) << ToUtf8(kPinned[i].line);
        // The event carries the bare line, without the time stamp that the log file puts before
        // it.
        EXPECT_EQ(sink.events[i].text, kPinned[i].line);
    }
    // The log file is as it always was: the lines, nothing of the events.
    const std::vector<std::wstring> logged = LogMessages(dir / L"KELVOimport.log");
    ASSERT_EQ(logged.size(), kPinned.size());
    for (size_t i = 0; i < kPinned.size(); ++i) EXPECT_EQ(logged[i], kPinned[i].line);
}

TEST_F(EventLogTest, ALineTheLogFileRefusesStillGoesToTheEventLog) {
    RecordingSink sink;
    // The folder "fehlt" is not created, so the log file cannot be opened there. This path
    // replaces the one from SetUp.
    SetLogFilePath(dir / L"fehlt\\KELVOimport.log");
    // The caller must still learn of the failed log file, so the exception is required as well as
    // the event. Its type is left open here; LogTest checks the messages.
    EXPECT_ANY_THROW(WriteToLog(L"EDA Fehler Nummer 3"));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].id, 3003u);
}

// Compares the table and EventKinds() in both directions. "Once" applies to the kinds: an id may
// occur only once among them, while several rows of the table may share it.
TEST_F(EventLogTest, EveryKindIsPinnedOnce) {
    std::set<DWORD> pinned;
    for (const Pinned& p : kPinned) pinned.insert(p.id);
    std::set<DWORD> kinds;
    for (const EventKind& kind : EventKinds()) {
        // insert gives false in `second` when the id is already in the set, which means two kinds
        // claim it.
        EXPECT_TRUE(kinds.insert(kind.id).second) << "id " << kind.id << " twice";
        bool found = false;
        // Goes on after the first match, so that every row of an id is compared; for 3003 that is
        // three rows.
        for (const Pinned& p : kPinned)
            if (p.id == kind.id) {
                found = true;
                EXPECT_EQ(kind.type, p.type) << kind.id;
                EXPECT_EQ(std::wstring(kind.meaning), p.meaning) << kind.id;
            }
        EXPECT_TRUE(found) << "id " << kind.id << " not pinned";
    }
    // The loop finds kinds without a row. This finds the opposite, a row whose id no longer
    // belongs to any kind.
    EXPECT_EQ(kinds, pinned);
}

// The Event Viewer words an event from the program's message table: the
// meaning, a blank line, the log line.
TEST_F(EventLogTest, TheProgramsMessageTableWordsEveryEvent) {
    // The built program must lie in the build folder, otherwise the load below fails and the test
    // stops there.
    const std::wstring program = ui::BuildFolder() + L"KELVOimport.exe";
    // As a data file the program is only mapped for its resources: none of its code runs and its
    // imports are not resolved.
    ScopedModule module(::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << ToUtf8(program);
    for (const EventKind& kind : EventKinds()) {
        const wchar_t* line = L"Datei C:\\Scans\\12345-Ä.pdf";
        // With FORMAT_MESSAGE_ARGUMENT_ARRAY the argument list is an array of pointer-sized
        // values, not a real va_list, hence the casts in the call. Its first element replaces %1
        // in the message.
        const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(line)};
        // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the function store a pointer to its own buffer
        // here. The call therefore passes the address of this pointer, cast to the buffer type,
        // and a minimum size of 0.
        wchar_t* text = nullptr;
        const DWORD n = ::FormatMessageW(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, module.get(),
            kind.id, MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), reinterpret_cast<wchar_t*>(&text), 0,
            reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
        // 0 means failure, for example no message for this id in German. No buffer has been
        // allocated then, so the test must end before `text` is used.
        ASSERT_NE(n, 0u) << "id " << kind.id << ": " << ::GetLastError();
        // Takes over the buffer before the comparison, so each turn of the loop releases its own.
        ScopedLocal owned(text);
        // The whole text of n characters is compared, so a line break left at the end of a message
        // in the table would fail too.
        EXPECT_EQ(std::wstring(text, n), std::wstring(kind.meaning) + L"\r\n\r\n" + line) << kind.id;
    }
}

// Under Wine the event log takes the event and keeps nothing; the program
// only must not stumble over it, with or without a registered source.
TEST_F(EventLogTest, WindowsEventLogTakesALineWithoutComplaint) {
    // No RecordingSink is alive in this test, so the line takes the way it has without a sink set
    // by a test.
    EXPECT_NO_THROW(WriteToLog(L"Datei C:\\Scans\\99-A.pdf wurde nicht importiert."));
    EXPECT_EQ(LogMessages(dir / L"KELVOimport.log").size(), 1u);
}

}  // namespace
}  // namespace kelvo::test
