// What the import side says to a person, word for word: in the activity view,
// the log, a message box, the failed documents page and the waiting warning.
// The window's own texts are in app/WindowTexts.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/FailedDocuments.h"

namespace kelvo {

// The short description every document is handed to the archive with.
inline constexpr wchar_t kShortDescription[] = L"Importiert &#252;ber KELVO Import App";
inline constexpr wchar_t kNoWatchFolderMessage[] =
    L"Es wurde noch kein Verzeichnis hinterlegt oder es existiert nicht. "
    L"Bitte in den Einstellungen überprüfen.";

// The service started or stopped, now.
std::wstring ServiceStateText(bool running);

// A document's road.
std::wstring ImportedText(const std::wstring& filePath);
std::wstring NotImportedText(const std::wstring& filePath);
std::wstring ArchiveErrorText(int64_t result);
std::wstring NoPatientText(const std::wstring& filePath);
std::wstring TooLargeText(const std::wstring& filePath);
std::wstring RefusedText(const std::wstring& filePath, int64_t result);
std::wstring CutShortText(const std::wstring& filePath);
std::wstring LookupCutShortText(const std::wstring& filePath);
std::wstring MovedOnlyText(const std::wstring& filePath);
std::wstring MoveFailureText(const std::wstring& filePath, const std::wstring& folder, DWORD error);
std::wstring FolderEntryText(const std::wstring& filePath);
std::wstring LinkEntryText(const std::wstring& filePath);
// problem: NameNotSendable, NameTrimmed or PathTooLong.
std::wstring NameProblemText(const std::wstring& filePath, FailureReason problem);
std::wstring PatientNumberUnsendableText(const std::wstring& patientId);
// The handoff document cannot be created (in English, as the program has always said it).
std::wstring HandoffUncreatableText(const std::wstring& path, DWORD error);

// The lookup's result document.
std::wstring ResultNotRemovableText(const std::wstring& path, DWORD error);
std::wstring DocumentTypeRefusedText(const std::wstring& file);
std::wstring TooDeepRefusedText(const std::wstring& file, long maxDepth);
std::wstring TooLargeRefusedText(const std::wstring& file, uint64_t maxBytes);
std::wstring UnreadableDocumentText(const std::wstring& file, const std::wstring& reason);
std::wstring EmptyDocumentText(const std::wstring& file);
std::wstring WrongRootText(const std::wstring& file, const std::wstring& rootName);
std::wstring NotAnIntegerText(const std::wstring& text);
std::wstring IndexBeyondListText(int index);

// A document that waits because it cannot be kept apart or its road recorded.
std::wstring SharedFolderRefusedText(const std::wstring& folder);
std::wstring NoClaimText(const std::wstring& sharedFolder, DWORD error);
std::wstring ClaimRefusedText(const std::wstring& filePath, const std::wstring& claimPath);
std::wstring ClaimReadOnlyText(const std::wstring& filePath, const std::wstring& claimPath, DWORD error);
std::wstring RecordFailedText(const std::wstring& filePath, const std::wstring& claimPath, DWORD error);
std::wstring FactsUnreadableText(const std::wstring& filePath, DWORD error);
std::wstring TurnUnavailableText(const std::wstring& lockPath, DWORD error);
std::wstring SortingFolderText(const std::wstring& folder, DWORD error);

// The journal of decided documents.
std::wstring JournalElsewhereText(const std::wstring& journal, const std::wstring& path);
std::wstring JournalTooLongText(const std::wstring& journal, size_t maxBytes);
std::wstring JournalUnwritableText(const std::wstring& journal, DWORD error);

// Why a document is in the failure folder, as the failed documents page shows it.
std::wstring FailureReasonText(FailureReason reason, int archiveError);

// The waiting warning: count documents wait since `since` (local time) longer
// than limitMinutes.
std::wstring WaitingText(size_t count, const SYSTEMTIME& since, const std::wstring& watchFolder, unsigned limitMinutes);

}  // namespace kelvo
