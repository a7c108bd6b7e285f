// Documents with awkward names, sizes and attributes: each one dropped alone,
// two ticks, and the invariant must hold with the outcome the name calls for.
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

constexpr long long kLimit = 51200000;  // the first size that is too large

struct InputCase {
    std::wstring name;  // empty: computed by the test (see `special`)
    long long size;     // bytes of content
    DWORD attributes;   // set after writing; 0 = leave as written
    Outcome expected;
    const char* special = "";
    const wchar_t* report = nullptr;  // part of the one report the document must get
};

// Why a name cannot go its road, as the reports say.
constexpr wchar_t kUnsendable[] = L"weil ihr Name oder Pfad Zeichen enthält, die nicht unverändert";
constexpr wchar_t kTrimmed[] = L"weil ihr Name mit einem Punkt oder einem Leerzeichen endet";
constexpr wchar_t kTooLong[] = L"Zeichen überschreitet. Bitte kürzen Sie den Dateinamen";

class BadInput : public FaultFixture, public ::testing::WithParamInterface<InputCase> {
protected:
    // A name that brings the document's full path in the watch folder to MAX_PATH - 1
    // characters (and its path in the sorting folder well beyond), or `beyond` more.
    std::wstring nameAtPathLimit(size_t beyond = 0) const {
        const size_t room = MAX_PATH - 1 + beyond - (watch.size() + 1);
        std::wstring name = L"12345-";
        name += std::wstring(room - name.size() - 4, L'p');
        return name + L".pdf";
    }
};

TEST_P(BadInput, EndsWhereItBelongsExactlyOnce) {
    const InputCase& c = GetParam();
    std::wstring name = c.name;
    if (std::string(c.special) == "path limit") name = nameAtPathLimit();
    if (std::string(c.special) == "beyond the path limit") name = nameAtPathLimit(1);
    ASSERT_FALSE(name.empty());
    const std::wstring path = watchFile(name);

    if (std::string(c.special) == "extended") {
        // A name that Windows changes on the way (a trailing dot or blank):
        // written through the "\\?\" form, as another program could.
        const std::string content = uniqueContent(name, static_cast<size_t>(c.size));
        ScopedFile file(
            ::CreateFileW(ExtendedLengthPath(watch, name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file.valid()) << "cannot create " << ToUtf8(name);
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
        file.reset();
        docs->trackContent(name, content);
    } else if (c.size > 1000000) {
        // Large documents: sparse, with a header of their own at the start.
        MakeFileOfSize(path, c.size);
        const std::string header = uniqueContent(name, 200);
        ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr));
        file.reset();
        docs->track(name);
    } else {
        drop(name, static_cast<size_t>(c.size));
    }
    ASSERT_TRUE(Exists(std::string(c.special) == "extended" ? ExtendedLengthPath(watch, name) : path))
        << "Wine/Linux cannot create " << ToUtf8(name);
    if (c.attributes) {
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), c.attributes));
    }

    start();
    ticks(2);
    ASSERT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(name), c.expected) << ToUtf8(name);
    if (c.report) {
        EXPECT_EQ(logCount(c.report), 1) << ToUtf8(name);
        EXPECT_EQ(activityCount(L"EDA Fehler"), 0) << ToUtf8(name) << ": never handed over";
    }
}

// The longest name the file system takes (255 bytes on Linux, 255 characters on NTFS).
const std::wstring k255 = L"12345-" + std::wstring(245, L'c') + L".pdf";
constexpr DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

INSTANTIATE_TEST_SUITE_P(
    Names, BadInput,
    ::testing::Values(
        // Characters Windows allows in names, several of them special in XML, CSV or the shell.
        InputCase{L"12345-Befund & Brief.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-O'Brien.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-100% sicher.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-%TEMP%.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-#;=+,[]{}~!@$^`.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-&amp;&#252;.pdf", 3000, 0, Outcome::Imported},  // entity look-alikes stay text
        // Patient numbers with such characters: only an exact register entry matches.
        InputCase{L"A&B'1-Sonderzeichen.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12&45-Befund.pdf", 3000, 0, Outcome::Failed},
        InputCase{L"12345 -Leerzeichen.pdf", 3000, 0, Outcome::Failed},
        InputCase{L" 12345-Leerzeichen.pdf", 3000, 0, Outcome::Failed},
        InputCase{L"012345-Null.pdf", 3000, 0, Outcome::Failed},
        InputCase{L"1234-5-Erster Strich.pdf", 3000, 0, Outcome::Imported},  // patient 1234
        // Characters inside and outside the ANSI code page (1252).
        InputCase{L"12345-Überweisung für Müller.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-\u0394\u03bf\u03ba\u03b9\u03bc\u03ae.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-\u6587\u66f8.pdf", 3000, 0, Outcome::Imported},
        InputCase{L"12345-\U0001F4C4 Scan.pdf", 3000, 0, Outcome::Imported},  // outside the BMP
        InputCase{L"\u0394\u03b5\u03bb\u03c4\u03b1-Befund.pdf", 3000, 0, Outcome::Failed},
        // Digits that look like the number but are not it.
        InputCase{L"\uff11\uff12\uff13\uff14\uff15-Befund.pdf", 3000, 0, Outcome::Failed},
        InputCase{L"\u0661\u0662\u0663\u0664\u0665-Befund.pdf", 3000, 0, Outcome::Failed},
        InputCase{L"\u00b9\u00b2\u00b33\u2074\u2075-Befund.pdf", 3000, 0, Outcome::Failed},
        // Dashes in odd places.
        InputCase{L"-12345-Befund.pdf", 3000, 0, Outcome::Failed}, InputCase{L"-", 3000, 0, Outcome::Failed},
        InputCase{L"--", 3000, 0, Outcome::Failed}, InputCase{L"12345-", 3000, 0, Outcome::Imported},
        InputCase{L"12345", 3000, 0, Outcome::Failed},
        InputCase{L"12345\u2013Gedankenstrich.pdf", 3000, 0, Outcome::Failed},  // en dash
        // Characters XML forbids: never handed over under another name.
        InputCase{L"12345-a\uFFFE.pdf", 3000, 0, Outcome::Failed, "", kUnsendable},
        InputCase{L"12345-b\uFFFF.pdf", 3000, 0, Outcome::Failed, "", kUnsendable},
        // Names Windows trims on the way: failed under the trimmed name, never silent.
        InputCase{L"12345-Punkt.pdf.", 3000, 0, Outcome::Failed, "extended", kTrimmed},
        InputCase{L"12345-Leer.pdf ", 3000, 0, Outcome::Failed, "extended", kTrimmed},
        InputCase{L"12345-Punkte...", 3000, 0, Outcome::Failed, "extended", kTrimmed},
        // Long names: a path of MAX_PATH - 1 characters goes its road; a longer one,
        // which programs not made for long paths cannot open, fails.
        InputCase{L"", 3000, 0, Outcome::Imported, "path limit"},
        InputCase{L"", 3000, 0, Outcome::Failed, "beyond the path limit", kTooLong},
        InputCase{k255, 3000, 0, Outcome::Failed, "", kTooLong},
        // Sizes.
        InputCase{L"12345-leer.pdf", 0, 0, Outcome::Imported}, InputCase{L"999-leer.pdf", 0, 0, Outcome::Failed},
        InputCase{L"12345-Grenze.pdf", kLimit, 0, Outcome::Failed},
        InputCase{L"12345-knapp.pdf", kLimit - 1, 0, Outcome::Imported},
        // Files the system or the shell leaves behind, with their attributes.
        InputCase{L"desktop.ini", 300, kHiddenSystem, Outcome::Failed},
        InputCase{L"Thumbs.db", 3000, kHiddenSystem, Outcome::Failed},
        InputCase{L"12345-versteckt.pdf", 3000, FILE_ATTRIBUTE_HIDDEN, Outcome::Imported},
        InputCase{L"12345-System.pdf", 3000, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, Outcome::Imported},
        InputCase{L".12345-Punkt.pdf", 3000, 0, Outcome::Failed}),
    CaseIndexName());

}  // namespace
}  // namespace kelvo::test
