// The invariant checker itself: it must see every way a document can go wrong,
// or the fault scenarios prove nothing. Broken states are made by hand here.
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/fault/FaultFixture.h"

namespace kelvo::test {
namespace {

class Checker : public FaultFixture {
protected:
    // A stored copy and its index record, as the stand-in writes them.
    void store(const std::wstring& patient, const std::wstring& name, const std::string& content,
               const std::string& recordPatient) {
        // The folder of the copy and the patient number in its record are separate arguments, so
        // the two can be made to disagree. Nothing is tracked here; the document itself has to
        // come from drop().
        MakeDir(program + L"Archiv");
        MakeDir(program + L"Archiv\\" + patient);
        WriteBytes(program + L"Archiv\\" + patient + L"\\" + name, content);
        const std::wstring index = program + L"Archiv\\index.csv";
        // The header is written only with the first record. The checker takes the first line as
        // the header, so a record in its place would not be counted.
        std::string text = Exists(index) ? ReadBytes(index)
                                         : "Zeit;PatientNummer;KurzBezeichnung;Anmerkung;Originalpfad;Gespeichert;"
                                           "Groesse;SHA256\r\n";
        // The eight fields go in unquoted, so names must not contain a semicolon. The original
        // path is built from the stored name; storing under a name other than the dropped one
        // therefore adds a violation of its own.
        text += "2024-01-01T00:00:00;" + recordPatient + ";x;" + ToUtf8(name) + ";" + ToUtf8(watchFile(name)) +
                ";Archiv\\" + ToUtf8(patient) + "\\" + ToUtf8(name) + ";" + std::to_string(content.size()) + ";" +
                Sha256(content) + "\r\n";
        WriteBytes(index, text);
    }
    // Looks for one message among all of them, so a test may cause other violations as well
    // without failing.
    bool violated(const std::string& part) const {
        for (const auto& v : report().violations)
            if (v.find(part) != std::string::npos) return true;
        return false;
    }
};

// One document per state, as counts of watch, success, failure and store: Wartet 1/0/0/0,
// Angenommen 1/0/0/1, Fertig 0/1/0/1, Fehler 0/0/1/0.
TEST_F(Checker, SeesTheFourGoodStates) {
    drop(L"12345-Wartet.pdf");
    drop(L"12345-Angenommen.pdf");
    const std::wstring imported = drop(L"12345-Fertig.pdf");
    const std::wstring failed = drop(L"999-Fehler.pdf");
    store(L"12345", L"12345-Angenommen.pdf", contentOf[L"12345-Angenommen.pdf"], "12345");
    store(L"12345", L"12345-Fertig.pdf", contentOf[L"12345-Fertig.pdf"], "12345");
    ASSERT_TRUE(::MoveFileW(imported.c_str(), successFile(L"12345-Fertig.pdf").c_str()));
    // The changed name is deliberate: in the failure folder a document is recognised by content
    // alone.
    ASSERT_TRUE(::MoveFileW(failed.c_str(), failureFile(L"999-Fehler (2).pdf").c_str()));

    EXPECT_TRUE(HoldsInvariant(*docs));
    EXPECT_EQ(outcome(L"12345-Wartet.pdf"), Outcome::Waiting);
    EXPECT_EQ(outcome(L"12345-Angenommen.pdf"), Outcome::Accepted);
    EXPECT_EQ(outcome(L"12345-Fertig.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"999-Fehler.pdf"), Outcome::Failed);
}

TEST_F(Checker, SeesALostDocument) {
    const std::wstring path = drop(L"12345-Weg.pdf");
    ASSERT_TRUE(::DeleteFileW(path.c_str()));
    EXPECT_FALSE(HoldsInvariant(*docs));
    EXPECT_TRUE(violated("gone from everywhere"));
}

TEST_F(Checker, SeesADocumentStoredTwice) {
    const std::wstring path = drop(L"12345-Doppelt.pdf");
    store(L"12345", L"12345-Doppelt.pdf", contentOf[L"12345-Doppelt.pdf"], "12345");
    // The second copy needs its own file name; under the same one it would overwrite the first,
    // leaving two records for one file.
    store(L"12345", L"12345-Doppelt (2).pdf", contentOf[L"12345-Doppelt.pdf"], "12345");
    ASSERT_TRUE(::MoveFileW(path.c_str(), successFile(L"12345-Doppelt.pdf").c_str()));
    EXPECT_TRUE(violated("stored more than once"));
}

TEST_F(Checker, SeesADocumentStoredUnderAnotherPatient) {
    const std::wstring path = drop(L"12345-Fremd.pdf");
    // Folder, record and content agree with each other here, so only the number in the dropped
    // name, 12345, gives the mistake away.
    store(L"1234", L"12345-Fremd.pdf", contentOf[L"12345-Fremd.pdf"], "1234");
    ASSERT_TRUE(::MoveFileW(path.c_str(), successFile(L"12345-Fremd.pdf").c_str()));
    EXPECT_TRUE(violated("stored under patient 1234"));
}

// Filed by month: a document in a month's folder of the success folder is
// imported; the same document there and directly in the success folder is not.
TEST_F(Checker, FindsADocumentInAMonthsFolderAndSeesItFiledTwice) {
    const std::wstring once = drop(L"12345-Monat.pdf");
    const std::wstring twice = drop(L"12345-Zweimal.pdf");
    store(L"12345", L"12345-Monat.pdf", contentOf[L"12345-Monat.pdf"], "12345");
    store(L"12345", L"12345-Zweimal.pdf", contentOf[L"12345-Zweimal.pdf"], "12345");
    MakeDir(successFile(L"2027-01"));
    ASSERT_TRUE(::MoveFileW(once.c_str(), successFile(L"2027-01\\12345-Monat.pdf").c_str()));
    // Written to the success folder first, then the dropped file is moved into the month's folder:
    // two copies in success and one in the store.
    WriteBytes(successFile(L"12345-Zweimal.pdf"), contentOf[L"12345-Zweimal.pdf"]);
    ASSERT_TRUE(::MoveFileW(twice.c_str(), successFile(L"2027-01\\12345-Zweimal.pdf").c_str()));

    EXPECT_EQ(outcome(L"12345-Monat.pdf"), Outcome::Imported);
    EXPECT_EQ(outcome(L"12345-Zweimal.pdf"), Outcome::Broken);
}

TEST_F(Checker, SeesAFailedDocumentThatWasStored) {
    const std::wstring path = drop(L"12345-Beides.pdf");
    // Failure 1 and store 1 fits none of the good states, although each place alone looks right.
    store(L"12345", L"12345-Beides.pdf", contentOf[L"12345-Beides.pdf"], "12345");
    ASSERT_TRUE(::MoveFileW(path.c_str(), failureFile(L"12345-Beides.pdf").c_str()));
    EXPECT_EQ(outcome(L"12345-Beides.pdf"), Outcome::Broken);
}

TEST_F(Checker, SeesADocumentInTwoPlaces) {
    const std::wstring path = drop(L"999-Zweimal.pdf");
    // Copying leaves the original behind, so the watch folder and the failure folder each hold
    // one.
    ASSERT_TRUE(::CopyFileW(path.c_str(), failureFile(L"999-Zweimal.pdf").c_str(), TRUE));
    EXPECT_EQ(outcome(L"999-Zweimal.pdf"), Outcome::Broken);
}

TEST_F(Checker, SeesAnImportedDocumentMissingFromTheStore) {
    const std::wstring path = drop(L"12345-Nur-Ordner.pdf");
    ASSERT_TRUE(::MoveFileW(path.c_str(), successFile(L"12345-Nur-Ordner.pdf").c_str()));
    EXPECT_EQ(outcome(L"12345-Nur-Ordner.pdf"), Outcome::Broken);
}

TEST_F(Checker, SeesAPartialCopyAndAStoreThatDisagreesWithItsIndex) {
    drop(L"12345-Teil.pdf", 5000);
    // The first 4096 of 5000 bytes have a hash that no document has, so the piece is unknown
    // content while the whole document still waits.
    WriteBytes(successFile(L"12345-Teil.pdf"), contentOf[L"12345-Teil.pdf"].substr(0, 4096));
    EXPECT_TRUE(violated("unknown content in the success folder"));

    store(L"12345", L"12345-Teil.pdf", contentOf[L"12345-Teil.pdf"], "12345");
    // The record keeps the old hash and the file gets a new one. The changed size also makes the
    // checker read the file again instead of using its cached hash.
    WriteBytes(program + L"Archiv\\12345\\12345-Teil.pdf", "verändert");
    EXPECT_TRUE(violated("differs from its index record"));
    WriteBytes(program + L"Archiv\\12345\\ohne Eintrag.pdf", "?");
    EXPECT_TRUE(violated("ohne Eintrag.pdf has 0 index records"));
}

TEST_F(Checker, SeesAPartialIndexRecord) {
    store(L"12345", L"12345-A.pdf", uniqueContent(L"a", 100), "12345");
    const std::wstring index = program + L"Archiv\\index.csv";
    // Without CR LF the third field never ends its record. The report comes from this unfinished
    // end, not from the number of fields.
    WriteBytes(index, ReadBytes(index) + "2024-01-01T00:00:00;12345;x");
    EXPECT_TRUE(violated("ends inside a record"));
}

TEST_F(Checker, RefusesTwoDocumentsWithTheSameContent) {
    // Goes to the checker directly, since the test has to choose the content itself.
    docs->drop(L"12345-A.pdf", "gleich");
    EXPECT_THROW(docs->drop(L"12345-B.pdf", "gleich"), std::logic_error);
}

TEST_F(Checker, KnowsALockedWaitingDocumentByItsName) {
    const std::wstring path = drop(L"12345-Gesperrt.pdf");
    // A share mode of 0 keeps others from opening the file, so it cannot be hashed and its name
    // has to do. The handle must stay open until the outcome is read, and no outcome may be asked
    // for before it: the hash would then be cached and the name never needed.
    ScopedFile lock(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.valid());
    EXPECT_EQ(outcome(L"12345-Gesperrt.pdf"), Outcome::Waiting);
}

}  // namespace
}  // namespace kelvo::test
