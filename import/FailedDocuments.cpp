#include "import/FailedDocuments.h"

#include <algorithm>
#include <unordered_map>

#include "import/DocumentClaim.h"
#include "import/FileMove.h"
#include "import/ImportTexts.h"
#include "import/SortingFolders.h"
#include "platform/Errors.h"
#include "platform/OwnFile.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "support/LocaleFormat.h"

namespace kelvo {
namespace {

struct ReasonWord {
    FailureReason reason;
    const char* word;
};
constexpr ReasonWord kWords[] = {
    {FailureReason::NoPatient, "kein-patient"},
    {FailureReason::TooLarge, "zu-gross"},
    {FailureReason::ArchiveError, "archivfehler"},
    {FailureReason::HandoffCutShort, "uebergabe-unterbrochen"},
    {FailureReason::LookupCutShort, "abfrage-unterbrochen"},
    {FailureReason::NameNotSendable, "name-nicht-uebertragbar"},
    {FailureReason::NameTrimmed, "name-endet-mit-punkt"},
    {FailureReason::PathTooLong, "pfad-zu-lang"},
};

constexpr size_t kMaxReasonBytes = 64 * 1024;

std::wstring ReasonPath(const std::wstring& watchFolder, const std::wstring& name) {
    return ReachablePath(JoinPath(ReasonsFolder(watchFolder), DocumentKey(name) + kReasonSuffix));
}

// Where an earlier version kept the reason: beside the claims.
std::wstring EarlierReasonPath(const std::wstring& watchFolder, const std::wstring& name) {
    return ReachablePath(JoinPath(SharedFolder(watchFolder), DocumentKey(name) + kReasonSuffix));
}

std::string IsoLocalTime(const FILETIME& utc) {
    const SYSTEMTIME t = LocalTimeOf(utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

bool ParseIsoLocalTime(const std::string& text, FILETIME& utc) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(text.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u", &y, &mo, &d, &h, &mi, &s) != 6) return false;
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(mo);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(h);
    t.wMinute = static_cast<WORD>(mi);
    t.wSecond = static_cast<WORD>(s);
    return MomentOf(t, utc);
}

std::wstring ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = ARRAYSIZE(name);
    return ::GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

// Lines of a reason file; false when it is none of ours.
bool ReadReason(const std::wstring& path, FailedDocument& document) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxReasonBytes)) return false;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size() && lines.size() < 6) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    if (lines.size() < 6) return false;
    document.reason = FailureReason::Unknown;
    for (const ReasonWord& w : kWords)
        if (lines[0] == w.word) document.reason = w.reason;
    document.archiveError = std::atoi(lines[1].c_str());
    if (!ParseIsoLocalTime(lines[2], document.failedAt)) return false;
    document.workstation = FromUtf8(lines[3]);
    document.name = FromUtf8(lines[4]);
    document.report = FromUtf8(lines[5]);
    return true;
}

}  // namespace

std::wstring ReasonText(const FailedDocument& document) {
    return FailureReasonText(document.reason, document.archiveError);
}

bool ArchiveMayHoldIt(const FailedDocument& document) {
    return document.reason == FailureReason::HandoffCutShort || document.reason == FailureReason::Unknown;
}

void KeepFailureReason(const std::wstring& watchFolder, const std::wstring& finalName, FailureReason reason,
                       int archiveError, const std::wstring& report) {
    const char* word = "unbekannt";
    for (const ReasonWord& w : kWords)
        if (w.reason == reason) word = w.word;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // One line each; a report never holds a line break of its own that counts.
    std::wstring oneLine = report;
    std::replace(oneLine.begin(), oneLine.end(), L'\r', L' ');
    std::replace(oneLine.begin(), oneLine.end(), L'\n', L' ');
    const std::string text = std::string(word) + "\r\n" + std::to_string(archiveError) + "\r\n" + IsoLocalTime(now) +
                             "\r\n" + ToUtf8(ComputerName()) + "\r\n" + ToUtf8(finalName) + "\r\n" + ToUtf8(oneLine) +
                             "\r\n";
    const std::wstring path = ReasonPath(watchFolder, finalName);
    // Never through a link at the reason's name: the folder is open to everyone
    // who may write to the watch folder.
    DWORD error = ERROR_SUCCESS;
    ScopedFile file = OpenOwnFileForWriting(path, 0, FILE_ATTRIBUTE_HIDDEN, error);
    // The folder goes when its last reason has gone, and another instance's
    // tidying may remove it between our making it and our open: a few attempts.
    for (int attempt = 0; !file && attempt < 3 && (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND);
         ++attempt) {
        const std::wstring shared = ReachablePath(SharedFolder(watchFolder));
        if (!DirectoryExists(shared)) MakeHiddenFolder(shared);
        MakeHiddenFolder(ReachablePath(ReasonsFolder(watchFolder)));
        file = OpenOwnFileForWriting(path, 0, FILE_ATTRIBUTE_HIDDEN, error);
    }
    if (file) error = WriteWholeFile(file.get(), text);
    if (error == kLinkedFileError)
        TraceFailedCall(L"Grund für " + finalName + L" festhalten: " + path +
                            L" ist eine Verknüpfung oder hat weitere Namen und bleibt, wie sie ist",
                        error);
    else if (error != ERROR_SUCCESS)
        TraceFailedCall(L"Grund für " + finalName + L" festhalten", error);
}

bool FailureReasonKept(const std::wstring& watchFolder, const std::wstring& name) {
    return ::GetFileAttributesW(ReasonPath(watchFolder, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ReasonsFolder(const std::wstring& watchFolder) {
    return JoinPath(SharedFolder(watchFolder), kReasonsFolderName);
}

std::vector<FailedDocument> ListFailedDocuments(const std::wstring& watchFolder) {
    std::vector<FailedDocument> documents;
    const std::wstring failureFolder = FailureFolder(watchFolder);
    ForEachListed(JoinPath(failureFolder, L"*"), [&documents](const WIN32_FIND_DATAW& data) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
        FailedDocument document;
        document.name = data.cFileName;
        document.failedAt = data.ftLastWriteTime;
        document.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        document.lastWrite = data.ftLastWriteTime;
        documents.push_back(document);
    });
    // Each reason file of the program's own name read once: its document's
    // reason, when it was kept for that name. Reasons whose document has gone
    // are left to the tidying before each pass (TidySharedFolder). An earlier
    // version's reason beside the claims counts too; should a document have
    // both (instances of two versions on one folder), the later failure's holds.
    std::unordered_map<std::wstring, size_t> listed;  // by PathKey of the name
    for (size_t i = 0; i < documents.size(); ++i) listed.emplace(PathKey(documents[i].name), i);
    std::vector<bool> reasonFound(documents.size(), false);
    using PathOfReason = std::wstring (*)(const std::wstring&, const std::wstring&);
    const auto readReasons = [&](const std::wstring& folder, PathOfReason pathOf) {
        ForEachListed(JoinPath(folder, L"*" + std::wstring(kReasonSuffix)), [&](const WIN32_FIND_DATAW& data) {
            if (!IsOwnFileName(data.cFileName, kReasonSuffix)) return;
            FailedDocument kept;
            const std::wstring path = JoinPath(folder, data.cFileName);
            if (!ReadReason(path, kept)) return;
            const auto document = listed.find(PathKey(kept.name));
            if (document == listed.end() || !SamePath(path, pathOf(watchFolder, kept.name))) return;
            FailedDocument& shown = documents[document->second];
            if (reasonFound[document->second] && ::CompareFileTime(&kept.failedAt, &shown.failedAt) < 0) return;
            reasonFound[document->second] = true;
            shown.failedAt = kept.failedAt;
            shown.reason = kept.reason;
            shown.archiveError = kept.archiveError;
            shown.workstation = kept.workstation;
            shown.report = kept.report;
        });
    };
    readReasons(SharedFolder(watchFolder), EarlierReasonPath);
    readReasons(ReasonsFolder(watchFolder), ReasonPath);
    std::sort(documents.begin(), documents.end(), [](const FailedDocument& a, const FailedDocument& b) {
        return ::CompareFileTime(&a.failedAt, &b.failedAt) > 0;
    });
    return documents;
}

size_t DropDepartedReasons(const std::wstring& watchFolder, bool inReasonsFolder,
                           const std::vector<PackedKey>& earlierReasons) {
    const std::wstring reasonsFolder = ReachablePath(ReasonsFolder(watchFolder));
    std::vector<PackedKey> reasons;
    if (inReasonsFolder)
        ForEachListed(
            JoinPath(reasonsFolder, L"*" + std::wstring(kReasonSuffix)), [&reasons](const WIN32_FIND_DATAW& data) {
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsOwnFileName(data.cFileName, kReasonSuffix))
                    reasons.push_back(PackKey(data.cFileName));
            });
    if (reasons.empty() && earlierReasons.empty()) return 0;
    // The failure folder is listed after the reasons. A document's reason is
    // written right before its move, and written again right after it should
    // it have gone meanwhile: a reason seen above whose document is not in this
    // listing is one whose document has left (or one that is moving this very
    // moment, whose road puts its reason back). Its reason file is named by the
    // key of its name, so no reason needs to be read.
    std::vector<PackedKey> present;
    const bool listed = ForEachListed(JoinPath(FailureFolder(watchFolder), L"*"),
                                      [&present](const WIN32_FIND_DATAW& data) {
                                          if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                                              present.push_back(PackKey(DocumentKey(data.cFileName)));
                                      });
    if (!listed) return reasons.size();  // out of reach now: nothing is known to have left
    std::sort(present.begin(), present.end());
    // The reasons of those keys whose document has left go; how many stay.
    const auto dropDeparted = [&present](const std::wstring& folder, const std::vector<PackedKey>& keys) {
        size_t left = 0;
        for (const PackedKey& key : keys) {
            if (std::binary_search(present.begin(), present.end(), key)) {
                ++left;
                continue;
            }
            const std::wstring name = UnpackKey(key) + kReasonSuffix;
            if (::DeleteFileW(JoinPath(folder, name).c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND) continue;
            TraceFailedCall(L"Grund " + name + L" entfernen", ::GetLastError());
            ++left;
        }
        return left;
    };
    dropDeparted(ReachablePath(SharedFolder(watchFolder)), earlierReasons);
    return dropDeparted(reasonsFolder, reasons);
}

SendBackResult SendBack(const std::wstring& watchFolder, const FailedDocument& listed, DWORD& error) {
    error = ERROR_SUCCESS;
    const std::wstring target = JoinPath(watchFolder, listed.name);
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return SendBackResult::NameTaken;
    const std::wstring source = JoinPath(FailureFolder(watchFolder), listed.name);
    FileFacts facts;
    if (!ReadFileFacts(source, facts)) {
        error = ::GetLastError();
        return SendBackResult::Failed;
    }
    if (facts.size != listed.size || ::CompareFileTime(&facts.lastWrite, &listed.lastWrite) != 0)
        return SendBackResult::Changed;
    error = MoveIntoFolder(source, watchFolder, listed.name, false, &facts);
    if (error != ERROR_SUCCESS) return SendBackResult::Failed;
    ::DeleteFileW(ReasonPath(watchFolder, listed.name).c_str());
    ::DeleteFileW(EarlierReasonPath(watchFolder, listed.name).c_str());
    return SendBackResult::Sent;
}

}  // namespace kelvo
