// WriteExtDokPatient of the stand-in archive: storing, index, errors 20..24, switches.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <thread>

#include "platform/ArchiveLibrary.h"
#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "tests/archive_sim/SimFixture.h"

namespace kelvo::test {
namespace {

// A bare name: the library looks for it in the home folder that the fixture has set.
const char kHandoffName[] = "KelvoAnfragenUebergabeExtDok.xml";
// The short text as it stands in the XML, with the umlaut as a character reference. The index must
// hold the resolved form below.
const char kKurz[] = "Importiert &#252;ber KELVO Import App";
// Split into two literals because a hex escape takes in every hex digit that follows: the "b" and
// "e" of "ber" would otherwise become part of \xBC.
const char kKurzUtf8[] =
    "Importiert \xC3\xBC"
    "ber KELVO Import App";
// SHA-256 of the three bytes "abc", the content of most sources here.
const char kShaAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The tests address record fields by position in this header: 5 is the stored path, 6 the size, 7
// the digest.
const char kIndexHeader[] = "Zeit;PatientNummer;KurzBezeichnung;Anmerkung;Originalpfad;Gespeichert;Groesse;SHA256";

// An archive with a register and a watch folder, but no Archiv folder yet. Tests of refused calls
// rely on that: if Archiv is still missing afterwards, the call stored nothing. The usual order is
// Source, then WriteHandoff, then Hand.
class Handoff : public SimArchive {
protected:
    void SetUp() override {
        SimArchive::SetUp();
        // 12345 and 777 have one entry each and can be stored. 555 stands there twice and so is
        // ambiguous. The last two are found exactly once, but their numbers cannot serve as folder
        // names, so they get past the patient check and fail only at the store.
        WriteRegister(
            "12345;Muster;Max;01.02.1960\r\n"
            "777;Zweiter;Paul;01.01.1970\r\n"
            "555;Doppelt;Erste;01.01.1970\r\n"
            "555;Doppelt;Zweite;01.01.1970\r\n"
            "12:34;Unsicher;Ordner;01.01.1970\r\n"
            "..;Punkt;Punkt;01.01.1970\r\n");
        MakeDir(Path(L"Eingang"));
    }

    // A document in the watch folder; returns its full path.
    std::wstring Source(const std::wstring& name, const std::string& content) const {
        const std::wstring path = Path(L"Eingang\\" + name);
        WriteBytes(path, content);
        return path;
    }
    // The handoff document as the program writes it, with the source's path as UTF-8.
    void WriteHandoff(const std::string& nummer, const std::wstring& source) const {
        // Values go in without escaping, so a source path containing "&" would give a document
        // that does not parse; such tests build their bytes themselves and use WriteHandoffBytes.
        WriteBytes(Path(L"KelvoAnfragenUebergabeExtDok.xml"),
                   HandoffLine(nummer, kKurz, ToUtf8(ExtractName(source)), ToUtf8(source)));
    }
    void WriteHandoffBytes(const std::string& bytes) const {
        WriteBytes(Path(L"KelvoAnfragenUebergabeExtDok.xml"), bytes);
    }
    static int32_t Hand() { return CallWriteExtDokPatient(kHandoffName); }

    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // returned.
    static std::wstring ExtractName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }
    // Element 0 is the header, and the first stored document is element 1.
    std::vector<std::string> IndexLines() const { return SplitCrLfLines(ReadBytes(Path(L"Archiv\\index.csv"))); }
};

TEST_F(Handoff, StoresACopyAndRecordsIt) {
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    WriteHandoff("12345", source);
    ASSERT_EQ(Hand(), 0);

    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund.pdf")), "abc");
    EXPECT_EQ(ReadBytes(source), "abc");  // the source is left where it is
    // The complete content of the folder: no lock or temporary file may stay behind.
    EXPECT_EQ(ListNames(Path(L"Archiv")), L"12345|index.csv");

    const std::string index = ReadBytes(Path(L"Archiv\\index.csv"));
    EXPECT_EQ(index.substr(index.size() - 2), "\r\n");
    const auto lines = SplitCrLfLines(index);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kIndexHeader);
    const auto fields = CsvFields(lines[1]);
    ASSERT_EQ(fields.size(), 8u) << lines[1];
    // Seconds precision, with neither a fraction nor a time zone.
    EXPECT_TRUE(std::regex_match(fields[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"))) << fields[0];
    EXPECT_EQ(fields[1], "12345");
    EXPECT_EQ(fields[2], kKurzUtf8);
    EXPECT_EQ(fields[3], "12345-Befund.pdf");
    EXPECT_EQ(fields[4], ToUtf8(source));
    // The stored path is relative to the folder that holds Archiv, unlike the original path, which
    // is absolute.
    EXPECT_EQ(fields[5], "Archiv\\12345\\12345-Befund.pdf");
    EXPECT_EQ(fields[6], "3");
    EXPECT_EQ(fields[7], kShaAbc);
}

// A source of zero bytes is a valid document, not an unreadable one: it is stored with size 0 and
// the SHA-256 of empty input.
TEST_F(Handoff, EmptyDocumentIsStoredWithItsDigest) {
    WriteHandoff("777", Source(L"777-Leer.txt", ""));
    ASSERT_EQ(Hand(), 0);
    const auto fields = CsvFields(IndexLines().at(1));
    EXPECT_EQ(fields.at(6), "0");
    EXPECT_EQ(fields.at(7), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The handoff document is written once and handed over three times, so the calls differ only in
// the content of the source. Each must store a new file and add one record, leaving the earlier
// copies as they were.
TEST_F(Handoff, NeverOverwritesAStoredDocument) {
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    WriteHandoff("12345", source);
    ASSERT_EQ(Hand(), 0);
    WriteBytes(source, "zweite");
    ASSERT_EQ(Hand(), 0);
    WriteBytes(source, "dritte Fassung");
    ASSERT_EQ(Hand(), 0);

    // The numbered names come first because a space sorts before a dot.
    EXPECT_EQ(ListNames(Path(L"Archiv\\12345")), L"12345-Befund (2).pdf|12345-Befund (3).pdf|12345-Befund.pdf");
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund.pdf")), "abc");
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund (2).pdf")), "zweite");
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund (3).pdf")), "dritte Fassung");

    const auto lines = IndexLines();
    ASSERT_EQ(lines.size(), 4u);  // one header only
    EXPECT_EQ(lines[0], kIndexHeader);
    EXPECT_EQ(CsvFields(lines[2]).at(5), "Archiv\\12345\\12345-Befund (2).pdf");
    // The size belongs to this copy: "zweite" has 6 bytes, while the first version had 3.
    EXPECT_EQ(CsvFields(lines[2]).at(6), "6");
    EXPECT_EQ(CsvFields(lines[3]).at(5), "Archiv\\12345\\12345-Befund (3).pdf");
}

// A source name and the name its second copy must get in the patient's folder.
struct NumberedCase {
    const wchar_t* name;
    const wchar_t* second;
};

class HandoffNumbering : public Handoff, public ::testing::WithParamInterface<NumberedCase> {};

// Hands over the same document twice, so the second call finds the name taken. The index must show
// the name actually used, not the one asked for.
TEST_P(HandoffNumbering, SecondCopyGetsNumberBeforeExtension) {
    WriteHandoff("12345", Source(GetParam().name, "x"));
    ASSERT_EQ(Hand(), 0);
    ASSERT_EQ(Hand(), 0);
    EXPECT_TRUE(Exists(Path(std::wstring(L"Archiv\\12345\\") + GetParam().name)));
    EXPECT_TRUE(Exists(Path(std::wstring(L"Archiv\\12345\\") + GetParam().second)));
    EXPECT_EQ(CsvFields(IndexLines().at(2)).at(5), ToUtf8(std::wstring(L"Archiv\\12345\\") + GetParam().second));
}

// Without an extension the number goes to the end. With several dots only the last one starts the
// extension, so "12345-a.b.tar" becomes "12345-a.b (2).tar". A dot at the very start does not
// begin an extension.
INSTANTIATE_TEST_SUITE_P(Names, HandoffNumbering,
                         ::testing::Values(NumberedCase{L"12345-Notiz", L"12345-Notiz (2)"},
                                           NumberedCase{L"12345-a.b.tar", L"12345-a.b (2).tar"},
                                           NumberedCase{L".12345", L".12345 (2)"}),
                         CaseIndexName());

// Umlauts as raw UTF-8 and special characters as entities must both arrive decoded, in the file
// name as well as in the index.
TEST_F(Handoff, Utf8ValuesAndEntitiesAreResolved) {
    MakeDir(Path(L"Eingang\\M\u00fcller"));
    const std::wstring source = Path(L"Eingang\\M\u00fcller\\12345-A&B Befund.pdf");
    WriteBytes(source, "abc");
    std::string dateiname = ToUtf8(source);
    // Only the path in the XML is escaped; the file on disk keeps its plain "&", so the library
    // finds it only after resolving the entity.
    dateiname.replace(dateiname.find('&'), 1, "&amp;");
    WriteHandoffBytes(HandoffLine("12345", kKurz, "M\xC3\xBCller; &quot;Befund&quot; &lt;1&gt;", dateiname));
    ASSERT_EQ(Hand(), 0);

    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-A&B Befund.pdf")), "abc");
    const auto lines = IndexLines();
    ASSERT_EQ(lines.size(), 2u);
    // The remark holds ";" and '"': quoted, quotes doubled.
    EXPECT_NE(lines[1].find(";\"M\xC3\xBCller; \"\"Befund\"\" <1>\";"), std::string::npos) << lines[1];
    // Reading the record back must still give eight fields, although the remark itself contains a
    // separator.
    const auto fields = CsvFields(lines[1]);
    ASSERT_EQ(fields.size(), 8u);
    EXPECT_EQ(fields[2], kKurzUtf8);
    EXPECT_EQ(fields[3], "M\xC3\xBCller; \"Befund\" <1>");
    EXPECT_EQ(fields[4], ToUtf8(source));
    EXPECT_EQ(fields[5], "Archiv\\12345\\12345-A&B Befund.pdf");
    EXPECT_EQ(fields[7], kShaAbc);
}

TEST_F(Handoff, MissingRegisterGives10) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    ::DeleteFileW(Path(L"Patienten.txt").c_str());
    // The missing register is reported before anything is stored, so not even the Archiv folder
    // appears.
    EXPECT_EQ(Hand(), 10);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// --- 20: the handoff name ---

TEST_F(Handoff, NullNameGives20) { EXPECT_EQ(::WriteExtDokPatient(nullptr), 20); }

// Each parameter is the name passed to the library in place of the usual one.
class HandoffName : public Handoff, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandoffName, UnsafeOrMissingGives20) {
    // A valid handoff wherever the name could lead.
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    WriteHandoff("12345", source);
    MakeDir(Path(L"sub"));
    // The copies make these names lead to a readable, valid document. A result of 20 then comes
    // from the name itself and not from a missing file.
    WriteBytes(Path(L"sub\\x.xml"), ReadBytes(Path(L"KelvoAnfragenUebergabeExtDok.xml")));
    WriteBytes(Path(L"x..xml"), ReadBytes(Path(L"KelvoAnfragenUebergabeExtDok.xml")));
    // A folder with an acceptable name: it exists but cannot be read as a document.
    MakeDir(Path(L"Ordner.xml"));

    EXPECT_EQ(CallWriteExtDokPatient(GetParam()), 20);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// Separators of both kinds, a drive prefix and ".." anywhere in the name are refused, even where
// the path would end at the real handoff document, as "sub\..\" does. The last two names are well
// formed, but one does not exist and the other is a folder.
INSTANTIATE_TEST_SUITE_P(Names, HandoffName,
                         ::testing::Values("", "sub\\x.xml", "sub/x.xml", "sub\\..\\KelvoAnfragenUebergabeExtDok.xml",
                                           "..\\KelvoAnfragenUebergabeExtDok.xml", "..", "x..xml",
                                           "C:KelvoAnfragenUebergabeExtDok.xml", "Fehlt.xml", "Ordner.xml"),
                         CaseIndexName());

// --- 21: the handoff document ---

class HandoffDocument : public Handoff, public ::testing::WithParamInterface<const char*> {};

// $PATH in a parameter is replaced by the path of an existing source, and patient 12345 is in the
// register. What is left to fail is the form of the document.
TEST_P(HandoffDocument, MalformedGives21) {
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    std::string text = GetParam();
    const size_t slot = text.find("$PATH");
    if (slot != std::string::npos) text.replace(slot, 5, ToUtf8(source));
    WriteHandoffBytes(text);
    EXPECT_EQ(Hand(), 21);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// After the texts that do not parse come a root in the wrong case, a longer root name and a
// PatientExtDok that is not the root. Then each of the four attributes is left out once, and at
// the end Dateiname is present only in the wrong case. Names must match exactly, and all four
// attributes are required.
INSTANTIATE_TEST_SUITE_P(
    Documents, HandoffDocument,
    ::testing::Values(
        "", "kein XML",
        // A raw ampersand, as the program writes a file name with "&".
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" "
        "Anmerkung=\"A&B.pdf\" Dateiname=\"$PATH\"/>\r\n",
        "<PatientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" Anmerkung=\"a\" Dateiname=\"$PATH\">",
        "<patientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" Anmerkung=\"a\" Dateiname=\"$PATH\"/>",
        "<PatientExtDokument PatientNummer=\"12345\" KurzBezeichnung=\"k\" Anmerkung=\"a\" Dateiname=\"$PATH\"/>",
        "<Huelle><PatientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" Anmerkung=\"a\" "
        "Dateiname=\"$PATH\"/></Huelle>",
        "<PatientExtDok KurzBezeichnung=\"k\" Anmerkung=\"a\" Dateiname=\"$PATH\"/>",
        "<PatientExtDok PatientNummer=\"12345\" Anmerkung=\"a\" Dateiname=\"$PATH\"/>",
        "<PatientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" Dateiname=\"$PATH\"/>",
        "<PatientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" Anmerkung=\"a\"/>",
        "<PatientExtDok PatientNummer=\"12345\" KurzBezeichnung=\"k\" Anmerkung=\"a\" dateiname=\"$PATH\"/>"),
    CaseIndexName());

TEST_F(Handoff, WellFormedVariantsAreAccepted) {
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    // Other attribute order, single quotes, no declaration, a child element.
    WriteHandoffBytes("<PatientExtDok Dateiname='" + ToUtf8(source) +
                      "' Anmerkung='' KurzBezeichnung='' PatientNummer='12345'><x/></PatientExtDok>");
    // The empty Anmerkung and KurzBezeichnung are accepted here: an attribute must be present but
    // these two may have no value.
    EXPECT_EQ(Hand(), 0);
}

// --- 22: the patient ---

class HandoffPatient : public Handoff, public ::testing::WithParamInterface<const char*> {};

// The source exists and the document is well formed, so only the patient lookup can refuse the
// call. The "12345" in the file name must not help: the number in the handoff decides.
TEST_P(HandoffPatient, NotExactlyOneEntryGives22) {
    WriteHandoff(GetParam(), Source(L"12345-Befund.pdf", "abc"));
    EXPECT_EQ(Hand(), 22);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// An unknown number, one with two entries, one with a leading space, a mere prefix of 12345 and an
// empty one. The lookup compares whole numbers without trimming.
INSTANTIATE_TEST_SUITE_P(Numbers, HandoffPatient, ::testing::Values("99999", "555", " 12345", "1234", ""),
                         CaseIndexName());

// --- 23: the document ---

class HandoffSource : public Handoff, public ::testing::WithParamInterface<const char*> {};

// $HOME in a parameter becomes the home folder, since its path is known only at run time. The
// patient is valid, so the lookup passes and the source path is what fails.
TEST_P(HandoffSource, MissingFolderOrRelativeGives23) {
    // This file really exists below the home folder, so the relative parameters fail for being
    // relative and not because nothing is there.
    Source(L"12345-Befund.pdf", "abc");
    MakeDir(Path(L"Eingang\\12345-Ordner.pdf"));
    std::string dateiname = GetParam();
    const size_t slot = dateiname.find("$HOME");
    if (slot != std::string::npos) dateiname.replace(slot, 5, ToUtf8(Home()));
    WriteHandoffBytes(HandoffLine("12345", kKurz, "a", dateiname));
    EXPECT_EQ(Hand(), 23);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// In order: a file that does not exist, a folder named like a document, a path ending in a
// separator, two relative paths and an empty value.
INSTANTIATE_TEST_SUITE_P(Paths, HandoffSource,
                         ::testing::Values("$HOME\\Eingang\\12345-Fehlt.pdf", "$HOME\\Eingang\\12345-Ordner.pdf",
                                           "$HOME\\Eingang\\", "Eingang\\12345-Befund.pdf", "12345-Befund.pdf", ""),
                         CaseIndexName());

TEST_F(Handoff, UnreadableDocumentGives23) {
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    WriteHandoff("12345", source);
    // Share mode 0 denies every other open while the handle lives, so the file exists but the
    // library cannot read it.
    ScopedFile lock(::CreateFileW(source.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(Hand(), 23);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// --- 24: the store ---

TEST_F(Handoff, ArchiveFolderBlockedGives24) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    // A plain file takes the name Archiv, so the folder cannot be created.
    WriteBytes(Path(L"Archiv"), "eine Datei");
    EXPECT_EQ(Hand(), 24);
}

TEST_F(Handoff, PatientFolderBlockedGives24) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    MakeDir(Path(L"Archiv"));
    // Here Archiv itself is usable and only the patient's folder is blocked by a file.
    WriteBytes(Path(L"Archiv\\12345"), "eine Datei");
    EXPECT_EQ(Hand(), 24);
    // Only the blocking file is there: no index is begun for a document that was not stored.
    EXPECT_EQ(ListNames(Path(L"Archiv")), L"12345");
}

class HandoffUnsafeNumber : public Handoff, public ::testing::WithParamInterface<const char*> {};

// Both numbers have exactly one register entry, so the result is 24 and not 22. Used as a folder
// name, ".." would lead from Archiv back to the home folder, and a colon is not allowed in a
// Windows file name.
TEST_P(HandoffUnsafeNumber, NumberThatIsNoFolderNameGives24) {
    WriteHandoff(GetParam(), Source(L"12345-Befund.pdf", "abc"));
    EXPECT_EQ(Hand(), 24);
    // The whole home folder is compared, so a copy that landed outside Archiv would show up too.
    EXPECT_EQ(ListNames(Home()), L"Eingang|KelvoAnfragenUebergabeExtDok.xml|Patienten.txt|Temp");
    EXPECT_EQ(ListNames(Path(L"Eingang")), L"12345-Befund.pdf");
}

INSTANTIATE_TEST_SUITE_P(Numbers, HandoffUnsafeNumber, ::testing::Values("12:34", ".."), CaseIndexName());

// Storing and recording belong together: when the record cannot be written, the copy must go as
// well, or the archive would hold a document the index does not know.
TEST_F(Handoff, LockedIndexGives24AndRemovesTheCopy) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    // A first successful call creates the index, so there is a file to lock.
    ASSERT_EQ(Hand(), 0);
    const std::string before = ReadBytes(Path(L"Archiv\\index.csv"));
    {
        ScopedFile lock(::CreateFileW(Path(L"Archiv\\index.csv").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        EXPECT_EQ(Hand(), 24);
    }
    // The refused call would have stored "12345-Befund (2).pdf"; only the first copy may remain.
    EXPECT_EQ(ListNames(Path(L"Archiv\\12345")), L"12345-Befund.pdf");
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\index.csv")), before);
}

// A folder named index.csv cannot be opened as a file, so the record fails on the very first
// document, when no index exists yet.
TEST_F(Handoff, IndexThatIsAFolderGives24AndRemovesTheCopy) {
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    // A read-only source gives a read-only copy, which must be removed all the same.
    ASSERT_TRUE(::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_READONLY));
    WriteHandoff("12345", source);
    MakeDir(Path(L"Archiv"));
    MakeDir(Path(L"Archiv\\index.csv"));
    EXPECT_EQ(Hand(), 24);
    // The patient's folder may stay, but it must be empty.
    EXPECT_EQ(ListNames(Path(L"Archiv\\12345")), L"");
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// --- switches ---

TEST_F(Handoff, VerzoegerungDelaysTheCall) {
    WriteSwitches("Verzoegerung=300\r\n");
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    // Taken after the files are written, so only the call is measured. The bound below lies under
    // the 300 ms of the switch because the tick count advances in steps of several milliseconds.
    const ULONGLONG start = ::GetTickCount64();
    ASSERT_EQ(Hand(), 0);
    // A lower bound only: the switch must make the call wait.
    EXPECT_GE(::GetTickCount64() - start, 250u);
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund.pdf")), "abc");
}

// The number after "Fehler_" selects the patient and the value is the result to return. The call
// for 777 runs with the same switch file and must succeed.
TEST_F(Handoff, FehlerForOnePatientRefusesOnlyThatPatient) {
    WriteSwitches("Fehler_12345=5\r\n");
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    EXPECT_EQ(Hand(), 5);
    EXPECT_FALSE(Exists(Path(L"Archiv")));

    WriteHandoff("777", Source(L"777-Befund.pdf", "abc"));
    EXPECT_EQ(Hand(), 0);
    EXPECT_EQ(ListNames(Path(L"Archiv")), L"777|index.csv");
}

// This switch applies before the arguments are looked at: even a null name gives 9 instead of 20.
TEST_F(Handoff, WriteExtDokFehlerAlwaysAnswers) {
    WriteSwitches("WriteExtDokFehler=9\r\n");
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    EXPECT_EQ(Hand(), 9);
    EXPECT_EQ(::WriteExtDokPatient(nullptr), 9);
    EXPECT_FALSE(Exists(Path(L"Archiv")));
}

// 0 is also the code for success, so a switch set to 0 must let the call do its normal work.
TEST_F(Handoff, SwitchesSetToZeroAreOff) {
    WriteSwitches("WriteExtDokFehler=0\r\nFehler_12345=0\r\nVerzoegerung=0\r\n");
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    EXPECT_EQ(Hand(), 0);
}

// --- COM ---

TEST_F(Handoff, LeavesComAsItFoundIt) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    // Runs on a thread where the test has not initialised COM, so the library has to do it for
    // itself.
    ASSERT_EQ(Hand(), 0);
    // S_OK, not S_FALSE: the library's own initialisation was undone.
    const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(hr, S_OK);
    // Balances the initialisation made by this check, so the thread is left as it was for later
    // tests.
    if (SUCCEEDED(hr)) ::CoUninitialize();
}

// In a multithreaded apartment a request for an apartment-threaded one fails with
// RPC_E_CHANGED_MODE. The library has to work in whatever apartment the caller has chosen.
TEST_F(Handoff, WorksInACallerMultithreadedApartment) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(Hand(), 0);
    ::CoUninitialize();
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund.pdf")), "abc");
}

// --- one archive for several stand-ins ---

struct StoreCase {
    const char* setting;      // the Ablage line, "" for none
    const wchar_t* expected;  // the store folder below the home folder
};

// Runs the same handoff with different Ablage lines and looks for the store in the folder each one
// should lead to.
class HandoffStore : public Handoff, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(HandoffStore, AblageNamesTheFolderOfTheStore) {
    // With an empty setting no Simulation.ini is written at all, which covers the missing file as
    // well as the missing line.
    if (*GetParam().setting) WriteSwitches(std::string(GetParam().setting) + "\r\n");
    if (*GetParam().expected) {
        // The parent comes first, because the last case names a folder inside it.
        MakeDir(Path(L"Gemeinsam"));
        MakeDir(Path(GetParam().expected));
    }
    const std::wstring source = Source(L"12345-Befund.pdf", "abc");
    WriteHandoff("12345", source);
    ASSERT_EQ(Hand(), 0);
    // An empty expectation means the store lies in the home folder itself.
    const std::wstring store = *GetParam().expected ? Path(GetParam().expected) : Home();
    EXPECT_EQ(ReadBytes(store + L"\\Archiv\\12345\\12345-Befund.pdf"), "abc");
    const auto lines = SplitCrLfLines(ReadBytes(store + L"\\Archiv\\index.csv"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(CsvFields(lines[1]).at(5), "Archiv\\12345\\12345-Befund.pdf");  // relative to the store folder
    EXPECT_EQ(ListNames(store + L"\\Archiv"), L"12345|index.csv");            // no lock left
    if (*GetParam().expected) {
        // With a store elsewhere the home folder must not get an Archiv of its own.
        EXPECT_FALSE(Exists(Path(L"Archiv")));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, HandoffStore,
                         ::testing::Values(StoreCase{"", L""}, StoreCase{"Ablage=", L""},
                                           StoreCase{"Ablage=Gemeinsam", L"Gemeinsam"},
                                           StoreCase{"Ablage = Gemeinsam\\Praxis\\ ", L"Gemeinsam\\Praxis"}),
                         CaseIndexName());

// Two homes with separate registers and handoff documents write to one store: the second call must
// continue the index of the first and not start a new one.
TEST_F(Handoff, AbsoluteAblageIsSharedByTwoHomes) {
    TempDir shared, second;
    WriteSwitches("Ablage=" + ToUtf8(shared.path()) + "\r\n");
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    ASSERT_EQ(Hand(), 0);

    // A second stand-in home (another program folder) naming the same store.
    WriteBytes(second / L"Patienten.txt", "777;Zweiter;Paul;01.01.1970\r\n");
    // The second home needs its own switch file, because switches are read from the home folder of
    // the call.
    WriteBytes(second / L"Simulation.ini", "[Simulation]\r\nAblage=" + ToUtf8(shared.path()) + "\r\n");
    const std::wstring other = second / L"777-Brief.pdf";
    WriteBytes(other, "xyz");
    WriteBytes(second / L"KelvoAnfragenUebergabeExtDok.xml", HandoffLine("777", kKurz, "777-Brief.pdf", ToUtf8(other)));
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", second.path().c_str());
    // The result is kept and checked only after the variable is set back, so a failed assertion
    // cannot leave the test pointing at the second home.
    const int32_t result = Hand();
    ::SetEnvironmentVariableW(L"KELVO_SIM_HOME", Home().c_str());
    ASSERT_EQ(result, 0);

    EXPECT_EQ(ListNames(shared / L"Archiv"), L"12345|777|index.csv");
    const auto lines = SplitCrLfLines(ReadBytes(shared / L"Archiv\\index.csv"));
    ASSERT_EQ(lines.size(), 3u);  // one header, two records
    EXPECT_EQ(lines[0], kIndexHeader);
}

// Holds the lock file as another process would, and runs the call on a second thread so the test
// can watch it wait.
TEST_F(Handoff, StoreLockOfAnotherStandInMakesTheCallWaitForIt) {
    WriteHandoff("12345", Source(L"12345-Befund.pdf", "abc"));
    // The lock file lies inside Archiv, so the folder must exist before the lock can be taken.
    MakeDir(Path(L"Archiv"));
    // Share mode 0 makes the lock exclusive. Delete on close needs the DELETE access right and
    // removes the file together with the handle, so a released lock leaves nothing behind.
    ScopedFile lock(::CreateFileW(Path(L"Archiv\\index.lock").c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                  nullptr, OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(lock);
    // -1 stands for a call that has not returned yet.
    int32_t result = -1;
    std::thread call([&result] { result = Hand(); });
    ::Sleep(500);
    // Still waiting: nothing stored, nothing recorded while the other holds the lock.
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(Exists(Path(L"Archiv\\12345")));
    EXPECT_FALSE(Exists(Path(L"Archiv\\index.csv")));
    // Closing the handle deletes the lock file and lets the waiting call go on.
    lock.reset();
    // The checks between starting the thread and this join are EXPECT, not ASSERT: an early return
    // would destroy a thread that is still joinable, which ends the process.
    call.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(Path(L"Archiv\\12345\\12345-Befund.pdf")), "abc");
    // The library's own lock file must be gone as well once the call has returned.
    EXPECT_EQ(ListNames(Path(L"Archiv")), L"12345|index.csv");
}

}  // namespace
}  // namespace kelvo::test
