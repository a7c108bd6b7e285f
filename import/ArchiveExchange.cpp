#include "import/ArchiveExchange.h"

#include "import/ImportTexts.h"
#include "import/LookupResult.h"
#include "platform/ArchiveLibrary.h"
#include "platform/Errors.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LibraryCallWatch.h"
#include "support/Log.h"

namespace kelvo {

std::string EncodeAsUTF8(const std::wstring& text) { return ToUtf8(text); }

std::string HandoffLine(const std::string& ansiPatientId, const std::wstring& shortDescription,
                        const std::wstring& note, const std::wstring& documentPath) {
    // The template <?xml ...?><PatientExtDok PatientNummer="" KurzBezeichnung="" Anmerkung=""
    // Dateiname=""/> with its four values filled in. Escaped values cannot contain a quote,
    // so filling the attributes in place gives the same line as replacing them one by one.
    std::string line = "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok PatientNummer=\"";
    line += ansiPatientId;
    line += "\" KurzBezeichnung=\"";
    line += EncodeAsUTF8(shortDescription);
    line += "\" Anmerkung=\"";
    line += EncodeAsUTF8(XmlEscape(note));
    line += "\" Dateiname=\"";
    line += EncodeAsUTF8(XmlEscape(documentPath));
    line += "\"/>";
    return line;
}

bool PatientExists(const std::wstring& patientId, const std::wstring& resultFolder, XmlDocumentFactory& documents,
                   const std::wstring& document) {
    // A number the code page cannot hold exactly matches no patient: best-fit
    // mapping could turn a look-alike into another patient's number.
    const std::optional<std::string> ansi = ToAnsiExact(patientId);
    if (!ansi) return false;
    // The result document answers only the lookup that made it: a library that
    // answers 0 without writing it (or writes it elsewhere) must not let the
    // previous lookup's patient answer for this one. So it goes first; one
    // that cannot go (held by another, read-only, a folder) means no lookup now.
    const std::wstring resultPath = JoinPath(resultFolder, kResultDocumentName);
    if (!::DeleteFileW(resultPath.c_str())) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            throw AppError(ResultNotRemovableText(resultPath, error), error);
    }
    int32_t result = 0;
    {
        const LibraryCallScope call(L"GetPatient", document);
        result = CallGetPatient(*ansi);
    }
    if (result != 0) return false;
    try {
        return LoadPatientList(resultPath, documents).count() == 1;
    } catch (const RefusedDocument&) {
        // Not an answer the archive gives: no patient matches, and the document
        // fails once instead of being looked up again at every tick.
        TraceSwallowed(L"Patientensuche " + patientId);
        return false;
    }
}

ArchiveExchange::ArchiveExchange(std::wstring programFolder, std::wstring resultFolder, DWORD turnWaitMs)
    : programFolder_(std::move(programFolder)),
      resultFolder_(std::move(resultFolder)),
      sessions_(programFolder_, kExchangeLockPurpose),
      turnWaitMs_(turnWaitMs) {}

DWORD ArchiveExchange::takeTurn(ExchangeTurn& turn) {
    turn.release();
    const ULONGLONG deadline = ::GetTickCount64() + turnWaitMs_;
    // The sessions of this PC queue at the mutex; only a PC of its own, or a
    // program folder reached by another spelling, meets us at the file.
    if (!sessions_.take(turnWaitMs_, turn.sessions_)) return WAIT_TIMEOUT;
    const std::wstring path = lockPath();
    for (;;) {
        turn.lock_.reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (turn.lock_) return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) {
            turn.release();
            return error;
        }
        if (::GetTickCount64() >= deadline) {
            turn.release();
            return WAIT_TIMEOUT;
        }
        ::Sleep(50);
    }
}

namespace {

bool IsHiddenOrSystem(HANDLE file) {
    // The basic information only: the whole of GetFileInformationByHandle also
    // asks for the volume, which costs a handoff several times its own time.
    FILE_BASIC_INFO info{};
    return ::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) &&
           (info.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

void WriteHandoffDocument(const std::wstring& path, const std::string& bytes) {
    // Replaced for every handoff and held exclusively while it is written: the
    // new bytes are written over the old ones and the file is cut to their
    // length. (Cutting a file to nothing first, as CREATE_ALWAYS does, makes
    // ext4 under Wine write it out when it is closed: several ms per handoff.)
    ScopedFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Also set on success: ERROR_ALREADY_EXISTS when an existing file was opened.
    const DWORD openError = ::GetLastError();
    DWORD error = file ? ERROR_SUCCESS : openError;
    // As with CREATE_ALWAYS, a hidden or system file is not replaced.
    if (file && openError == ERROR_ALREADY_EXISTS && IsHiddenOrSystem(file.get())) error = ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS) throw AppError(HandoffUncreatableText(path, error), error);
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = ::GetLastError();
        throw AppError(InOutErrorText(error), error);
    }
    if (written != bytes.size()) throw AppError(InOutErrorText(ERROR_DISK_FULL), ERROR_DISK_FULL);
    if (!::SetEndOfFile(file.get())) {
        error = ::GetLastError();
        throw AppError(InOutErrorText(error), error);
    }
}

}  // namespace

std::wstring ArchiveExchange::writeHandoffDocument(const std::wstring& documentPath, const std::wstring& patientId,
                                                   const std::wstring& shortDescription, const std::wstring& note) {
    try {
        const std::optional<std::string> ansiPatientId = ToAnsiExact(XmlEscape(patientId));
        if (!ansiPatientId) throw AppError(PatientNumberUnsendableText(patientId));
        WriteHandoffDocument(handoffPath(), HandoffLine(*ansiPatientId, shortDescription, note, documentPath) + "\r\n");
        return {};
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return FromUtf8(e.what());
    }
}

int32_t ArchiveExchange::importHandoffDocument(const std::wstring& documentPath) {
    const LibraryCallScope call(L"WriteExtDokPatient", documentPath);
    return CallWriteExtDokPatient(ToAnsi(kHandoffDocumentName));
}

HandoffResult ArchiveExchange::handOver(const std::wstring& documentPath, const std::wstring& patientId,
                                        const std::wstring& shortDescription, const std::wstring& note) {
    HandoffResult result;
    result.failure = writeHandoffDocument(documentPath, patientId, shortDescription, note);
    if (result.called()) result.code = importHandoffDocument(documentPath);
    return result;
}

}  // namespace kelvo
