// The journal of accepted documents not yet moved: its text, read and written,
// and the journal file on disk.
#include <gtest/gtest.h>

#include "import/HandoffJournal.h"
#include "platform/OwnFile.h"
#include "platform/Paths.h"
#include "tests/TestSupport.h"
#include "tests/import/CycleFixture.h"

namespace kelvo::test {
namespace {

FILETIME Time(uint64_t value) {
    return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

DocumentStamp Stamp(const std::wstring& path, int64_t size, uint64_t time) {
    return DocumentStamp{path, size, Time(time)};
}

// The records as "[<state>|]<size>|<time>|<path>" texts, for readable comparisons;
// an accepted document's record without its state.
std::vector<std::wstring> Described(const std::vector<DocumentRecord>& records) {
    std::vector<std::wstring> out;
    for (const DocumentRecord& r : records) {
        const DocumentStamp& e = r.stamp;
        const uint64_t time = FileTimeValue(e.lastWrite);
        std::wstring state;
        if (r.state == HandoffState::Handoff) state = L"handoff|";
        if (r.state == HandoffState::Lookup) state = L"lookup " + std::to_wstring(r.lookups) + L"|";
        if (r.state == HandoffState::None) state = L"none|";
        out.push_back(state + std::to_wstring(e.size) + L"|" + std::to_wstring(time) + L"|" + e.path);
    }
    return out;
}

struct ParseCase {
    const char* text;
    std::vector<std::wstring> entries;
};

class JournalText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JournalText, ReadsTheEntriesItRecognises) {
    EXPECT_EQ(Described(ParseJournal(GetParam().text)), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, JournalText,
    ::testing::Values(ParseCase{"", {}},
                      ParseCase{"12\t133485408000000000\tC:\\Scans\\12345-A.pdf\r\n",
                                {L"12|133485408000000000|C:\\Scans\\12345-A.pdf"}},
                      // LF alone, a last line without line end, a UNC path, blanks inside the path.
                      ParseCase{"1\t2\tC:\\a b\\x.pdf\n3\t4\t\\\\server\\share\\y.pdf",
                                {L"1|2|C:\\a b\\x.pdf", L"3|4|\\\\server\\share\\y.pdf"}},
                      // UTF-8 with and without byte-order mark, and ANSI (cp1252) on a line of its own.
                      ParseCase{"\xef\xbb\xbf"
                                "5\t6\tC:\\Eing\xc3\xa4nge\\\xc3\xbc.pdf\r\n",
                                {L"5|6|C:\\Eing\u00e4nge\\\u00fc.pdf"}},
                      ParseCase{"5\t6\tC:\\Eing\xe4nge\\\xfc.pdf\r\n7\t8\tC:\\\xc3\xbc.pdf\r\n",
                                {L"5|6|C:\\Eing\u00e4nge\\\u00fc.pdf", L"7|8|C:\\\u00fc.pdf"}},
                      // Damaged and foreign lines are left out, the good ones around them kept.
                      ParseCase{"[Journal]\r\n"
                                "12\t13\r\n"                               // no path
                                "-1\t13\tC:\\x.pdf\r\n"                    // negative size
                                "12\t1 3\tC:\\x.pdf\r\n"                   // blank in the number
                                "12\t99999999999999999999\tC:\\x.pdf\r\n"  // too long a number
                                "12\t13\tx.pdf\r\n"                        // not a full path
                                "12\t13\tC:\\a\tb.pdf\r\n"                 // a tab in the path
                                "\r\n"
                                "\x01\x02\x7f\r\n"
                                "9\t10\tC:\\gut.pdf\r\n",
                                {L"9|10|C:\\gut.pdf"}},
                      // The same path twice (any case): the later line wins.
                      ParseCase{"1\t2\tC:\\X.pdf\r\n3\t4\tc:\\x.PDF\r\n", {L"3|4|c:\\x.PDF"}},
                      // A handoff under way and a lookup begun; unknown or malformed states are left out.
                      ParseCase{"handoff\t1\t2\tC:\\a.pdf\r\n"
                                "lookup:2\t3\t4\tC:\\b.pdf\r\n"
                                "Handoff\t1\t2\tC:\\c.pdf\r\n"
                                "lookup:\t1\t2\tC:\\d.pdf\r\n"
                                "lookup:x\t1\t2\tC:\\e.pdf\r\n"
                                "handoff\t1\tC:\\f.pdf\r\n"
                                "moved\t1\t2\tC:\\g.pdf\r\n",
                                {L"handoff|1|2|C:\\a.pdf", L"lookup 2|3|4|C:\\b.pdf"}}),
    CaseIndexName());

TEST(JournalText, WrittenEntriesReadBack) {
    const std::vector<DocumentRecord> entries = {
        Recorded(HandoffState::Accepted, Stamp(L"C:\\Scans\\12345-Bef\u00fcnd.pdf", 51199999, 133485408001234567)),
        Recorded(HandoffState::Handoff, Stamp(L"\\\\nas\\scans\\777-\u20ac.pdf", 0, 0xFFFFFFFFFFFFull)),
        Recorded(HandoffState::Lookup, Stamp(L"C:\\Scans\\1-x.pdf", 7, 8), 1)};
    const std::string text = FormatJournal(entries);
    // An accepted document's line as every earlier version wrote it.
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
              "51199999\t133485408001234567\tC:\\Scans\\12345-Bef\xc3\xbcnd.pdf\r\n");
    EXPECT_EQ(Described(ParseJournal(text)), Described(entries));
}

struct StampCase {
    DocumentStamp a, b;
    bool same;
};

class JournalMatch : public ::testing::TestWithParam<StampCase> {};

// A document is in the journal only unchanged: same path (any case), size and time.
TEST_P(JournalMatch, OnlyTheUnchangedDocument) {
    TempDir dir;
    HandoffJournal journal(dir / L"KELVOimport.pending");
    ASSERT_EQ(journal.add(GetParam().a), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(journal.contains(GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(Stamps, JournalMatch,
                         ::testing::Values(StampCase{Stamp(L"C:\\S\\a.pdf", 5, 7), Stamp(L"C:\\S\\a.pdf", 5, 7), true},
                                           StampCase{Stamp(L"C:\\S\\a.pdf", 5, 7), Stamp(L"c:\\s\\A.PDF", 5, 7), true},
                                           StampCase{Stamp(L"C:\\S\\a.pdf", 5, 7), Stamp(L"C:\\S\\a.pdf", 6, 7), false},
                                           StampCase{Stamp(L"C:\\S\\a.pdf", 5, 7), Stamp(L"C:\\S\\a.pdf", 5, 8), false},
                                           StampCase{Stamp(L"C:\\S\\a.pdf", 5, 7), Stamp(L"C:\\T\\a.pdf", 5, 7),
                                                     false}),
                         CaseIndexName());

TEST(JournalFile, HoldsTheEntriesOnDiskAndGoesWithTheLast) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    HandoffJournal journal(file);
    journal.load();  // none yet
    EXPECT_TRUE(journal.entries().empty());

    ASSERT_EQ(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), DWORD{ERROR_SUCCESS});
    ASSERT_EQ(journal.add(Stamp(L"C:\\S\\b.pdf", 6, 8)), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "5\t7\tC:\\S\\a.pdf\r\n6\t8\tC:\\S\\b.pdf\r\n");
    // A changed document of the same path replaces its entry.
    ASSERT_EQ(journal.add(Stamp(L"C:\\S\\a.pdf", 9, 9)), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "9\t9\tC:\\S\\a.pdf\r\n6\t8\tC:\\S\\b.pdf\r\n");

    HandoffJournal later(file);
    later.load();
    EXPECT_TRUE(later.contains(Stamp(L"C:\\S\\b.pdf", 6, 8)));
    EXPECT_FALSE(later.contains(Stamp(L"C:\\S\\a.pdf", 5, 7)));

    ASSERT_EQ(journal.remove(L"c:\\s\\A.pdf"), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "6\t8\tC:\\S\\b.pdf\r\n");
    ASSERT_EQ(journal.remove(L"C:\\S\\b.pdf"), DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(ListNames(dir.path()), L"");  // nothing left beside it either
}

// Several records removed with one change: the others stay, in their order,
// also those another process wrote meanwhile; paths compare as the file
// system does, and a path without a record changes nothing.
TEST(JournalFile, SeveralRemovedAtOnceKeepTheOthersInTheirOrder) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    HandoffJournal journal(file);
    journal.load();
    for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
        ASSERT_EQ(journal.add(Stamp(std::wstring(L"C:\\S\\") + name + L".pdf", 1, 2)), DWORD{ERROR_SUCCESS});
    HandoffJournal other(file);
    other.load();
    ASSERT_EQ(other.add(Stamp(L"C:\\S\\e.pdf", 3, 4)), DWORD{ERROR_SUCCESS});

    ASSERT_EQ(journal.remove({L"C:\\S\\a.pdf", L"c:\\s\\C.PDF", L"C:\\S\\fehlt.pdf", L"C:\\S\\a.pdf"}),
              DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "1\t2\tC:\\S\\b.pdf\r\n1\t2\tC:\\S\\d.pdf\r\n3\t4\tC:\\S\\e.pdf\r\n");
    EXPECT_EQ(Described(journal.entries()),
              (std::vector<std::wstring>{L"1|2|C:\\S\\b.pdf", L"1|2|C:\\S\\d.pdf", L"3|4|C:\\S\\e.pdf"}));
    EXPECT_TRUE(journal.find(L"C:\\S\\e.pdf"));
    EXPECT_FALSE(journal.find(L"C:\\S\\c.pdf"));

    ASSERT_EQ(journal.remove({L"C:\\S\\b.pdf", L"C:\\S\\d.pdf", L"C:\\S\\e.pdf"}), DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(Exists(file));
}

// What another process wrote after this one read the journal counts at this
// one's next change, even where the journal's length stayed the same.
TEST(JournalFile, ChangesOfAnotherProcessSinceTheLoadAreKept) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    WriteBytes(file, "5\t7\tC:\\S\\a.pdf\r\n6\t8\tC:\\S\\b.pdf\r\n");
    HandoffJournal journal(file);
    journal.load();
    HandoffJournal other(file);
    other.load();
    ASSERT_EQ(other.add(Stamp(L"C:\\S\\b.pdf", 6, 9)), DWORD{ERROR_SUCCESS});  // as long as before

    ASSERT_EQ(journal.remove(L"C:\\S\\a.pdf"), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "6\t9\tC:\\S\\b.pdf\r\n");
    EXPECT_TRUE(journal.contains(Stamp(L"C:\\S\\b.pdf", 6, 9)));

    ASSERT_EQ(other.add(Stamp(L"C:\\S\\c.pdf", 1, 2)), DWORD{ERROR_SUCCESS});
    ASSERT_EQ(journal.remove(L"C:\\S\\b.pdf"), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "1\t2\tC:\\S\\c.pdf\r\n");
}

// Changes that could not be written wait in memory in their order: a removal
// and a new record of the same path come out as the new record.
TEST(JournalFile, UnwrittenRemovalAndNewRecordOfOnePathKeepTheNewOne) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    HandoffJournal journal(file);
    journal.load();
    ASSERT_EQ(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), DWORD{ERROR_SUCCESS});
    ASSERT_EQ(journal.add(Stamp(L"C:\\S\\b.pdf", 6, 8)), DWORD{ERROR_SUCCESS});
    MakeDir(file + L".neu");  // from now on the journal cannot be written
    EXPECT_NE(journal.remove(L"C:\\S\\a.pdf"), DWORD{ERROR_SUCCESS});
    EXPECT_NE(journal.add(Stamp(L"C:\\S\\a.pdf", 9, 9)), DWORD{ERROR_SUCCESS});
    EXPECT_TRUE(journal.contains(Stamp(L"C:\\S\\a.pdf", 9, 9)));

    ASSERT_TRUE(::RemoveDirectoryW((file + L".neu").c_str()));
    ASSERT_EQ(journal.remove(std::vector<std::wstring>{}), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "6\t8\tC:\\S\\b.pdf\r\n9\t9\tC:\\S\\a.pdf\r\n");
}

TEST(JournalFile, UnwritableJournalSaysWhyAndWritesOnceItCan) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    MakeDir(file);  // a folder in its place
    HandoffJournal journal(file);
    journal.load();
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_NE(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), DWORD{ERROR_SUCCESS});
    EXPECT_TRUE(journal.contains(Stamp(L"C:\\S\\a.pdf", 5, 7)));  // kept in memory
    EXPECT_NE(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), DWORD{ERROR_SUCCESS});

    ASSERT_TRUE(::RemoveDirectoryW(file.c_str()));
    EXPECT_EQ(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), DWORD{ERROR_SUCCESS});  // the unsaved entry now
    EXPECT_EQ(ReadBytes(file), "5\t7\tC:\\S\\a.pdf\r\n");
}

// A link planted at the name the journal is written under before it replaces
// the journal: the program never writes through it. The linked file keeps its
// bytes, the link stays as it is, the failure is said, and the records wait in
// memory until the name is free again.
std::string LinkCaseName(const ::testing::TestParamInfo<FileLink>& link) {
    return link.param == FileLink::Hard ? "Hard" : "Symbolic";
}

class JournalBesideALink : public ::testing::TestWithParam<FileLink> {};

TEST_P(JournalBesideALink, NeverWritesThroughIt) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    const std::wstring other = dir / L"Fremd.txt";
    WriteBytes(other, "fremde Daten, die bleiben");
    const std::string why = MakeFileLink(GetParam(), file + L".neu", other);
    if (!why.empty()) GTEST_SKIP() << "no " << FileLinkName(GetParam()) << " here: " << why;

    HandoffJournal journal(file);
    journal.load();
    EXPECT_EQ(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), kLinkedFileError);
    EXPECT_EQ(ReadBytes(other), "fremde Daten, die bleiben");
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Exists(file + L".neu"));
    EXPECT_TRUE(journal.contains(Stamp(L"C:\\S\\a.pdf", 5, 7)));  // kept in memory

    ASSERT_TRUE(::DeleteFileW((file + L".neu").c_str()));  // removes the link, not its target
    EXPECT_EQ(ReadBytes(other), "fremde Daten, die bleiben");
    EXPECT_EQ(journal.add(Stamp(L"C:\\S\\b.pdf", 6, 8)), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "5\t7\tC:\\S\\a.pdf\r\n6\t8\tC:\\S\\b.pdf\r\n");
}

INSTANTIATE_TEST_SUITE_P(Links, JournalBesideALink, ::testing::Values(FileLink::Hard, FileLink::Symbolic),
                         LinkCaseName);

// What a crash left under that name (a plain file, longer than what comes now)
// is written over and cut to the new records.
TEST(JournalFile, LeftoverOfACrashIsWrittenOver) {
    TempDir dir;
    const std::wstring file = dir / L"KELVOimport.pending";
    WriteBytes(file + L".neu", std::string(200, 'x'));
    HandoffJournal journal(file);
    journal.load();
    EXPECT_EQ(journal.add(Stamp(L"C:\\S\\a.pdf", 5, 7)), DWORD{ERROR_SUCCESS});
    EXPECT_EQ(ReadBytes(file), "5\t7\tC:\\S\\a.pdf\r\n");
    EXPECT_FALSE(Exists(file + L".neu"));
}

}  // namespace
}  // namespace kelvo::test
