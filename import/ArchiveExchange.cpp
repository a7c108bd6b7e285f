#include "import/ArchiveExchange.h"

#include "import/KelvoAnfragenErgebnisPatient.h"
#include "platform/ArchiveLibrary.h"
#include "platform/Errors.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LibraryCallWatch.h"
#include "support/Log.h"

namespace kelvo {

std::string EncodeAsUTF8(const std::wstring& text) {
    return ToUtf8(text);
}

std::string HandoffLine(const std::string& ansiPatid, const std::wstring& extdok, const std::wstring& extanm,
                        const std::wstring& documentPath) {
    // The template <?xml ...?><PatientExtDok PatientNummer="" KurzBezeichnung="" Anmerkung=""
    // Dateiname=""/> with its four values filled in. Escaped values cannot contain a quote,
    // so filling the attributes in place gives the same line as replacing them one by one.
    std::string line = "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok PatientNummer=\"";
    line += ansiPatid;
    line += "\" KurzBezeichnung=\"";
    line += EncodeAsUTF8(extdok);
    line += "\" Anmerkung=\"";
    line += EncodeAsUTF8(XmlEscape(extanm));
    line += "\" Dateiname=\"";
    line += EncodeAsUTF8(XmlEscape(documentPath));
    line += "\"/>";
    return line;
}

bool PatientExists(const std::wstring& patid, const std::wstring& resultFolder, XmlDocumentFactory& documents,
                   const std::wstring& document) {
    // A number the code page cannot hold exactly matches no patient: best-fit
    // mapping could turn a look-alike into another patient's number.
    const std::optional<std::string> ansi = ToAnsiExact(patid);
    if (!ansi) return false;
    // The result document answers only the lookup that made it: a library that
    // answers 0 without writing it (or writes it elsewhere) must not let the
    // previous lookup's patient answer for this one. So it goes first; one
    // that cannot go (held by another, read-only, a folder) means no lookup now.
    const std::wstring resultPath = JoinPath(resultFolder, kResultDocumentName);
    if (!::DeleteFileW(resultPath.c_str())) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            throw AppError(L"Das Ergebnis der letzten Patientenabfrage \"" + resultPath +
                               L"\" lässt sich nicht entfernen: " + SystemErrorText(error),
                           error);
    }
    int32_t result = 0;
    {
        const LibraryCallScope call(L"GetPatient", document);
        result = CallGetPatient(*ansi);
    }
    if (result != 0) return false;
    try {
        return LoadPatientList(resultPath, documents).Count() == 1;
    } catch (const RefusedDocument&) {
        // Not an answer the archive gives: no patient matches, and the document
        // fails once instead of being looked up again at every tick.
        TraceSwallowed(L"Patientensuche " + patid);
        return false;
    }
}

ArchiveExchange::ArchiveExchange(std::wstring programFolder, std::wstring resultFolder, OperatorFeedback& feedback)
    : programFolder_(std::move(programFolder)),
      resultFolder_(std::move(resultFolder)),
      feedback_(feedback),
      turns_(programFolder_, kExchangeLockPurpose) {}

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
    ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    // Also set on success: ERROR_ALREADY_EXISTS when an existing file was opened.
    const DWORD openError = ::GetLastError();
    DWORD error = file ? ERROR_SUCCESS : openError;
    // As with CREATE_ALWAYS, a hidden or system file is not replaced.
    if (file && openError == ERROR_ALREADY_EXISTS && IsHiddenOrSystem(file.get())) error = ERROR_ACCESS_DENIED;
    if (error != ERROR_SUCCESS) throw AppError(L"Cannot create file \"" + path + L"\". " + SystemErrorText(error), error);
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

int64_t ArchiveExchange::handOver(const std::wstring& documentPath, const std::wstring& patid,
                                      const std::wstring& extdok, const std::wstring& extanm) {
    int64_t result = -1;
    try {
        const std::optional<std::string> ansiPatid = ToAnsiExact(XmlEscape(patid));
        if (!ansiPatid)
            throw AppError(L"Die Patientennummer \"" + patid + L"\" enthält Zeichen, die nicht übergeben werden können.");
        WriteHandoffDocument(handoffPath(), HandoffLine(*ansiPatid, extdok, extanm, documentPath) + "\r\n");

        {
            const LibraryCallScope call(L"WriteExtDokPatient", documentPath);
            result = CallWriteExtDokPatient(ToAnsi(kHandoffDocumentName));
        }

        if (static_cast<int32_t>(result) != 0) {
            feedback_.restoreFromTray(true);
            feedback_.openErrorSound();
            feedback_.report({L"Datei " + documentPath + L" wurde nicht importiert.",
                              L"EDA Fehler Nummer " + std::to_wstring(result)});
        }
    } catch (const AppError& e) {
        feedback_.ShowMessage(e.message());
        return result;
    } catch (const std::exception& e) {
        feedback_.ShowMessage(FromUtf8(e.what()));
        return result;
    }

    if (static_cast<int32_t>(result) == 0) {
        try {
            feedback_.appendActivity(L"Datei " + documentPath + L" wurde importiert.");
            feedback_.appendActivity(L" ");
        } catch (...) {
            TraceSwallowed(L"Meldung zur importierten Datei " + documentPath);
        }
    }
    return result;
}

}  // namespace kelvo
