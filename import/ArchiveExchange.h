// The two conversations with the archive library: the patient lookup and the
// document handoff.
#pragma once

#include <cstdint>
#include <string>

#include "import/FolderMutex.h"
#include "import/OperatorFeedback.h"
#include "platform/Msxml.h"
#include "platform/Paths.h"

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
// Values from the file name and path are XML-escaped; extdok is taken as it is,
// so that its character reference stays literal.
std::string HandoffLine(const std::string& ansiPatid, const std::wstring& extdok,
                        const std::wstring& extanm, const std::wstring& documentPath);

// True when the archive knows exactly one patient of that number. Throws when the
// result document is missing, unreadable, not well-formed or has another root;
// one that is not parsed at all (RefusedDocument: too large, a document type
// declaration, nested too deep) means that no patient matches.
// The result document, in resultFolder, is parsed into a new document from
// `documents`. document: the file the lookup is for, named in the log should the
// library crash.
bool PatientExists(const std::wstring& patid, const std::wstring& resultFolder, XmlDocumentFactory& documents,
              const std::wstring& document = {});

class ArchiveExchange {
public:
    // programFolder: the executable's folder with its trailing separator;
    // resultFolder: where the library leaves its result document (ResultFolderOf).
    ArchiveExchange(std::wstring programFolder, std::wstring resultFolder, OperatorFeedback& feedback);

    // Loads the XML parser now (at start-up) rather than in the first lookup,
    // which would otherwise keep the first document of a pass waiting for it.
    void prepareParser() { documents_.prepare(); }

    bool patientExists(const std::wstring& patid, const std::wstring& document = {}) {
        return kelvo::PatientExists(patid, resultFolder_, documents_, document);
    }

    // The program folder's exchange, for one document at a time: every process
    // of every session that runs the program from this folder shares the one
    // result document and the one handoff document. Waits up to kTurnWaitMs;
    // false when another holds it longer (its library hangs, say).
    static constexpr DWORD kTurnWaitMs = 10000;
    bool takeTurn(FolderMutex::Hold& turn) { return turns_.take(kTurnWaitMs, turn); }

    // Writes the handoff document and asks the library to import it. Returns the
    // library's result (0 = imported), or -1 when the handoff failed before the call.
    int64_t handOver(const std::wstring& documentPath, const std::wstring& patid,
                         const std::wstring& extdok, const std::wstring& extanm);

    std::wstring handoffPath() const { return programFolder_ + kHandoffDocumentName; }
    const std::wstring& resultFolder() const { return resultFolder_; }
    std::wstring resultPath() const { return JoinPath(resultFolder_, kResultDocumentName); }

private:
    std::wstring programFolder_;
    std::wstring resultFolder_;
    OperatorFeedback& feedback_;
    XmlDocumentFactory documents_;  // for the lookups, all on the thread of the import cycle
    FolderMutex turns_;
};

}  // namespace kelvo
