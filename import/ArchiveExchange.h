// The two conversations with the archive library: the patient lookup and the
// document handoff.
#pragma once

#include <cstdint>
#include <string>

#include "import/FolderMutex.h"
#include "platform/Msxml.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"

namespace kelvo {

inline constexpr wchar_t kResultDocumentName[] = L"KelvoAnfragenErgebnisPatient.XML";
inline constexpr wchar_t kHandoffDocumentName[] = L"KelvoAnfragenUebergabeExtDok.xml";
// What the program folder's lock for the exchange with the library guards.
inline constexpr wchar_t kExchangeLockPurpose[] = L"Austausch";

// The folder of the archive's result document: the program folder (with its
// trailing separator) + "\Temp", the separator doubled as start-up has always
// built it.
inline std::wstring ResultFolderOf(const std::wstring& programFolder) { return programFolder + L"\\Temp"; }

// The raw UTF-8 bytes of a text.
std::string EncodeAsUTF8(const std::wstring& text);

// The handoff document's single line (without CR LF), as bytes: the template and
// the patient number in the ANSI code page, the other three values in UTF-8.
// Values from the file name and path are XML-escaped; shortDescription is taken as it is,
// so that its character reference stays literal.
std::string HandoffLine(const std::string& ansiPatientId, const std::wstring& shortDescription,
                        const std::wstring& note, const std::wstring& documentPath);

// True when the archive knows exactly one patient of that number. Throws when the
// result document is missing, unreadable, not well-formed or has another root;
// one that is not parsed at all (RefusedDocument: too large, a document type
// declaration, nested too deep) means that no patient matches.
// The result document, in resultFolder, is parsed into a new document from
// `documents`. document: the file the lookup is for, named in the log should the
// library crash.
bool PatientExists(const std::wstring& patientId, const std::wstring& resultFolder, XmlDocumentFactory& documents,
                   const std::wstring& document = {});

// What became of a handoff. The exchange reports nothing itself: the document's
// road tells the operator, once it holds neither the exchange nor the claim.
struct HandoffResult {
    int64_t code = -1;     // the library's result (0 = imported); -1 when it was not called
    std::wstring failure;  // why the library was not called: the text the operator is shown
    bool called() const { return failure.empty(); }
    bool accepted() const { return called() && static_cast<int32_t>(code) == 0; }
};

// The program folder's exchange with the library, for one document at a time:
// every process of every session, and of every PC, that runs the program from
// this folder shares the one result document and the one handoff document.
// Held through a lock file in the program folder, open without sharing (share
// modes hold across the PCs of a server share and across every spelling of the
// folder), and the PC's folder mutex (a fair wait for the sessions of one PC).
class ExchangeTurn {
public:
    ExchangeTurn() = default;
    ExchangeTurn(const ExchangeTurn&) = delete;
    ExchangeTurn& operator=(const ExchangeTurn&) = delete;
    bool held() const { return static_cast<bool>(lock_); }
    void release() {
        lock_.reset();
        sessions_.release();
    }

private:
    friend class ArchiveExchange;
    FolderMutex::Hold sessions_;
    ScopedFile lock_;
};

inline constexpr wchar_t kExchangeLockName[] = L"KELVOimport.lock";

class ArchiveExchange {
public:
    static constexpr DWORD kTurnWaitMs = 10000;

    // programFolder: the executable's folder with its trailing separator;
    // resultFolder: where the library leaves its result document (ResultFolderOf);
    // turnWaitMs: how long takeTurn waits for another holder.
    ArchiveExchange(std::wstring programFolder, std::wstring resultFolder, DWORD turnWaitMs = kTurnWaitMs);

    // Loads the XML parser now (at start-up) rather than in the first lookup,
    // which would otherwise keep the first document of a pass waiting for it.
    void prepareParser() { documents_.prepare(); }

    bool patientExists(const std::wstring& patientId, const std::wstring& document = {}) {
        return kelvo::PatientExists(patientId, resultFolder_, documents_, document);
    }

    // Waits up to turnWaitMs for the exchange. ERROR_SUCCESS when it is ours;
    // WAIT_TIMEOUT when another holds it longer (its library hangs, say); any
    // other error when its lock cannot be had at all: then there is no exchange.
    DWORD takeTurn(ExchangeTurn& turn);

    // Writes the handoff document; empty, or why it could not be written (the
    // text the operator is shown).
    std::wstring writeHandoffDocument(const std::wstring& documentPath, const std::wstring& patientId,
                                      const std::wstring& shortDescription, const std::wstring& note);
    // Asks the library to import the handoff document just written: its result.
    int32_t importHandoffDocument(const std::wstring& documentPath);
    // Both: the handoff document, then the library's import.
    HandoffResult handOver(const std::wstring& documentPath, const std::wstring& patientId,
                           const std::wstring& shortDescription, const std::wstring& note);

    std::wstring handoffPath() const { return programFolder_ + kHandoffDocumentName; }
    std::wstring lockPath() const { return programFolder_ + kExchangeLockName; }
    const std::wstring& resultFolder() const { return resultFolder_; }
    std::wstring resultPath() const { return JoinPath(resultFolder_, kResultDocumentName); }

private:
    std::wstring programFolder_;
    std::wstring resultFolder_;
    XmlDocumentFactory documents_;  // for the lookups, all on the thread of the import cycle
    FolderMutex sessions_;
    DWORD turnWaitMs_;
};

}  // namespace kelvo
