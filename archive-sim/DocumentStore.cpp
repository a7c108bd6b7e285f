#include "archive-sim/DocumentStore.h"

#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

#include "archive-sim/PatientRegister.h"
#include "archive-sim/SimCore.h"
#include "platform/Msxml.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"

namespace kelvo::sim {
namespace {

const wchar_t* const kHandoffAttributes[] = {L"PatientNummer", L"KurzBezeichnung", L"Anmerkung", L"Dateiname"};

// Longest delay the Verzoegerung switch may ask for, in milliseconds.
constexpr DWORD kMaxDelayMs = 60000;
// Longest hold of the Anhalten switch, in milliseconds: long enough for the
// program's warning about a library that does not answer (1 minute at the
// least) to come while the call is still held.
constexpr DWORD kMaxHoldMs = 180000;

// The Anhalten switch: a call that stays inside until its caller's test lets it
// go, as a library waiting for a server that does not answer. It says that it
// is inside with the file <home>\Angehalten.txt and goes on once that is gone.
void HoldUntilReleased(const std::wstring& home) {
    const std::wstring mark = home + L"\\Angehalten.txt";
    ScopedFile made(::CreateFileW(mark.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!made) throw SimFailure{kInternalFailure};
    made.reset();
    const ULONGLONG deadline = ::GetTickCount64() + kMaxHoldMs;
    while (::GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES && ::GetTickCount64() < deadline) ::Sleep(5);
}

const char kIndexHeader[] = "Zeit;PatientNummer;KurzBezeichnung;Anmerkung;Originalpfad;Gespeichert;Groesse;SHA256\r\n";

std::wstring RequiredAttribute(IXMLDOMElement* root, const wchar_t* name) {
    ScopedBstr bstrName(name);
    ScopedVariant value;
    if (root->getAttribute(bstrName.get(), &value.get()) != S_OK || V_VT(&value.get()) != VT_BSTR)
        throw SimFailure{kBadHandoffDocument};
    const BSTR text = V_BSTR(&value.get());
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

// A patient number is used as a folder name: it must be one plain name.
bool IsSafeFolderName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    if (name.back() == L'.' || name.back() == L' ') return false;
    for (const wchar_t c : name)
        if (c < L' ' || std::wcschr(L"\\/:*?\"<>|", c)) return false;
    return true;
}

bool IsAbsolutePath(const std::wstring& path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || unc;
}

// The document named by Dateiname must be a readable file.
void CheckSourceDocument(const std::wstring& path) {
    if (!IsAbsolutePath(path)) throw SimFailure{kDocumentUnavailable};
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw SimFailure{kDocumentUnavailable};
    ScopedFile probe(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) throw SimFailure{kDocumentUnavailable};
}

void MakeFolder(const std::wstring& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return;
    if (::GetLastError() == ERROR_ALREADY_EXISTS && DirectoryExists(path)) return;
    throw SimFailure{kStoreFailed};
}

void RemoveStoredCopy(const std::wstring& path) {
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
}

// Copies source into folder under its own name, or "<stem> (2)<ext>", "(3)"...
// when that is taken. Returns the name used.
std::wstring CopyWithoutOverwriting(const std::wstring& source, const std::wstring& folder, const std::wstring& name) {
    for (int n = 1; n <= 100000; ++n) {
        const std::wstring candidate = NumberedName(name, n);
        const std::wstring target = folder + L"\\" + candidate;
        if (::CopyFileW(source.c_str(), target.c_str(), TRUE)) return candidate;
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        // The target did not exist before (fail-if-exists), so anything there is ours.
        RemoveStoredCopy(target);
        throw SimFailure{kStoreFailed};
    }
    throw SimFailure{kStoreFailed};
}

std::string IsoLocalTime() {
    SYSTEMTIME t;
    ::GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// Longest wait for another stand-in's store to finish, in milliseconds.
constexpr DWORD kMaxStoreWaitMs = 60000;

// Stand-ins of several processes (or workstations) may file into one archive
// (the Ablage setting): each stores one document at a time while it holds the
// lock file Archiv\index.lock, created with share mode 0 and deleted when
// closed, so that another stand-in's open fails with a sharing violation and
// waits. A process that ends, however, closes it and so frees the lock.
ScopedFile LockStore(const std::wstring& archive) {
    const std::wstring path = archive + L"\\" + kStoreLockName;
    const ULONGLONG deadline = ::GetTickCount64() + kMaxStoreWaitMs;
    for (int denied = 0;;) {
        ScopedFile lock(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (lock) return lock;
        const DWORD error = ::GetLastError();
        // Access denied for a moment: the last holder's file is being deleted.
        const bool held = error == ERROR_SHARING_VIOLATION || (error == ERROR_ACCESS_DENIED && ++denied < 10);
        if (!held || ::GetTickCount64() >= deadline) throw SimFailure{kStoreFailed};
        ::Sleep(5);
    }
}

bool AppendIndexRecord(const std::wstring& indexPath, const std::string& record) {
    ScopedFile index(::CreateFileW(indexPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!index) return false;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(index.get(), &size)) return false;
    // One write per call, the header only into an empty index.
    return WriteAll(index.get(), size.QuadPart == 0 ? kIndexHeader + record : record);
}

}  // namespace

bool IsBareName(const std::string& name) {
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

Handoff ParseHandoff(const std::string& bytes) {
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                  document.receiveVoid())))
        throw SimFailure{kInternalFailure};
    document->put_async(VARIANT_FALSE);
    document->put_validateOnParse(VARIANT_FALSE);
    document->put_resolveExternals(VARIANT_FALSE);
    {
        // No document type definitions: no entity expansion from the outside.
        ComPtr<IXMLDOMDocument2> document2;
        if (SUCCEEDED(document->QueryInterface(kIidDomDocument2, document2.receiveVoid()))) {
            ScopedBstr property(L"ProhibitDTD");
            ScopedVariant on;
            V_VT(&on.get()) = VT_BOOL;
            V_BOOL(&on.get()) = VARIANT_TRUE;
            document2->setProperty(property.get(), on.get());
        }
    }

    ScopedVariant source;
    if (!PutBytes(source, bytes)) throw SimFailure{kInternalFailure};
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (document->load(source.get(), &loaded) != S_OK || loaded != VARIANT_TRUE) throw SimFailure{kBadHandoffDocument};

    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(root.receive()) != S_OK || !root) throw SimFailure{kBadHandoffDocument};
    ScopedBstr rootName;
    if (FAILED(root->get_nodeName(rootName.receive())) || !rootName.get() ||
        std::wstring(rootName.get()) != L"PatientExtDok")
        throw SimFailure{kBadHandoffDocument};

    Handoff handoff;
    handoff.patientNummer = RequiredAttribute(root.get(), kHandoffAttributes[0]);
    handoff.kurzBezeichnung = RequiredAttribute(root.get(), kHandoffAttributes[1]);
    handoff.anmerkung = RequiredAttribute(root.get(), kHandoffAttributes[2]);
    handoff.dateiname = RequiredAttribute(root.get(), kHandoffAttributes[3]);
    return handoff;
}

std::wstring NumberedName(const std::wstring& name, int n) {
    if (n <= 1) return name;
    // The extension starts at the last dot, unless the name starts with it (".profile").
    size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos || dot == 0) dot = name.size();
    return name.substr(0, dot) + L" (" + std::to_wstring(n) + L")" + name.substr(dot);
}

std::string CsvField(const std::string& value) {
    if (value.find_first_of(";\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int32_t StoreDocument(const char* name) {
    const std::wstring home = HomeFolder();
    const int32_t delay = SimulationSwitch(home, L"Verzoegerung");
    if (delay > 0) ::Sleep(std::min<DWORD>(static_cast<DWORD>(delay), kMaxDelayMs));
    if (SimulationSwitch(home, L"Anhalten") == 1) HoldUntilReleased(home);
    if (const int32_t failure = SimulationSwitch(home, L"WriteExtDokFehler")) return failure;

    if (!name || !IsBareName(name)) throw SimFailure{kBadHandoffName};
    std::string handoffBytes;
    if (!ReadWholeFile(home + L"\\" + FromAnsi(name), handoffBytes)) throw SimFailure{kBadHandoffName};

    Handoff handoff;
    {
        ScopedCoInit com;
        // Already initialised by the caller in another apartment model: COM works all the same.
        if (FAILED(com.result()) && com.result() != RPC_E_CHANGED_MODE) throw SimFailure{kInternalFailure};
        handoff = ParseHandoff(handoffBytes);
    }

    if (const int32_t refusal = SimulationSwitch(home, L"Fehler_" + handoff.patientNummer)) return refusal;

    size_t found = 0;
    for (const PatientEntry& entry : LoadRegister(home))
        if (entry.nummer == handoff.patientNummer) ++found;
    if (found != 1) throw SimFailure{kUnknownPatient};

    CheckSourceDocument(handoff.dateiname);
    if (!IsSafeFolderName(handoff.patientNummer)) throw SimFailure{kStoreFailed};

    // A library whose worker thread dies in the middle of the handoff, before
    // anything is stored.
    if (SimulationSwitch(home, L"AbsturzImThread_" + handoff.patientNummer)) CrashOnAWorkerThread();

    const std::wstring archive = StoreHome(home) + L"\\Archiv";
    const std::wstring patientFolder = archive + L"\\" + handoff.patientNummer;
    MakeFolder(archive);
    const ScopedFile lock = LockStore(archive);
    MakeFolder(patientFolder);

    const std::wstring originalName = handoff.dateiname.substr(handoff.dateiname.find_last_of(L"\\/:") + 1);
    const std::wstring storedName = CopyWithoutOverwriting(handoff.dateiname, patientFolder, originalName);
    const std::wstring storedPath = patientFolder + L"\\" + storedName;

    std::string sha256;
    uint64_t size = 0;
    if (!Sha256OfFile(storedPath, sha256, size)) {
        RemoveStoredCopy(storedPath);
        throw SimFailure{kStoreFailed};
    }

    const std::string record = IsoLocalTime() + ";" + CsvField(ToUtf8(handoff.patientNummer)) + ";" +
                               CsvField(ToUtf8(handoff.kurzBezeichnung)) + ";" + CsvField(ToUtf8(handoff.anmerkung)) +
                               ";" + CsvField(ToUtf8(handoff.dateiname)) + ";" +
                               CsvField(ToUtf8(L"Archiv\\" + handoff.patientNummer + L"\\" + storedName)) + ";" +
                               std::to_string(size) + ";" + sha256 + "\r\n";
    if (!AppendIndexRecord(archive + L"\\index.csv", record)) {
        RemoveStoredCopy(storedPath);
        throw SimFailure{kStoreFailed};
    }
    // A library that dies after it has stored the document (a document its own
    // code cannot digest, say).
    if (SimulationSwitch(home, L"Absturz_" + handoff.patientNummer)) CrashLikeADamagedLibrary();
    return kOk;
}

}  // namespace kelvo::sim
