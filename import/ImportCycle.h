// The import cycle: every 5 seconds, each file of the watch folder goes through
// patient lookup, size check and handoff to the archive, and is then sorted into
// "erfolgreich importiert" or "fehlerhafte Dateien".
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "import/ArchiveExchange.h"
#include "import/OperatorFeedback.h"
#include "import/PendingJournal.h"

namespace kelvo {

inline constexpr wchar_t kSuccessFolderName[] = L"erfolgreich importiert";
inline constexpr wchar_t kFailureFolderName[] = L"fehlerhafte Dateien";
inline constexpr wchar_t kShortDescription[] = L"Importiert &#252;ber KELVO Import App";
inline constexpr wchar_t kCaptionStart[] = L"Dienst starten";
inline constexpr wchar_t kCaptionStop[] = L"Dienst stoppen";
inline constexpr wchar_t kNoWatchFolderMessage[] =
    L"Es wurde noch kein Verzeichnis hinterlegt oder es existiert nicht. "
    L"Bitte in den Einstellungen überprüfen.";

// Whether a listing entry with these attributes is taken as a document: every
// entry except those whose attribute value is exactly 16, 2 or 48.
bool IsListedAttribute(DWORD attributes);

// Fills FileList with the names of the entries under Path ("...\" + "*.*"), in
// the file system's order, skipping the attribute values above. Empty when the
// folder cannot be listed.
void ListFileDir(const std::wstring& Path, std::vector<std::wstring>& FileList);

// Size in bytes from the file-system attributes; -1 when they cannot be read.
int64_t FileSize(const std::wstring& aFilename);

// True from 51,200,000 bytes on (size / 1024.0 >= 50000.0).
bool IsTooLarge(int64_t size);

// The characters before the first "-"; empty without "-" or for a leading "-".
std::wstring PatientNumberOf(const std::wstring& dateiname);

class ImportService {
public:
    // journal: the documents an earlier run left accepted but unmoved; they are
    // only moved, and the documents this run leaves so are added to it.
    ImportService(OperatorFeedback& feedback, ServiceControls& controls, ArchiveExchange& exchange,
                  PendingJournal& journal);

    // impdir: the watch folder in effect. A running service uses it from the next pass on.
    void setWatchFolder(const std::wstring& impdir) { impdir_ = impdir; }
    const std::wstring& watchFolder() const { return impdir_; }

    // The start/stop command of Button4.
    void Button4Click();
    bool running() const { return running_; }

    // One pass over the watch folder; the handler of every timer tick.
    void sendtoextdok2();
    bool passRunning() const { return passRunning_; }

    // Creates the two sorting folders when the watch folder exists.
    void prepareSortingFolders();

    // ListFileDir(impdir + "\", pending list).
    void listPending();
    const std::vector<std::wstring>& pending() const { return pdfssigned_; }

private:
    using FileStamp = DocumentStamp;
    enum class Target { Success, Failure };

    void processEntry(const std::wstring& impdir, const std::wstring& dateiname);
    // Brings the window back (full: also shows it and brings it to the front) and
    // plays the error sound; a failure on the way is swallowed.
    void raiseAlert(bool full);
    void reportFailure(const std::wstring& message);
    bool moveDocument(const std::wstring& olddir, const std::wstring& impdir,
                      const std::wstring& dateiname, Target target, const FileStamp& stamp);
    void forgetDeparted();
    void journalAccepted(const FileStamp& stamp);
    void journalGone(const std::wstring& path);
    void journalResult(DWORD error);

    OperatorFeedback& feedback_;
    ServiceControls& controls_;
    ArchiveExchange& exchange_;
    PendingJournal& journal_;
    // The journal could not be written; reported once until it can be again.
    bool journalFailureReported_ = false;
    std::wstring impdir_;
    std::vector<std::wstring> pdfssigned_;
    bool running_ = false;
    bool passRunning_ = false;

    // Documents whose outcome is decided (accepted by the archive, or failed) but
    // that could not leave the watch folder yet. While such a file is unchanged,
    // later ticks only retry its move: it is never handed to the archive twice,
    // and its failure is reported once. The accepted ones are also in the
    // journal, so that a later run does the same.
    struct Unmoved {
        FileStamp stamp;
        Target target = Target::Failure;
        bool reported = false;
        bool marked = false;  // its mark for the other instances is written
    };
    std::map<std::wstring, Unmoved> unmoved_;
    // How many of them were last seen in a folder that could not be reached; only
    // then is a document not found by its path looked for by name and stamp.
    size_t away_ = 0;
    std::map<std::wstring, Unmoved>::iterator findAway(const std::wstring& olddir, const FileStamp& stamp);
};

}  // namespace kelvo
