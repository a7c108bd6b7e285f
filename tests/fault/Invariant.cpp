/*
 * Decides from the files alone what became of each tracked document. Documents are registered by
 * the SHA-256 of their content; check() then hashes the watch folder, both sorting folders and the
 * archive's index and tallies, per hash, how often it turns up in each place. Those four counts
 * alone give a document its outcome, while wrong names, wrong patients and unknown content are
 * gathered as violations on the way. The checks change no file, but they share a hash cache, and
 * they look under the current watch path, so a moved folder has to be announced with relocate()
 * first.
 */
#include "tests/fault/Invariant.h"

#include <sstream>
#include <stdexcept>

#include "platform/ScopedWin.h"
#include "platform/Sha256.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

// Compares by code unit and without regard to case, as Windows does with file names, so "A.PDF"
// and "a.pdf" are the same document's name.
bool SameText(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring BaseName(const std::wstring& path) {
    const size_t pos = path.find_last_of(L"\\/");
    return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

// The records of the archive's index: fields split at ";", "..." quoting with
// doubled inner quotes, records ending with CR LF outside quotes.
std::vector<std::vector<std::string>> CsvRecords(const std::string& text, std::vector<std::string>& problems) {
    // Only finished records are returned. For "a;b\r\nc" that is the single record {a, b}, and the
    // left-over "c" becomes a problem instead of a short record.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Stays true until a CR LF closes the record, so at the end of the text it tells whether
        // characters were left over.
        any = true;
        if (quoted) {
            // Has to be tested before the closing quote: inside quotes, two quotes in a row stand
            // for one quote character, and the second is skipped by the extra ++i.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
        } else if (c == ';') {
            record.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            any = false;
            ++i;
        } else {
            field += c;
        }
    }
    if (quoted || any) problems.push_back("index.csv ends inside a record (a partial write?)");
    return records;
}

// Copies found per place for one content hash. The store is counted in index records, not in
// files; the files are compared with the records separately.
struct Counts {
    int watch = 0, success = 0, failure = 0, store = 0;
};

}  // namespace

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Imported:
        return "Imported";
    case Outcome::Failed:
        return "Failed";
    case Outcome::Waiting:
        return "Waiting";
    case Outcome::Accepted:
        return "Accepted (stored, still waiting)";
    case Outcome::Broken:
        return "Broken";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// Lets gtest print the outcome's name when an EXPECT_EQ fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, Outcome outcome) { return os << OutcomeName(outcome); }

std::string Sha256(const std::string& bytes) {
    // The qualification is needed: the plain name would mean this function, which hides the class
    // of the outer namespace.
    kelvo::Sha256 hash;
    hash.add(bytes.data(), bytes.size());
    return hash.hexDigest();
}

std::string FileSha256(const std::wstring& path) {
    std::string hex;
    uint64_t size = 0;
    return Sha256OfFile(path, hex, size) ? hex : std::string();
}

// Trailing backslashes of the home are cut because the paths below are joined with one of their
// own. The watch path is kept as given.
InvariantChecker::InvariantChecker(std::wstring watch, std::wstring archiveHome)
    : watch_(std::move(watch)), home_(std::move(archiveHome)) {
    while (!home_.empty() && home_.back() == L'\\') home_.pop_back();
}

void InvariantChecker::addDoc(const std::wstring& name, const std::string& sha) {
    // Two documents with one hash could not be told apart in the counts. The throw comes before
    // docs_ is touched, so a refused document leaves nothing behind.
    if (!docShas_.insert(sha).second)
        throw std::logic_error("two tracked documents with the same content: " + Narrow(name));
    Doc doc;
    doc.name = name;
    // "12345-A.pdf" belongs to patient "12345"; a name without a dash gets an empty patient.
    const size_t dash = name.find(L'-');
    doc.patient = dash == std::wstring::npos ? std::wstring() : name.substr(0, dash);
    doc.sha = sha;
    docs_.push_back(doc);
}

std::wstring InvariantChecker::drop(const std::wstring& name, const std::string& content) {
    // Registered before writing, so that a duplicate throws while the folder is still unchanged.
    addDoc(name, Sha256(content));
    const std::wstring path = watch_ + L"\\" + name;
    WriteBytes(path, content);
    return path;
}

void InvariantChecker::track(const std::wstring& name) {
    const std::string sha = FileSha256(watch_ + L"\\" + name);
    if (sha.empty()) throw std::runtime_error("cannot read " + Narrow(name));
    addDoc(name, sha);
}

// Until a file with the complete content exists, check() finds the document nowhere and calls it
// Broken, unless an unreadable file of that name stands in for it.
void InvariantChecker::trackContent(const std::wstring& name, const std::string& content) {
    addDoc(name, Sha256(content));
}

// The hash is taken now, so the file must already have its final content; one that cannot be read
// is passed over silently. The exemption covers unknown content only: an index record of such a
// file must still match it.
void InvariantChecker::allowForeign(const std::wstring& path) {
    const std::string sha = FileSha256(path);
    if (!sha.empty()) foreign_.insert(sha);
}

void InvariantChecker::acceptPresent() {
    for (const std::wstring& folder : {watch_, failureFolder()})
        for (const auto& entry : contents(folder)) foreign_.insert(entry.first);
    for (const auto& entry : successContents()) foreign_.insert(entry.first);
    for (const auto& entry : contents(home_ + L"\\Archiv")) foreign_.insert(entry.first);
    // contents() does not descend, so the patients' folders below the archive are walked here one
    // by one.
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((home_ + L"\\Archiv\\*").c_str(), &fd));
    if (find) {
        do {
            const std::wstring name = fd.cFileName;
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
                for (const auto& entry : contents(home_ + L"\\Archiv\\" + name)) foreign_.insert(entry.first);
        } while (::FindNextFileW(find.get(), &fd));
    }
}

std::string InvariantChecker::cachedSha(const std::wstring& path) const {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
    // Size and write time are joined from their 32-bit halves: a high part of 1 and a low part of
    // 5 make 4294967301. If either value changes, the file is hashed anew, which spares repeated
    // checks from reading unchanged files.
    const auto stamp = std::make_pair(
        (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    auto it = hashCache_.find(path);
    if (it != hashCache_.end() && it->second.first == stamp) return it->second.second;
    const std::string sha = FileSha256(path);
    // Never cache what could not be read completely (a file still open for writing, say).
    if (!sha.empty()) hashCache_[path] = {stamp, sha};
    return sha;
}

std::multimap<std::string, std::wstring> InvariantChecker::contents(const std::wstring& folder) const {
    // A multimap, because two files of equal content must stay two entries to be counted as two
    // copies. A folder that cannot be listed gives an empty result, not an error.
    std::multimap<std::string, std::wstring> out;
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
    if (!find) return out;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring path = folder + L"\\" + fd.cFileName;
        std::string sha = cachedSha(path);
        // A file that cannot be read (locked by another program) is known by its
        // name alone: the tracked document of that name, if there is one.
        if (sha.empty()) {
            // The prefix keeps this key from ever equalling a real digest, so an unreadable file
            // that matches no tracked name cannot pass for a document.
            sha = "unreadable:" + Narrow(fd.cFileName);
            for (const Doc& d : docs_)
                if (SameText(d.name, fd.cFileName)) sha = d.sha;
        }
        out.emplace(sha, path);
    } while (::FindNextFileW(find.get(), &fd));
    return out;
}

std::multimap<std::string, std::wstring> InvariantChecker::successContents() const {
    std::multimap<std::string, std::wstring> out = contents(successFolder());
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((successFolder() + L"\\*").c_str(), &fd));
    if (!find) return out;
    do {
        const std::wstring name = fd.cFileName;
        // "." would count the success folder's own files a second time, and ".." would bring in
        // those of the watch folder.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..") continue;
        // Merging keeps equal keys, so a document lying both in the success folder and in a
        // month's folder counts 2 there and ends as Broken.
        out.merge(contents(successFolder() + L"\\" + name));
    } while (::FindNextFileW(find.get(), &fd));
    return out;
}

InvariantChecker::Report InvariantChecker::check() const {
    Report report;
    auto& v = report.violations;
    std::map<std::string, Counts> counts;
    std::map<std::string, const Doc*> bySha;
    // The pointers stay valid because docs_ does not change during a check.
    for (const Doc& d : docs_) bySha[d.sha] = &d;

    // A file that belongs to no tracked document and is no allowed foreign content.
    const auto stray = [&](const std::string& sha, const std::wstring& path, const char* where) {
        if (bySha.count(sha) || foreign_.count(sha)) return;
        v.push_back(std::string("unknown content in ") + where + ": " + Narrow(path) + " (a partial copy?)");
    };

    for (const auto& [sha, path] : contents(watch_)) {
        ++counts[sha].watch;
        // Dropped documents keep their name while they wait; unknown files may come and go.
        if (bySha.count(sha) && !SameText(BaseName(path), bySha[sha]->name))
            v.push_back("document " + Narrow(bySha[sha]->name) + " waits under another name: " + Narrow(path));
    }
    for (const auto& [sha, path] : successContents()) {
        ++counts[sha].success;
        stray(sha, path, "the success folder");
        if (bySha.count(sha) && !SameText(BaseName(path), bySha[sha]->name))
            v.push_back("document " + Narrow(bySha[sha]->name) +
                        " is in the success folder under another name: " + Narrow(path));
    }
    // No name check here: a failed document may be renamed to make room for an older file, as
    // "999-B (2).pdf".
    for (const auto& [sha, path] : contents(failureFolder())) {
        ++counts[sha].failure;
        stray(sha, path, "the failure folder");
    }

    // The archive's store: every record names a stored file with that content,
    // every stored file has exactly one record.
    const std::wstring archive = home_ + L"\\Archiv";
    std::map<std::wstring, int> recordsPerFile;  // upper-case relative path -> records
    if (Exists(archive + L"\\index.csv")) {
        std::vector<std::string> problems;
        const auto records = CsvRecords(ReadBytes(archive + L"\\index.csv"), problems);
        for (const auto& p : problems) v.push_back(p);
        for (size_t i = 0; i < records.size(); ++i) {
            const auto& r = records[i];
            if (i == 0) {
                if (r.empty() || r[0] != "Zeit") v.push_back("index.csv has no header line");
                continue;
            }
            // Fields are used by position: 1 patient, 4 original path, 5 stored path, 7 hash. A
            // record of another length is not counted, so its stored file is also reported below
            // as having no record.
            if (r.size() != 8) {
                v.push_back("index.csv record " + std::to_string(i) + " has " + std::to_string(r.size()) + " fields");
                continue;
            }
            const std::wstring patient = FromUtf8(r[1]), original = FromUtf8(r[4]), stored = FromUtf8(r[5]);
            const std::string& sha = r[7];
            // Upper case makes the key independent of spelling; the walk over the stored files
            // below must build its key the same way.
            ++recordsPerFile[UpperCase(stored)];
            const std::string actual = cachedSha(home_ + L"\\" + stored);
            if (actual != sha)
                v.push_back("stored file " + r[5] +
                            (actual.empty() ? " is missing" : " differs from its index record"));
            stray(sha, home_ + L"\\" + stored, "the archive");
            // Counted by the hash in the record, even if the file itself is missing or differs;
            // that has its own violation above.
            ++counts[sha].store;
            if (!bySha.count(sha)) continue;
            const Doc& d = *bySha[sha];
            // The 7 is the length of "Archiv\". For patient 12345 the first 7 + 5 + 1 = 13
            // characters must be "Archiv\12345\"; the closing backslash keeps patient 1234 from
            // matching the folder of 12345.
            if (patient != d.patient ||
                !SameText(stored.substr(0, 7 + d.patient.size() + 1), L"Archiv\\" + d.patient + L"\\"))
                v.push_back("document " + Narrow(d.name) + " stored under patient " + r[1] + " (" + r[5] +
                            "), expected " + Narrow(d.patient));
            if (!SameText(BaseName(original), d.name))
                v.push_back("document " + Narrow(d.name) + " stored as if it were " + r[4]);
        }
    }
    // The other direction: the records were checked against the files, now each file in a
    // patient's folder is checked against the records. index.csv lies directly in the archive
    // folder and is not among them.
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileW((archive + L"\\*").c_str(), &fd));
    if (find) {
        do {
            const std::wstring folder = fd.cFileName;
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || folder == L"." || folder == L"..") continue;
            for (const auto& entry : contents(archive + L"\\" + folder)) {
                const std::wstring relative = L"Archiv\\" + folder + L"\\" + BaseName(entry.second);
                // A path that no record names is created here with 0, which is reported just like
                // 2 or more.
                if (recordsPerFile[UpperCase(relative)] != 1)
                    v.push_back("stored file " + Narrow(relative) + " has " +
                                std::to_string(recordsPerFile[UpperCase(relative)]) + " index records");
            }
        } while (::FindNextFileW(find.get(), &fd));
    }

    for (const Doc& d : docs_) {
        const Counts c = counts[d.sha];
        Outcome o = Outcome::Broken;
        // The counts must match exactly. Success 1 and store 1 with nothing elsewhere is Imported;
        // one more copy in the watch folder fits no case and leaves Broken.
        if (c.success == 1 && c.store == 1 && c.watch == 0 && c.failure == 0)
            o = Outcome::Imported;
        else if (c.failure == 1 && c.store == 0 && c.watch == 0 && c.success == 0)
            o = Outcome::Failed;
        else if (c.watch == 1 && c.success == 0 && c.failure == 0 && c.store == 0)
            o = Outcome::Waiting;
        else if (c.watch == 1 && c.success == 0 && c.failure == 0 && c.store == 1)
            o = Outcome::Accepted;
        report.outcomes[d.name] = o;
        if (o != Outcome::Broken) continue;
        std::ostringstream why;
        why << "document " << Narrow(d.name) << ": watch folder " << c.watch << "x, success folder " << c.success
            << "x, failure folder " << c.failure << "x, archive store " << c.store << "x";
        // The store is left out on purpose: a document that is only in the archive has still
        // vanished from the folders.
        if (c.watch + c.success + c.failure == 0) why << " (gone from everywhere)";
        if (c.store > 1) why << " (stored more than once)";
        v.push_back(why.str());
    }
    return report;
}

Outcome InvariantChecker::Report::outcome(const std::wstring& name) const {
    const auto it = outcomes.find(name);
    // A name that was never tracked counts as Broken, so a misspelt name in a test cannot pass as
    // a good outcome.
    return it == outcomes.end() ? Outcome::Broken : it->second;
}

std::string InvariantChecker::Report::describe() const {
    std::string out;
    for (const auto& line : violations) out += "  " + line + "\n";
    out += "  outcomes:";
    for (const auto& [name, o] : outcomes) out += " [" + ToUtf8(name) + ": " + OutcomeName(o) + "]";
    return out;
}

}  // namespace kelvo::test
