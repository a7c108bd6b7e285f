// GetPatient of the stand-in archive: lookup, result document, header check, errors, switches.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ArchiveLibrary.h"
#include "platform/Text.h"
#include "tests/archive_sim/SimFixture.h"

namespace kelvo::test {
namespace {

// BOM, comment, blank lines, LF and CR LF endings, blanks around fields, a
// number twice, optional fields left out, characters that need escaping.
const char kRegister[] =
    "\xEF\xBB\xBF# Testregister der Simulation\r\n"
    "1001;Muster;Max;01.02.1960;Herr;Dr.;von;jun.;Dr. Haus\r\n"
    "\r\n"
    "   \n"
    "  2002 ;  Doppelt ; Erste ;03.04.1970  \n"
    "2002;Doppelt;Zweite;05.06.1980;Frau\r\n"
    "3003;M\xC3\xBCller & <S\xC3\xB6hne>;\"Anna\";07.08.1990;Frau;Prof.;'t;;Dr. O'Neil\r\n"
    "\xC3\x84"
    "12;Umlaut;Nummer;01.01.2000\r\n"
    "\xCE\xA9"
    "12;Omega;Nummer;01.01.2000\r\n"
    "\xEF\xBC\x91"
    "23;Breit;Nummer;01.01.2000\r\n"
    "#4004;Auskommentiert;Otto;01.01.1950\r\n";

// One number and the first names its lookup must yield. An empty vornames means no match: a
// register line with an empty first name is refused with 10, so a match can't show up as an empty
// text here.
struct LookupCase {
    const char* patid;        // ANSI bytes handed to the library
    const wchar_t* vornames;  // first names of the matches, in register order, "|"-joined
};

// TEST_P needs a fixture that is a test and also carries a parameter. SimArchive brings the first,
// WithParamInterface the second, so the same fixture serves the TEST_F tests below unchanged.
class GetPatientLookup : public SimArchive, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(GetPatientLookup, ReturnsEveryExactMatch) {
    WriteRegister(kRegister);
    // A number without a match returns 0 as well; the empty list in the result document is the
    // answer, not an error code.
    ASSERT_EQ(CallGetPatient(GetParam().patid), 0);
    std::wstring names;
    // The separator goes in before a name once something has been collected: for 2002 the text
    // grows from "Erste" to "Erste|Zweite". That checks the number of matches and their order in
    // one comparison.
    for (const Attributes& p : ReadPatientList(ResultPath()))
        names += (names.empty() ? L"" : L"|") + p.at(L"PatientVorname");
    EXPECT_EQ(names, GetParam().vornames);
}

// The number is compared whole and as given: "100" and "10010" miss 1001, and so do " 1001" and
// "1001 ", although blanks around the register's own fields are dropped. A line starting with # is
// found neither as 4004 nor as #4004. The literal "\xC4" "12" is split because the hex escape
// would otherwise take the digits 1 and 2 as its own.
INSTANTIATE_TEST_SUITE_P(Register, GetPatientLookup,
                         ::testing::Values(LookupCase{"1001", L"Max"}, LookupCase{"2002", L"Erste|Zweite"},
                                           LookupCase{"3003", L"\"Anna\""}, LookupCase{"9999", L""},
                                           LookupCase{"100", L""}, LookupCase{"10010", L""}, LookupCase{" 1001", L""},
                                           LookupCase{"1001 ", L""}, LookupCase{"4004", L""}, LookupCase{"#4004", L""},
                                           // The register's "Ä12" in code page 1252.
                                           LookupCase{"\xC4"
                                                      "12",
                                                      L"Nummer"},
                                           // "Ω12" has no 1252 form and must not turn into "?12".
                                           LookupCase{"?12", L""},
                                           // Nor may the full-width digit one (U+FF11) before "23" pass for "123".
                                           LookupCase{"123", L""}, LookupCase{"", L""}),
                         CaseIndexName());

TEST_F(SimArchive, ResultCarriesAllNineAttributes) {
    WriteRegister(kRegister);
    ASSERT_EQ(CallGetPatient("1001"), 0);
    const auto patients = ReadPatientList(ResultPath());
    ASSERT_EQ(patients.size(), 1u);
    // The register's field order differs from the order here: the date of birth is the fourth
    // field, ahead of form of address and title. Comparing the complete set also catches an
    // additional attribute, which single lookups would miss.
    const Attributes expected = {
        {L"PatientNummer", L"1001"},
        {L"PatientAnrede", L"Herr"},
        {L"PatientTitel", L"Dr."},
        {L"PatientNachname", L"Muster"},
        {L"PatientVorname", L"Max"},
        {L"PatientVorsatzName", L"von"},
        {L"PatientZusatzName", L"jun."},
        {L"PatientGeburtsdatum", L"01.02.1960"},
        {L"PatientStammBehandler", L"Dr. Haus"},
    };
    EXPECT_EQ(patients[0], expected);
}

// Looks at the document twice: the raw bytes prove the encoding and the escaping, the parsed list
// proves that a reader gets the original characters back.
TEST_F(SimArchive, ResultEscapesMarkupAndKeepsUmlauts) {
    WriteRegister(kRegister);
    ASSERT_EQ(CallGetPatient("3003"), 0);
    const std::string bytes = ReadBytes(ResultPath());
    // rfind with position 0 can match at the very start and nowhere else, so the declaration must
    // be the first bytes, with no byte order mark ahead of it.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("PatientNachname=\"M\xC3\xBCller &amp; &lt;S\xC3\xB6hne&gt;\""), std::string::npos) << bytes;

    const auto patients = ReadPatientList(ResultPath());
    ASSERT_EQ(patients.size(), 1u);
    EXPECT_EQ(patients[0].at(L"PatientNachname"), L"M\u00fcller & <S\u00f6hne>");
    EXPECT_EQ(patients[0].at(L"PatientVorname"), L"\"Anna\"");
    EXPECT_EQ(patients[0].at(L"PatientVorsatzName"), L"'t");
    // The register has ";;" at this place. The attribute must be there and be empty; at() throws
    // if it is missing.
    EXPECT_EQ(patients[0].at(L"PatientZusatzName"), L"");
    EXPECT_EQ(patients[0].at(L"PatientStammBehandler"), L"Dr. O'Neil");
}

// The first 2002 line ends after its four required fields and has blanks around them; the second
// one adds a form of address. The two are told apart by their order in the register.
TEST_F(SimArchive, OptionalFieldsLeftOutAreEmpty) {
    WriteRegister(kRegister);
    ASSERT_EQ(CallGetPatient("2002"), 0);
    const auto patients = ReadPatientList(ResultPath());
    ASSERT_EQ(patients.size(), 2u);
    EXPECT_EQ(patients[0].at(L"PatientNummer"), L"2002");
    EXPECT_EQ(patients[0].at(L"PatientNachname"), L"Doppelt");
    EXPECT_EQ(patients[0].at(L"PatientGeburtsdatum"), L"03.04.1970");
    EXPECT_EQ(patients[0].at(L"PatientAnrede"), L"");
    EXPECT_EQ(patients[0].at(L"PatientStammBehandler"), L"");
    EXPECT_EQ(patients[1].at(L"PatientAnrede"), L"Frau");
    // Fields left out of the line are still written, as empty attributes, so a patient has nine of
    // them either way.
    EXPECT_EQ(patients[0].size(), 9u);
}

TEST_F(SimArchive, NullPatidGivesEmptyList) {
    WriteRegister(kRegister);
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    // The parameter is declared as wide text, but without the AntwortLaenge switch the library
    // writes ANSI bytes to it, hence the char buffer and the cast.
    ASSERT_EQ(::GetPatient(nullptr, reinterpret_cast<wchar_t*>(buffer)), 0);
    EXPECT_TRUE(ReadPatientList(ResultPath()).empty());
    EXPECT_EQ(std::string(buffer), ToAnsi(ResultPath()));
}

TEST_F(SimArchive, FilenamexReceivesResultPathInAnsi) {
    WriteRegister(kRegister);
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    // A well-formed string: the system's code page, one byte per character, length 4 for "1001".
    // The header takes the first 12 bytes and the library is handed the address of the text behind
    // it, from which it reaches back to the header. The array has to outlive the call.
    const auto patid = CountedString("1001", static_cast<uint16_t>(::GetACP()), 1, 4);
    ASSERT_EQ(::GetPatient(patid.data() + 12, reinterpret_cast<wchar_t*>(buffer)), 0);
    // The buffer was filled with 'x', so a NUL in it comes from the call. Without one, building
    // the std::string below would read past the array, which is why this is an ASSERT.
    ASSERT_NE(std::memchr(buffer, '\0', sizeof buffer), nullptr);
    EXPECT_EQ(std::string(buffer), ToAnsi(ResultPath()));
}

// Starts from a document that holds a patient and looks up an unknown number first: a list that
// was kept or added to would still show that patient. The final listing of Temp proves that no
// working file stays beside the result.
TEST_F(SimArchive, ResultDocumentIsReplacedWithoutLeftovers) {
    WriteRegister(kRegister);
    WriteBytes(ResultPath(), "<PatientList><Patient PatientNummer=\"alt\"/></PatientList>");
    ASSERT_EQ(CallGetPatient("9999"), 0);
    EXPECT_TRUE(ReadPatientList(ResultPath()).empty());
    ASSERT_EQ(CallGetPatient("1001"), 0);
    EXPECT_EQ(ReadPatientList(ResultPath()).size(), 1u);
    EXPECT_EQ(ListNames(Path(L"Temp")), L"KelvoAnfragenErgebnisPatient.XML");
}

// AntwortLaenge=n: exactly n bytes of 16-bit text (an odd n one less), the
// result path filled up with blanks and a NUL last; nothing past them.
TEST_F(SimArchive, AntwortLaengeWritesThatManyBytesOf16BitText) {
    WriteRegister(kRegister);
    const std::wstring path = ResultPath();
    for (const size_t length : {size_t{4096}, size_t{1025}, size_t{2}}) {
        // The switches are written anew in each round, and the new length has to hold for the very
        // next call.
        WriteSwitches("AntwortLaenge=" + std::to_string(length) + "\r\n");
        // The 64 bytes beyond the longest answer are there to show a write past its end.
        std::vector<char> buffer(4096 + 64, 'x');
        ASSERT_EQ(::GetPatient(CountedString("1001", static_cast<uint16_t>(::GetACP()), 1, 4).data() + 12,
                               reinterpret_cast<wchar_t*>(buffer.data())),
                  0);
        // Clears the lowest bit: 1025 becomes 1024 bytes, that is 511 characters and the NUL. For
        // 2 bytes no character of the path fits and the NUL is the whole answer.
        const size_t written = length & ~size_t{1};
        std::wstring expected = path.substr(0, written / 2 - 1);
        expected.resize(written / 2 - 1, L' ');
        expected += L'\0';
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(buffer.data()), written / 2), expected) << length;
        EXPECT_EQ(std::string(buffer.begin() + written, buffer.end()), std::string(buffer.size() - written, 'x'))
            << length;
        // The length affects the answer buffer alone; the result document is written even when the
        // path had to be cut off.
        EXPECT_EQ(ReadPatientList(path).size(), 1u);
    }
}

// The header fields given to CountedString; the text is "1001" in each case, so a length other
// than 4 contradicts it.
struct HeaderCase {
    uint16_t codePage;  // 0: the system's ANSI code page
    uint16_t charSize;
    int32_t length;  // for the four characters "1001"
};

class GetPatientHeader : public SimArchive, public ::testing::WithParamInterface<HeaderCase> {};

// The old document and the filled buffer are there to be found untouched: the header is checked
// before anything is written, and not even a NUL may reach the buffer.
TEST_P(GetPatientHeader, MalformedCountedStringGives12AndWritesNothing) {
    WriteRegister(kRegister);
    WriteBytes(ResultPath(), "vorher");
    const auto patid = CountedString("1001",
                                     GetParam().codePage ? GetParam().codePage : static_cast<uint16_t>(::GetACP()),
                                     GetParam().charSize, GetParam().length);
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(::GetPatient(patid.data() + 12, reinterpret_cast<wchar_t*>(buffer)), 12);
    EXPECT_EQ(ReadBytes(ResultPath()), "vorher");
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
}

// 1250 and 65001 count as wrong only where the system's ANSI code page is neither of them. Length
// 0 in front of a text is refused, whereas a null pointer is accepted and gives an empty list.
INSTANTIATE_TEST_SUITE_P(Headers, GetPatientHeader,
                         ::testing::Values(HeaderCase{1250, 1, 4},                    // another code page
                                           HeaderCase{65001, 1, 4},                   // UTF-8
                                           HeaderCase{0, 2, 4},                       // wide characters
                                           HeaderCase{0, 0, 4}, HeaderCase{0, 1, 3},  // shorter than the text
                                           HeaderCase{0, 1, 5},                       // longer than the text
                                           HeaderCase{0, 1, -1}, HeaderCase{0, 1, 0}),
                         CaseIndexName());

// The counterpart to the malformed headers: the same builder with matching values is accepted, so
// the 12 above comes from the changed field and not from the way the string is built.
TEST_F(SimArchive, WellFormedHandBuiltHeaderIsAccepted) {
    WriteRegister(kRegister);
    const auto patid = CountedString("2002", static_cast<uint16_t>(::GetACP()), 1, 4);
    char buffer[1024];
    ASSERT_EQ(::GetPatient(patid.data() + 12, reinterpret_cast<wchar_t*>(buffer)), 0);
    EXPECT_EQ(ReadPatientList(ResultPath()).size(), 2u);
}

TEST_F(SimArchive, MissingRegisterGives10) {
    WriteBytes(ResultPath(), "vorher");
    EXPECT_EQ(CallGetPatient("1001"), 10);
    EXPECT_EQ(ReadBytes(ResultPath()), "vorher");
}

// A register that exists but can't be read as a file gives the same number as a missing one.
TEST_F(SimArchive, RegisterThatIsAFolderGives10) {
    MakeDir(Path(L"Patienten.txt"));
    EXPECT_EQ(CallGetPatient("1001"), 10);
}

class GetPatientBadRegister : public SimArchive, public ::testing::WithParamInterface<const char*> {};

TEST_P(GetPatientBadRegister, Gives10AndWritesNothing) {
    // The good line comes first and matches the number asked for. The result is still 10, so the
    // register must be checked to its end and not just up to a match.
    WriteRegister(std::string("1001;Muster;Max;01.02.1960\r\n") + GetParam());
    EXPECT_EQ(CallGetPatient("1001"), 10);
    EXPECT_FALSE(Exists(ResultPath()));
}

// A line needs four to nine fields, the first four not empty. A date of one blank counts as empty,
// since blanks around fields are dropped.
INSTANTIATE_TEST_SUITE_P(Lines, GetPatientBadRegister,
                         ::testing::Values("2002;Kurz;Zeile\r\n",                  // three fields
                                           ";Ohne;Nummer;01.01.1970\r\n",          // empty number
                                           "2002;Ohne;;01.01.1970\r\n",            // empty first name
                                           "2002;Ohne;Datum; \r\n",                // blank date
                                           "2002;a;b;c;d;e;f;g;h;i\r\n",           // ten fields
                                           "2002;M\xFCller;Anna;01.01.1970\r\n"),  // not UTF-8
                         CaseIndexName());

// The register is in place, so the failure can come from the folder alone. The library must not
// create Temp itself.
TEST_F(SimArchive, MissingTempFolderGives11) {
    WriteRegister(kRegister);
    RemoveTree(Path(L"Temp"));
    EXPECT_EQ(CallGetPatient("1001"), 11);
    EXPECT_FALSE(Exists(Path(L"Temp")));
}

TEST_F(SimArchive, ResultThatCannotBeReplacedGives11WithoutLeftovers) {
    WriteRegister(kRegister);
    MakeDir(ResultPath());  // a folder in the result document's place
    EXPECT_EQ(CallGetPatient("1001"), 11);
    // The one name left is the folder made above; whatever was written on the way to the result
    // has to be gone after the failure.
    EXPECT_EQ(ListNames(Path(L"Temp")), L"KelvoAnfragenErgebnisPatient.XML");
}

TEST_F(SimArchive, ErgebnisUnveraendertKeepsThePreparedDocument) {
    // No register at all: the switch answers before any lookup.
    WriteSwitches("ErgebnisUnveraendert=1\r\n");
    WriteBytes(ResultPath(), "vorbereitet");
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    const auto patid = CountedString("1001", static_cast<uint16_t>(::GetACP()), 1, 4);
    EXPECT_EQ(::GetPatient(patid.data() + 12, reinterpret_cast<wchar_t*>(buffer)), 0);
    EXPECT_EQ(ReadBytes(ResultPath()), "vorbereitet");
    EXPECT_EQ(std::string(buffer), ToAnsi(ResultPath()));
}

// Sets the order of the steps: the header is checked before this switch answers, so the length 7
// for four characters gives 12 and not 0.
TEST_F(SimArchive, ErgebnisUnveraendertStillChecksTheHeader) {
    WriteSwitches("ErgebnisUnveraendert=1\r\n");
    const auto patid = CountedString("1001", static_cast<uint16_t>(::GetACP()), 1, 7);
    char buffer[1024];
    EXPECT_EQ(::GetPatient(patid.data() + 12, reinterpret_cast<wchar_t*>(buffer)), 12);
}

TEST_F(SimArchive, ErgebnisUnveraendertOnlyForOne) {
    WriteRegister(kRegister);
    WriteSwitches("ErgebnisUnveraendert=0\r\n");
    WriteBytes(ResultPath(), "vorbereitet");
    ASSERT_EQ(CallGetPatient("1001"), 0);
    // The prepared text is no patient list, so finding one patient shows that the ordinary lookup
    // ran and replaced it.
    EXPECT_EQ(ReadPatientList(ResultPath()).size(), 1u);
}

// A line of the switch file and the number GetPatient must return. An expected 12 means that the
// switch did not take effect and the header check answered instead.
struct FailureCase {
    const char* line;
    int32_t expected;
};

class GetPatientFehler : public SimArchive, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GetPatientFehler, ReturnsTheNumberAtOnce) {
    WriteRegister(kRegister);
    WriteSwitches(GetParam().line);
    WriteBytes(ResultPath(), "vorher");
    // A malformed header too: the switch answers before anything is checked.
    const auto patid = CountedString("1001", 1250, 2, 9);
    char buffer[1024];
    EXPECT_EQ(::GetPatient(patid.data() + 12, reinterpret_cast<wchar_t*>(buffer)), GetParam().expected);
    // With 12 the call went the ordinary way to the header check, and
    // MalformedCountedStringGives12AndWritesNothing covers the document there.
    if (GetParam().expected != 12) {
        EXPECT_EQ(ReadBytes(ResultPath()), "vorher");
    }
}

// Blanks around name and value are allowed and a negative number is passed on as it is. 0 and a
// value that is not a number leave the switch off.
INSTANTIATE_TEST_SUITE_P(Switch, GetPatientFehler,
                         ::testing::Values(FailureCase{"GetPatientFehler=7\r\n", 7},
                                           FailureCase{"GetPatientFehler = -3 \r\n", -3},
                                           FailureCase{"GetPatientFehler=0\r\n", 12},
                                           FailureCase{"GetPatientFehler=sieben\r\n", 12}),
                         CaseIndexName());

}  // namespace
}  // namespace kelvo::test
