// The one promise the import makes to the practice, checked from the outside:
// every document dropped into the watch folder is, after the program has run,
//  - in "erfolgreich importiert" (or a folder of it: filed by month) and in the
//    archive store exactly once, under its own patient number (Imported), or
//  - in "fehlerhafte Dateien" and not in the store (Failed), or
//  - still in the watch folder because it could not be taken yet (Waiting; when
//    the archive already took it, it is in the store exactly once: Accepted).
// Never gone from everywhere, never stored twice, never under another patient,
// and nothing in the sorting folders or the store that nobody dropped (a partial
// copy, say). Documents are told apart by the SHA-256 of their content, so every
// tracked document must have content of its own; a file in the watch folder that
// cannot be read (locked by another program) counts as the tracked document of
// its name. The gtest form, HoldsInvariant(checker), is in FaultFixture.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kelvo::test {

enum class Outcome { Imported, Failed, Waiting, Accepted, Broken };
const char* OutcomeName(Outcome outcome);
std::ostream& operator<<(std::ostream& os, Outcome outcome);

// SHA-256 of a file's content, 64 lowercase hex digits; empty when it cannot be read.
std::string FileSha256(const std::wstring& path);
std::string Sha256(const std::string& bytes);

class InvariantChecker {
public:
    // watch: the watch folder (its two sorting folders are inside it);
    // archiveHome: the stand-in archive's home, holding "Archiv\index.csv".
    InvariantChecker(std::wstring watch, std::wstring archiveHome);

    // Writes a document into the watch folder and tracks it. The content must be
    // new (no tracked document has it).
    std::wstring drop(const std::wstring& name, const std::string& content);
    // Tracks a document that is already in the watch folder (written another way).
    void track(const std::wstring& name);
    // Tracks a document by the content it will have once complete.
    void trackContent(const std::wstring& name, const std::string& content);
    // Content that was there before (or is put there by the test, not dropped):
    // allowed in the sorting folders, allowed to disappear.
    void allowForeign(const std::wstring& path);
    // Everything now in the watch folder, the sorting folders and the store
    // becomes allowed foreign content.
    void acceptPresent();
    // The watch folder now lives elsewhere (renamed); its sorting folders moved with it.
    void relocate(const std::wstring& watch) { watch_ = watch; }

    struct Report {
        std::map<std::wstring, Outcome> outcomes;  // by dropped name
        std::vector<std::string> violations;
        Outcome outcome(const std::wstring& name) const;
        std::string describe() const;
    };
    Report check() const;

    const std::wstring& watch() const { return watch_; }

private:
    struct Doc {
        std::wstring name;
        std::wstring patient;  // the characters before the first "-"
        std::string sha;
    };
    std::wstring successFolder() const { return watch_ + L"\\erfolgreich importiert"; }
    std::wstring failureFolder() const { return watch_ + L"\\fehlerhafte Dateien"; }
    // Files directly in a folder (no subfolders), by content hash.
    std::multimap<std::string, std::wstring> contents(const std::wstring& folder) const;
    // The success folder's files: its own and those of its folders (filed by
    // month, "Monatsordner"), by content hash.
    std::multimap<std::string, std::wstring> successContents() const;
    void addDoc(const std::wstring& name, const std::string& sha);

    std::wstring watch_;
    std::wstring home_;
    std::vector<Doc> docs_;
    std::set<std::string> docShas_;
    std::set<std::string> foreign_;
    // Hashes of files already read, by path, size and time of last write.
    mutable std::map<std::wstring, std::pair<std::pair<int64_t, uint64_t>, std::string>> hashCache_;
    std::string cachedSha(const std::wstring& path) const;
};

}  // namespace kelvo::test
