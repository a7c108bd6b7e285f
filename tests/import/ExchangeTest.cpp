// The patient lookup and the document handoff against the stand-in archive.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "import/LookupResult.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/PatientListWriter.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

// Drives the lookup and the handoff through the exchange object of the fixture, with a simulated
// archive library whose answers each test sets beforehand. A lookup removes the old result
// document, asks the library and then judges the XML found at resultPath(), so most lookup tests
// first decide what the library writes there and then check for found, not found or AppError.
// Other tests call LoadPatientList or ScreenResultDocument directly to reach one stage alone. The
// handoff tests run the other way: they call handOver and then compare the bytes it wrote, the
// returned code and the archive's index. The last tests write a list and read it back without the
// fixture.
class Lookup : public ImportFixture {
protected:
    // The library answers every lookup with this result document.
    void useResultDocument(const std::string& xml) { answerLookupsWith(xml); }
    // The result document as the library left it, for reading it without a lookup.
    void placeResultDocument(const std::string& xml) { WriteBytes(exchange->resultPath(), xml); }
};

// The patient that the accepted and most of the refused documents carry. Because a document
// holding it once would normally answer "found", a "not found" for such a document shows that it
// was refused and not merely empty.
constexpr char kOne[] = R"(<Patient PatientNummer="12345" PatientNachname="Muster"/>)";

struct DocumentCase {
    std::string xml;
    bool found;
};

class LookupDocument : public Lookup, public ::testing::WithParamInterface<DocumentCase> {};

// The answer depends on the number of Patient elements directly below the root, not on whether
// there is at least one: none and two both give false.
TEST_P(LookupDocument, ExactlyOnePatientElementMeansFound) {
    useResultDocument(GetParam().xml);
    EXPECT_EQ(exchange->patientExists(L"12345"), GetParam().found);
}

// The second case counts 1 and is found, the third counts 2 and is not. In the fourth, the Patient
// inside Gruppe is not a child of the root, so the count stays 1 despite the comment, the text and
// the other elements around it. The last shows that element names are compared with case.
INSTANTIATE_TEST_SUITE_P(
    Documents, LookupDocument,
    ::testing::Values(DocumentCase{"<PatientList/>", false},
                      DocumentCase{std::string("<PatientList>") + kOne + "</PatientList>", true},
                      DocumentCase{std::string("<PatientList>") + kOne + kOne + "</PatientList>", false},
                      DocumentCase{
                          std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><PatientList><!-- x -->Text") + kOne +
                              "<Anderes/><Gruppe><Patient/></Gruppe></PatientList>",
                          true},
                      DocumentCase{"<PatientList><patient/></PatientList>", false}),
    CaseIndexName());

// Documents that give no usable answer. They must end in an exception and not in false, because
// false means that the archive was asked and knows no single such patient.
class LookupFailure : public Lookup, public ::testing::WithParamInterface<std::string> {};

TEST_P(LookupFailure, ReachesTheCaller) {
    useResultDocument(GetParam());
    EXPECT_THROW(exchange->patientExists(L"12345"), AppError);
}

// The last two are well-formed and fail on the name of the root alone. The third even holds a
// patient, so a lower-case root must not be accepted just because its content would answer.
INSTANTIATE_TEST_SUITE_P(Documents, LookupFailure,
                         ::testing::Values(std::string("<PatientList><Patient></PatientList>"),  // not well-formed
                                           std::string(""),                                      // empty
                                           std::string("<patientlist>") + kOne + "</patientlist>",
                                           std::string("<PatientListe/>")),
                         CaseIndexName());

TEST_F(Lookup, MissingResultDocumentReachesTheCaller) {
    // With this setting the library reports success but writes no result document, so there is
    // nothing to read after the call.
    setSimulation({"ErgebnisUnveraendert=1"});
    EXPECT_THROW(exchange->patientExists(L"12345"), AppError);
}

TEST_F(Lookup, AskesTheArchive) {
    EXPECT_TRUE(exchange->patientExists(L"12345"));
    EXPECT_FALSE(exchange->patientExists(L"999"));
    EXPECT_FALSE(exchange->patientExists(L""));
    // Two register rows share the number 12345, so the lookup counts two patients and answers
    // false: a document must not be filed under one of several candidates.
    setRegister({"12345;Muster;Erika;01.02.1960", "12345;Muster;Erik;01.02.1961"});
    EXPECT_FALSE(exchange->patientExists(L"12345"));  // ambiguous
    // An error code from the library itself is answered with false, unlike a success without a
    // readable result document, which throws.
    setSimulation({"GetPatientFehler=3"});
    EXPECT_FALSE(exchange->patientExists(L"777"));
}

// Every heap of the process passes the system's own check of its blocks.
bool HeapsAreIntact() {
    // The first call only asks for the number of heaps. The 16 spare places cover heaps created
    // between the two calls; if the array were too small, the second call would report a larger
    // number without filling it.
    std::vector<HANDLE> heaps(::GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    for (const HANDLE heap : heaps)
        if (!::HeapValidate(heap, 0, nullptr)) return false;
    // GetProcessHeaps returns 0 when it fails. An empty list therefore counts as a failed check,
    // since nothing was validated.
    return !heaps.empty();
}

// A library that writes its answer as the 16-bit text it declares: 2047
// characters and a NUL fill the buffer, and nothing past it is touched.
TEST_F(Lookup, LongAnswerStaysInsideTheBuffer) {
    // 2047 characters and the NUL are 2048 units of 2 bytes, which makes the 4096 bytes set here.
    setSimulation({"AntwortLaenge=4096"});
    // Found and not found alternate over 20 rounds, and the heaps are checked only afterwards. A
    // write past the buffer need not change any answer, so the answers alone would not show it.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(exchange->patientExists(L"12345"));
        EXPECT_FALSE(exchange->patientExists(L"999"));
    }
    EXPECT_TRUE(HeapsAreIntact());
}

TEST_F(Lookup, LookAlikeDigitsNeverReachTheArchive) {
    // A result document that would say "found" for anything the archive is asked.
    useResultDocument(std::string("<PatientList>") + kOne + "</PatientList>");
    // The control: with plain ASCII digits this result document does answer "found". The two false
    // answers below can then only come from the number itself, once made of fullwidth digits and
    // once with an Arabic-Indic five as its last character.
    EXPECT_TRUE(exchange->patientExists(L"12345"));
    EXPECT_FALSE(exchange->patientExists(L"\uff11\uff12\uff13\uff14\uff15"));
    EXPECT_FALSE(exchange->patientExists(L"1234\u0665"));
}

// --- reading the result document ------------------------------------------------

// The lookup reads the result document's bytes itself and hands them to the
// parser, which takes the encoding from the byte-order mark or the XML
// declaration, as when it opens the file by its path.
std::string Utf16LeWithMark(const std::wstring& text) {
    std::string bytes = "\xff\xfe";
    for (const wchar_t c : text) {
        // The low byte goes first. For U+00FC this gives FC 00, and the mark U+FEFF above is FF FE
        // in the same order.
        bytes += static_cast<char>(c & 0xff);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

class ResultDocumentEncoding : public Lookup, public ::testing::WithParamInterface<std::string> {};

// Being found is not enough here, since a wrongly decoded name would still leave one patient. The
// document is therefore read a second time from where the lookup left it, and the decoded last
// name is compared.
TEST_P(ResultDocumentEncoding, IsTakenFromTheDocument) {
    useResultDocument(GetParam());
    EXPECT_TRUE(exchange->patientExists(L"12345"));
    const LookupResult list = LoadPatientList(exchange->resultPath());
    EXPECT_EQ(list.patient(0).lastName(), L"M\u00fcller");
}

// The same letter is FC in ISO-8859-1, C3 BC in UTF-8 and FC 00 in UTF-16, so taking one encoding
// for another changes the name or breaks the parse. The third case has no XML declaration and
// depends on its byte-order mark alone; the second also has line ends around the root element.
INSTANTIATE_TEST_SUITE_P(
    Documents, ResultDocumentEncoding,
    ::testing::Values(
        std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PatientList><Patient PatientNummer=\"12345\" "
                    "PatientNachname=\"M\xfcller\"/></PatientList>"),
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PatientList><Patient PatientNummer=\"12345\" "
                    "PatientNachname=\"M\xc3\xbcller\"/></PatientList>\r\n"),
        std::string("\xef\xbb\xbf<PatientList><Patient PatientNummer=\"12345\" PatientNachname=\"M\xc3\xbcller\"/>"
                    "</PatientList>"),
        Utf16LeWithMark(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><PatientList><Patient PatientNummer=\"12345\" "
                        L"PatientNachname=\"M\u00fcller\"/></PatientList>")),
    CaseIndexName());

// --- the result document, kept open by its writer --------------------------------

// A library that keeps its result document open after GetPatient, as it wrote it:
// the lookup's read still reads it and answers from what it holds. (Read as the
// lookup reads it after the call: a document still held when the next lookup
// begins cannot be removed first, see below.)
struct HolderCase {
    DWORD access;
    DWORD share;
};

// GoogleTest finds this overload through the argument's namespace and shows its text for a failing
// case, in place of the raw bytes of the struct.
void PrintTo(const HolderCase& c, std::ostream* os) {
    *os << "access " << std::hex << c.access << ", share " << c.share;
}

class HeldResultDocument : public Lookup, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HeldResultDocument, IsReadAndAnswersFromItsContent) {
    const std::wstring result = exchange->resultPath();
    XmlDocumentFactory documents;
    // The writer lives inside the loop body, so it is still open while the document is read and is
    // closed before the next round opens the file again. CREATE_ALWAYS empties the file each time,
    // so the second round cannot see the patient of the first.
    for (const bool one : {true, false}) {
        ScopedFile writer(::CreateFileW(result.c_str(), GetParam().access, GetParam().share, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(writer);
        const std::string xml = one ? std::string("<PatientList>") + kOne + "</PatientList>" : "<PatientList/>";
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(writer.get(), xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr));
        EXPECT_EQ(LoadPatientList(result, documents).count(), one ? 1 : 0);
    }
}

// Windows checks sharing both ways. Each writer here lets others read, but the reader must in turn
// share the access the writer already holds: writing in all four cases, and deleting as well in
// the two with DELETE. A reader that shared only reading would fail on every row.
INSTANTIATE_TEST_SUITE_P(Holders, HeldResultDocument,
                         ::testing::Values(HolderCase{GENERIC_WRITE, FILE_SHARE_READ},
                                           HolderCase{GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
                                           HolderCase{GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE},
                                           HolderCase{GENERIC_WRITE | DELETE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}),
                         CaseIndexName());

// --- the result document answers only the lookup that made it ----------------------

// A library that answers 0 without writing its result document (or writes it
// elsewhere): what the previous lookup left there must not answer.
TEST_F(Lookup, PreviousLookupsResultDocumentNeverAnswers) {
    // This lookup must succeed first: it leaves a document with exactly one patient, which would
    // answer "found" for 999 if it were read again.
    ASSERT_TRUE(exchange->patientExists(L"12345"));
    ASSERT_TRUE(Exists(exchange->resultPath()));
    setSimulation({"ErgebnisUnveraendert=1"});
    EXPECT_THROW(exchange->patientExists(L"999"), AppError);  // no answer: the document waits
    // The old document is gone although the library wrote no new one, which shows that it is
    // removed before the library is asked and not overwritten by its answer.
    EXPECT_FALSE(Exists(exchange->resultPath()));
    // As soon as the library answers again, its answer counts.
    setSimulation({});
    EXPECT_FALSE(exchange->patientExists(L"999"));
    EXPECT_TRUE(exchange->patientExists(L"12345"));
}

// A result document that cannot be removed before the lookup: no lookup now
// (the library is not asked; had it been, its answer could not have replaced the
// document either and would have said "no patient").
struct StuckResultCase {
    const char* what;
    // Puts the obstacle in place. A handle that has to stay open goes into the caller's holder,
    // because one local to the function would be closed again before the lookup starts.
    std::function<void(const std::wstring& result, ScopedFile& holder)> make;
    DWORD error;
};

void PrintTo(const StuckResultCase& c, std::ostream* os) { *os << c.what; }

class StuckResultDocument : public Lookup, public ::testing::WithParamInterface<StuckResultCase> {};

TEST_P(StuckResultDocument, MeansNoLookup) {
    // The library would answer "found", and the stuck document written below says the same. A
    // lookup that ignored the failed removal would therefore return normally and run into
    // ADD_FAILURE.
    answerLookupsWith(std::string("<PatientList>") + kOne + "</PatientList>");
    const std::wstring result = exchange->resultPath();
    WriteBytes(result, std::string("<PatientList>") + kOne + "</PatientList>");
    ScopedFile holder;
    GetParam().make(result, holder);
    try {
        exchange->patientExists(L"12345");
        ADD_FAILURE() << "the lookup went on";
    } catch (const AppError& e) {
        // The message names the document and the system's reason, and code() keeps the raw error,
        // so the catch block checks both where EXPECT_THROW would see the type only.
        EXPECT_EQ(e.message(), L"Das Ergebnis der letzten Patientenabfrage \"" + result +
                                   L"\" lässt sich nicht entfernen: " + SystemErrorText(GetParam().error));
        EXPECT_EQ(e.code(), GetParam().error);
    }
    // The order matters: the handle must be closed before the file can go, and the read-only
    // attribute must be cleared before the removal. RemoveTree also takes away the folder of the
    // third case.
    holder.reset();
    ::SetFileAttributesW(result.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(result);
    EXPECT_TRUE(exchange->patientExists(L"12345"));  // free again: looked up as ever
}

INSTANTIATE_TEST_SUITE_P(Blockers, StuckResultDocument,
                         ::testing::Values(StuckResultCase{"held open without delete sharing",
                                                           [](const std::wstring& result, ScopedFile& holder) {
                                                               // Reading and writing are shared but deleting is
                                                               // not, so the file can still be opened by others
                                                               // while its removal fails with a sharing violation.
                                                               holder.reset(::CreateFileW(
                                                                   result.c_str(), GENERIC_READ,
                                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                                                               ASSERT_TRUE(holder);
                                                           },
                                                           ERROR_SHARING_VIOLATION},
                                           StuckResultCase{"read-only",
                                                           [](const std::wstring& result, ScopedFile&) {
                                                               // DeleteFile refuses a read-only file with "access
                                                               // denied", although nobody holds it open.
                                                               ASSERT_TRUE(::SetFileAttributesW(
                                                                   result.c_str(), FILE_ATTRIBUTE_READONLY));
                                                           },
                                                           ERROR_ACCESS_DENIED},
                                           StuckResultCase{"a folder in its place",
                                                           [](const std::wstring& result, ScopedFile&) {
                                                               // The file has to go first, since a folder cannot
                                                               // take a name that is in use. DeleteFile then
                                                               // reports "access denied" for the folder.
                                                               ASSERT_TRUE(::DeleteFileW(result.c_str()));
                                                               MakeDir(result);
                                                           },
                                                           ERROR_ACCESS_DENIED}),
                         CaseIndexName());

// --- a read that fails -------------------------------------------------------------

// Under Wine no read of the bytes fails where the parser's own load by path
// succeeds (a writer or a byte-range lock stops both or neither), so the read is
// made to fail for real by another handle that holds the file without sharing
// for just that moment; the load by path that follows finds it free.
bool ReadWhileHeldElsewhere(const std::wstring& path, std::string& bytes, uint64_t maxBytes) {
    // Share mode 0 makes every other open of the file fail while this handle lives. If the file
    // does not exist, this open fails quietly and the read below reports the missing file itself.
    ScopedFile held(
        ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The read runs while the handle is still held, and the handle closes on return. The loader's
    // fallback comes after that and can open the file.
    return ReadWholeFile(path, bytes, maxBytes);
}

class ReadFailure : public Lookup {
protected:
    // The third argument replaces the reader of the bytes, so the rest of the loader, including
    // its fallback and its checks, runs as it does in a lookup.
    LookupResult load() { return LoadPatientList(exchange->resultPath(), documents, ReadWhileHeldElsewhere); }
    XmlDocumentFactory documents;
};

TEST_F(ReadFailure, FallsBackToTheLoadByPath) {
    placeResultDocument(std::string("<PatientList>") + kOne + "</PatientList>");
    std::string bytes;
    // Shows first that the replaced reader really fails on this file and for the intended reason.
    // Otherwise the load below could succeed by the normal road and prove nothing about the
    // fallback.
    ASSERT_FALSE(ReadWhileHeldElsewhere(exchange->resultPath(), bytes, kMaxResultDocumentBytes));
    ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const LookupResult list = load();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.patient(0).lastName(), L"Muster");
}

// On the fallback road the parser opens the file itself, so there were no bytes to screen
// beforehand. The same rules must still hold for what it parsed: no document type declaration and
// no excessive depth.
TEST_F(ReadFailure, WhatThePathLoadParsedIsScreenedToo) {
    placeResultDocument(std::string("<!DOCTYPE PatientList [<!ELEMENT PatientList ANY>]><PatientList>") + kOne +
                        "</PatientList>");
    EXPECT_THROW(load(), RefusedDocument);
    std::string deep = std::string("<PatientList>") + kOne;
    // 100 nested elements below the root make the deepest one level 101, counting the root as
    // level 1.
    for (int i = 0; i < 100; ++i) deep += "<Ebene>";
    for (int i = 0; i < 100; ++i) deep += "</Ebene>";
    placeResultDocument(deep + "</PatientList>");
    EXPECT_THROW(load(), RefusedDocument);
}

TEST_F(ReadFailure, OfALargerDocumentDoesNotLoadItByPath) {
    setSimulation({"ErgebnisUnveraendert=1"});
    // One byte above the cap is enough. The reader fails before it can report the size, so the
    // loader has to find the size in another way before it lets the parser open the file.
    MakeFileOfSize(exchange->resultPath(), static_cast<long long>(kMaxResultDocumentBytes) + 1);
    try {
        load();
        ADD_FAILURE() << "loaded";
    } catch (const RefusedDocument& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    }
}

TEST_F(ReadFailure, OfAMissingDocumentNamesTheReadsError) {
    setSimulation({"ErgebnisUnveraendert=1"});
    try {
        load();
        // The first matching handler takes the exception, so RefusedDocument stands before
        // AppError: a missing file must count as a failed read and not as a refused document. The
        // code expected below is that of the read, not one from the parser's later attempt.
        ADD_FAILURE() << "loaded";
    } catch (const RefusedDocument&) {
        ADD_FAILURE() << "refused";
    } catch (const AppError& e) {
        EXPECT_EQ(e.code(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << ToUtf8(e.message());
    }
}

// --- hostile result documents ------------------------------------------------------

// Each carries a patient of its own directly under the root, so that a parser
// that takes the document at all answers "found".
std::string NestedAround(long levels, const std::string& attributes = "") {
    std::string xml = std::string("<PatientList>") + kOne;
    for (long i = 0; i < levels; ++i) xml += "<Ebene" + attributes + ">";
    for (long i = 0; i < levels; ++i) xml += "</Ebene>";
    return xml + "</PatientList>";
}

// l0 is two characters, and each of the nine further levels repeats the one before it ten times.
// Expanding l9 would give 10^9 copies, or 2,000,000,000 characters, from a document of less than a
// kilobyte.
std::string BillionLaughs() {
    std::string xml = "<!DOCTYPE PatientList [<!ENTITY l0 \"ha\">";
    for (int level = 1; level <= 9; ++level) {
        xml += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) xml += "&l" + std::to_string(level - 1) + ";";
        xml += "\">";
    }
    return xml + "]><PatientList>" + kOne + "<Anderes>&l9;</Anderes></PatientList>";
}

// ASCII text in units of `width` bytes, with the byte-order mark (U+FEFF) first
// when `mark` is set (for 1-byte units UTF-8's).
struct Encoding {
    const char* name;
    size_t width;
    bool bigEndian;
    bool mark;
};

std::string Encode(const Encoding& e, const std::string& ascii) {
    const auto unit = [&e](uint32_t c) {
        std::string bytes(e.width, '\0');
        // Byte b of the value goes to place b, or to the mirrored place for big-endian. With width
        // 2, '<' (3C) becomes 3C 00 or 00 3C; with width 4 the mark becomes FF FE 00 00 or 00 00
        // FE FF.
        for (size_t b = 0; b < e.width; ++b) bytes[e.bigEndian ? e.width - 1 - b : b] = static_cast<char>(c >> (8 * b));
        return bytes;
    };
    // U+FEFF does not fit a single byte, so for width 1 the three bytes of the UTF-8 mark are
    // written directly.
    std::string bytes = !e.mark ? "" : e.width == 1 ? "\xef\xbb\xbf" : unit(0xfeff);
    // The cast through unsigned char keeps a negative char from being extended with set bits into
    // the upper bytes of a wide unit.
    for (const char c : ascii) bytes += unit(static_cast<unsigned char>(c));
    return bytes;
}

std::string Utf16(bool bigEndian, const std::string& ascii) { return Encode({"UTF-16", 2, bigEndian, true}, ascii); }

// The URL contains the test's own folder, which is known only at run time. The cases carry this
// mark instead, and the test replaces it before the library gets the document.
constexpr char kExternalFile[] = "@EXTERN@";  // the file URL of a file held without sharing

struct HostileCase {
    const char* what;
    std::string xml;
    bool found;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class HostileResultDocument : public Lookup, public ::testing::WithParamInterface<HostileCase> {};

// Refusal must show as false and not as an exception: an AppError leaving patientExists would fail
// the test for every row.
TEST_P(HostileResultDocument, AnswersNoPatientAndReadsNothingElse) {
    // A file the document points at, held without sharing: a parser that went for
    // it could not open it, and a failure on that road is no answer.
    const std::wstring external = program + L"Temp\\extern.xml";
    WriteBytes(external, kOne);
    std::string url = "file:///" + ToUtf8(external);
    // A file URL separates folders with forward slashes, so the Windows path is converted before
    // it goes into the document.
    for (char& c : url)
        if (c == '\\') c = '/';
    std::string xml = GetParam().xml;
    for (size_t at; (at = xml.find(kExternalFile)) != std::string::npos;)
        xml.replace(at, std::strlen(kExternalFile), url);
    useResultDocument(xml);
    {
        // The handle is needed only during the lookup. The inner block closes it, because the
        // checks below have to open the same file.
        ScopedFile held(::CreateFileW(external.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(exchange->patientExists(L"12345"), GetParam().found) << GetParam().what;
    }
    EXPECT_EQ(ReadBytes(exchange->resultPath()), xml);  // left as it was
    EXPECT_EQ(ReadBytes(external), kOne);
    // Exactly the result document and the planted file are in the folder, so the lookup left no
    // file of its own behind.
    EXPECT_EQ(ListNames(program + L"Temp"), L"KelvoAnfragenErgebnisPatient.XML|extern.xml");
}

// The first four rows must be found, which shows that the screening does not refuse harmless
// markup: names of declarations in comments or CDATA, '>' inside quotes, and nesting exactly at
// the limit. The others hold the same patient and must still be refused. The row with '/>' inside
// attribute values is there because a scanner that took it for the end of an empty element would
// never see the depth grow.
INSTANTIATE_TEST_SUITE_P(
    Documents, HostileResultDocument,
    ::testing::Values(
        HostileCase{"the control: one patient", std::string("<PatientList>") + kOne + "</PatientList>", true},
        HostileCase{"a declaration's name in a comment, a processing instruction and a CDATA section",
                    std::string("<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><?x <!DOCTYPE x>?><PatientList>") + kOne +
                        "<![CDATA[<!DOCTYPE x><a><a>]]></PatientList>",
                    true},
        HostileCase{
            "'>' and '/>' in quoted values of many siblings",
            std::string("<PatientList>") + kOne +
                [] {
                    std::string siblings;
                    // There are three siblings per round, none deeper than level 2. A scanner that
                    // missed the end of a tag because of the quoted '>' or '/>' would count them
                    // as nested and go past the limit after kMaxElementDepth rounds.
                    for (long i = 0; i < kMaxElementDepth; ++i)
                        siblings += "<Anderes Wert=\"1>2\"/><Anderes Wert='3>4' /><Gruppe Pfad=\"a/>\"></Gruppe>";
                    return siblings;
                }() +
                "</PatientList>",
            true},
        HostileCase{"nested as deep as allowed", NestedAround(kMaxElementDepth - 1), true},
        HostileCase{"nested one level deeper", NestedAround(kMaxElementDepth), false},
        HostileCase{"nested one level deeper, with '/>' in every tag's value",
                    NestedAround(kMaxElementDepth, " Pfad=\"/>\" Wert='/>'"), false},
        HostileCase{"nested 10,000 levels deep", NestedAround(10000), false},
        HostileCase{
            "an internal document type declaration",
            std::string("<!DOCTYPE PatientList [<!ELEMENT PatientList ANY>]><PatientList>") + kOne + "</PatientList>",
            false},
        HostileCase{"an external entity in a file",
                    std::string("<?xml version=\"1.0\"?>\r\n<!DOCTYPE PatientList [<!ENTITY x SYSTEM \"") +
                        kExternalFile + "\">]><PatientList>" + kOne + "<Anderes>&x;</Anderes></PatientList>",
                    false},
        HostileCase{"an external entity on a share",
                    std::string("<!DOCTYPE PatientList [<!ENTITY x SYSTEM \"\\\\server\\share\\x.xml\">]>"
                                "<PatientList>") +
                        kOne + "<Anderes>&x;</Anderes></PatientList>",
                    false},
        HostileCase{"an external document type definition",
                    std::string("<!DOCTYPE PatientList SYSTEM \"") + kExternalFile + "\"><PatientList>" + kOne +
                        "</PatientList>",
                    false},
        HostileCase{"nested entities (a billion laughs)", BillionLaughs(), false},
        HostileCase{"a declaration in UTF-8 with a byte-order mark",
                    std::string("\xef\xbb\xbf<!DOCTYPE PatientList [<!ELEMENT PatientList ANY>]><PatientList>") + kOne +
                        "</PatientList>",
                    false},
        HostileCase{"a declaration in UTF-16, little-endian",
                    Utf16(false, std::string("<!DOCTYPE PatientList [<!ELEMENT PatientList ANY>]><PatientList>") +
                                     kOne + "</PatientList>"),
                    false},
        HostileCase{"a declaration in UTF-16, big-endian",
                    Utf16(true, std::string("<!DOCTYPE PatientList [<!ELEMENT PatientList ANY>]><PatientList>") + kOne +
                                    "</PatientList>"),
                    false},
        HostileCase{"a declaration in UTF-16 declared as such",
                    Utf16(false, std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE PatientList "
                                             "[<!ELEMENT PatientList ANY>]><PatientList>") +
                                     kOne + "</PatientList>"),
                    false}),
    CaseIndexName());

// The screening finds the markup in every encoding the parser reads.
class ScreeningEncoding : public ::testing::TestWithParam<Encoding> {};

void PrintTo(const Encoding& e, std::ostream* os) { *os << e.name; }

// Calls the screening directly, without library or parser, so it also shows which rule applied,
// where the lookup answers false for each of them alike.
TEST_P(ScreeningEncoding, FindsDeclarationsAndDepth) {
    const std::string declaration = "<!DOCTYPE PatientList [<!ELEMENT PatientList ANY>]>";
    const struct {
        std::string xml;
        Screening expected;
    } documents[] = {
        {std::string("<?xml version=\"1.0\"?><PatientList>") + kOne + "</PatientList>", Screening::Clean},
        {"<!-- " + declaration + " -->" + NestedAround(kMaxElementDepth - 1), Screening::Clean},
        {declaration + "<PatientList/>", Screening::DocumentType},
        {"<?xml version=\"1.0\"?>\r\n" + declaration + "<PatientList/>", Screening::DocumentType},
        {NestedAround(kMaxElementDepth), Screening::TooDeep},
    };
    // The expected result is the same in every encoding, because only the bytes differ. A failure
    // prints the ASCII form, which stays readable for the 16-bit and 32-bit rows too.
    for (const auto& d : documents) EXPECT_EQ(ScreenResultDocument(Encode(GetParam(), d.xml)), d.expected) << d.xml;
}

// The wide rows without a mark can be recognised only by where the zero bytes lie around the first
// '<'. Two bytes are not enough for that: UTF-16LE and UCS-4LE both begin with 3C 00, and with a
// mark both begin with FF FE, so the next two bytes decide.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ScreeningEncoding,
    ::testing::Values(Encoding{"8-bit", 1, false, false}, Encoding{"UTF-8 with mark", 1, false, true},
                      Encoding{"UTF-16LE", 2, false, false}, Encoding{"UTF-16LE with mark", 2, false, true},
                      Encoding{"UTF-16BE", 2, true, false}, Encoding{"UTF-16BE with mark", 2, true, true},
                      Encoding{"UCS-4LE", 4, false, false}, Encoding{"UCS-4LE with mark", 4, false, true},
                      Encoding{"UCS-4BE", 4, true, false}, Encoding{"UCS-4BE with mark", 4, true, true}),
    CaseIndexName());

TEST_F(Lookup, ResultDocumentLargerThanTheCapIsNoPatient) {
    std::string xml = std::string("<PatientList>") + kOne;
    // Spaces fill the document so that, with the closing tag, it has exactly
    // kMaxResultDocumentBytes bytes. The second document has one space more; its content is
    // otherwise the same, so the size alone turns the answer to false.
    xml.resize(kMaxResultDocumentBytes - std::strlen("</PatientList>"), ' ');
    useResultDocument(xml + "</PatientList>");
    EXPECT_TRUE(exchange->patientExists(L"12345"));  // at the cap
    useResultDocument(xml + " </PatientList>");
    EXPECT_FALSE(exchange->patientExists(L"12345"));
}

// Support finds why a lookup said "no patient" to an archive's answer.
TEST_F(Lookup, RefusedDocumentLeavesATrace) {
    useResultDocument(std::string("<!DOCTYPE PatientList><PatientList>") + kOne + "</PatientList>");
    // The capture has to exist before the lookup, or the line would be written with nobody
    // collecting it.
    DebugOutputCapture trace;
    EXPECT_FALSE(exchange->patientExists(L"12345"));
    // The text may arrive after the lookup has returned. The loop waits for the end of the line
    // for up to 500 times 10 ms, about 5 seconds, and stops as soon as it is there.
    for (int i = 0; i < 500 && trace.text().find('\n') == std::string::npos; ++i) ::Sleep(10);
    EXPECT_NE(trace.text().find("KELVOimport: Patientensuche 12345: XML-Dokument " + ToAnsi(exchange->resultPath()) +
                                " wird nicht gelesen: es enth\xe4lt eine Dokumenttypdefinition."),
              std::string::npos)
        << trace.text();
}

// Reading would throw, since neither a missing document nor one that is not XML can be loaded. The
// plain false shows that the library's error code settled the answer before any read.
TEST_F(Lookup, ResultDocumentIsNotReadWithoutTheArchivesAnswer) {
    setSimulation({"ErgebnisUnveraendert=1", "GetPatientFehler=3"});
    WriteBytes(program + L"Temp\\KelvoAnfragenErgebnisPatient.XML", "kein XML");
    EXPECT_FALSE(exchange->patientExists(L"12345"));
}

// --- handoff -------------------------------------------------------------------

class Handoff : public ImportFixture {
protected:
    std::string handoffBytes() const { return ReadBytes(program + L"KelvoAnfragenUebergabeExtDok.xml"); }
    // The handoff document could not be written: one message naming it with the
    // system's reason, and the archive was not asked.
    void expectRefused(const std::wstring& path) {
        // The code -1 together with called() being false separates a handoff that never reached
        // the archive from an error the archive returned.
        const HandoffResult result = exchange->handOver(path, L"12345", kShortDescription, L"12345-A.pdf");
        EXPECT_EQ(result.code, -1);
        EXPECT_FALSE(result.called());
        const std::wstring prefix = L"Cannot create file \"" + program + L"KelvoAnfragenUebergabeExtDok.xml\". ";
        // Only the fixed beginning is compared, because the reason after it comes from the system
        // and depends on its language. The next check makes sure that some reason follows.
        EXPECT_EQ(result.failure.substr(0, prefix.size()), prefix);
        EXPECT_GT(result.failure.size(), prefix.size());
        EXPECT_TRUE(archiveIndex().empty());
        EXPECT_TRUE(feedback.calls.empty());  // the road tells the operator, not the exchange
    }
};

TEST_F(Handoff, DocumentBytesAreAnsiTemplateWithUtf8EscapedValues) {
    const std::wstring name = L"12345-Bef&und \u00fc.pdf";
    const std::wstring path = drop(name, "Inhalt");
    EXPECT_EQ(exchange->handOver(path, L"12345", kShortDescription, name).code, 0);

    // The path is compared from "\Scans\" on. The part before it is the test's own folder, which
    // differs from run to run and lies between the compared head and tail.
    const std::string pathUtf8 = "\\Scans\\12345-Bef&amp;und \xc3\xbc.pdf";
    const std::string bytes = handoffBytes();
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok PatientNummer=\"12345\" "
        "KurzBezeichnung=\"Importiert &#252;ber KELVO Import App\" Anmerkung=\"12345-Bef&amp;und \xc3\xbc.pdf\" "
        "Dateiname=\"";
    // Checked first so that a short or missing document stops the test here, before the
    // subtraction for the tail could go below zero.
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    const std::string tail = pathUtf8 + "\"/>\r\n";
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // The first line feed is also the last byte, so the document is a single line ended by CR LF.
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);  // one line
    EXPECT_NE(bytes.substr(0, 3), "\xef\xbb\xbf");  // no byte-order mark
    // The archive reads it as well-formed XML and gets the document.
    EXPECT_EQ(archiveIndex().size(), 1u);
    EXPECT_FALSE(Exists(logPath()));
}

// The byte split of the handoff document: the patient number in the ANSI code
// page (1252), the short description, remark and path in UTF-8, with letters
// outside ASCII in every value so that each value's encoding shows.
struct SplitCase {
    const wchar_t* patientId;
    const wchar_t* shortDescription;
    const wchar_t* note;
    const wchar_t* path;
    const char* bytes;  // the attributes as written
};

class HandoffBytes : public Handoff, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(HandoffBytes, PatientNumberInAnsiTheRestInUtf8) {
    const SplitCase& c = GetParam();
    // The returned code is ignored, because these paths need not exist: the handoff document is
    // written before the archive is asked, and only its bytes are compared.
    exchange->handOver(c.path, c.patientId, c.shortDescription, c.note);
    const std::string expected = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok ") + c.bytes +
                                 "/>\r\n";
    EXPECT_EQ(handoffBytes(), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, HandoffBytes,
                         ::testing::Values(SplitCase{L"\u00c4123", L"f\u00fcr", L"\u00c4123-\u00fc.pdf",
                                                     L"C:\\Sc\u00e4ns\\\u00c4123-\u00fc.pdf",
                                                     "PatientNummer=\"\xc4"
                                                     "123\" KurzBezeichnung=\"f\xc3\xbcr\" Anmerkung=\"\xc3\x84"
                                                     "123-\xc3\xbc.pdf\" "
                                                     "Dateiname=\"C:\\Sc\xc3\xa4ns\\\xc3\x84"
                                                     "123-\xc3\xbc.pdf\""},
                                           SplitCase{L"12\u00df5", L"\u20ac", L"12\u00df5-\u00e9.pdf",
                                                     L"C:\\S\\12\u00df5-\u00e9.pdf",
                                                     "PatientNummer=\"12\xdf"
                                                     "5\" KurzBezeichnung=\"\xe2\x82\xac\" Anmerkung=\"12\xc3\x9f"
                                                     "5-\xc3\xa9.pdf\" "
                                                     "Dateiname=\"C:\\S\\12\xc3\x9f"
                                                     "5-\xc3\xa9.pdf\""}),
                         CaseIndexName());

TEST_F(Handoff, ValuesAreEscapedOnce) {
    EXPECT_EQ(XmlEscape(L"a&b<c>d\"e'f"), L"a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // The patient number is passed as finished bytes and goes in unchanged, so "1&amp;2" does not
    // become "1&amp;amp;2". The remark and the path are escaped on the way in.
    EXPECT_EQ(HandoffLine("1&amp;2", L"x", L"'", L"<"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><PatientExtDok PatientNummer=\"1&amp;2\" "
              "KurzBezeichnung=\"x\" Anmerkung=\"&apos;\" Dateiname=\"&lt;\"/>");
    EXPECT_EQ(EncodeAsUTF8(L"\u00fc\u20ac"), "\xc3\xbc\xe2\x82\xac");
}

TEST_F(Handoff, SecondHandoffReplacesTheFirst) {
    // The first name is deliberately long, so the second document is shorter and leftover bytes
    // would show behind it. The number 12345 occurs in several values of the first document and in
    // none of the second.
    const std::wstring a = drop(L"12345-Ein sehr langer Name des ersten Dokuments.pdf");
    const std::wstring b = drop(L"777-B.pdf");
    exchange->handOver(a, L"12345", kShortDescription, L"12345-Ein sehr langer Name des ersten Dokuments.pdf");
    exchange->handOver(b, L"777", kShortDescription, L"777-B.pdf");
    const std::string bytes = handoffBytes();
    EXPECT_NE(bytes.find("PatientNummer=\"777\""), std::string::npos);
    EXPECT_EQ(bytes.find("12345"), std::string::npos);
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
}

TEST_F(Handoff, ArchiveErrorIsReturnedAndLeftToTheRoadToTell) {
    setSimulation({"WriteExtDokFehler=42"});
    const std::wstring path = drop(L"12345-A.pdf");
    const HandoffResult result = exchange->handOver(path, L"12345", kShortDescription, L"12345-A.pdf");
    // The archive's code comes back unchanged. called() is true because the archive was asked, and
    // accepted() is false because it did not take the document; telling the operator and writing
    // the log are left to the caller.
    EXPECT_EQ(result.code, 42);
    EXPECT_TRUE(result.called());
    EXPECT_FALSE(result.accepted());
    EXPECT_TRUE(feedback.calls.empty());
    EXPECT_FALSE(Exists(logPath()));
}

TEST_F(Handoff, UncreatableHandoffDocumentShowsTheFailureAndSkipsTheArchive) {
    // A file cannot be created under the name of an existing folder, so the write fails before the
    // archive could be asked.
    MakeDir(program + L"KelvoAnfragenUebergabeExtDok.xml");  // a folder in its place
    const std::wstring path = drop(L"12345-A.pdf");
    expectRefused(path);
    EXPECT_TRUE(feedback.activity().empty());
}

// An earlier handoff document carrying the hidden or the system attribute is not
// replaced, as a file created anew with CREATE_ALWAYS would not be on Windows.
class HiddenHandoff : public Handoff, public ::testing::WithParamInterface<DWORD> {};

TEST_P(HiddenHandoff, IsRefusedAndTheArchiveNotAsked) {
    const std::wstring handoff = program + L"KelvoAnfragenUebergabeExtDok.xml";
    WriteBytes(handoff, "<?xml version=\"1.0\"?><PatientExtDok/>\r\n");
    ASSERT_TRUE(::SetFileAttributesW(handoff.c_str(), GetParam()));
    const std::wstring path = drop(L"12345-A.pdf");
    expectRefused(path);
    // The earlier document is still complete, so the refused attempt did not empty it before
    // failing.
    EXPECT_EQ(handoffBytes(), "<?xml version=\"1.0\"?><PatientExtDok/>\r\n");
    ::SetFileAttributesW(handoff.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Attributes, HiddenHandoff,
                         ::testing::Values(DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}),
                         CaseIndexName());

TEST_F(Handoff, ShorterHandoffLeavesNothingOfTheLongerOneBefore) {
    const std::wstring handoff = program + L"KelvoAnfragenUebergabeExtDok.xml";
    // 4096 bytes are more than the new document needs, and '|' does not occur in it. One such
    // character left at the end would show that the file was overwritten without being cut to its
    // new length.
    WriteBytes(handoff, std::string(4096, '|'));
    const std::wstring path = drop(L"777-B.pdf");
    EXPECT_EQ(exchange->handOver(path, L"777", kShortDescription, L"777-B.pdf").code, 0);
    const std::string bytes = handoffBytes();
    EXPECT_EQ(bytes.find('|'), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
}

// --- the result-document binding -----------------------------------------------

TEST(PatientListBinding, WrittenPatientsReadBack) {
    // Declared first so that it is destroyed last: locals go in reverse order, and the list and
    // the loaded result must be released while COM is still initialised.
    ScopedCoInit com;
    TempDir dir;
    PatientListWriter list;
    PatientListWriter::Patient second = list.add();
    second.set(L"PatientNummer", L"2");
    second.set(L"PatientNachname", L"Zweite");
    // Inserting at 0 puts this patient before the one added earlier, so the file holds number 1
    // and then number 2, and the reads below also check the order.
    PatientListWriter::Patient first = list.insert(0);
    first.set(L"PatientNummer", L"1");
    first.set(L"PatientVorname", L"J\u00fcrgen");
    first.set(L"PatientAnrede", L"Herr");
    first.set(L"PatientTitel", L"Dr.");
    first.set(L"PatientVorsatzName", L"von");
    first.set(L"PatientZusatzName", L"jun.");
    first.set(L"PatientGeburtsdatum", L"01.01.1950");
    first.set(L"PatientStammBehandler", L"Dr. B");
    EXPECT_NE(list.xml().find(L"<?xml version=\"1.0\"?>"), std::wstring::npos);
    list.save(dir / L"liste.xml");

    LookupResult loaded = LoadPatientList(dir / L"liste.xml");
    ASSERT_EQ(loaded.count(), 2);
    const ResultPatient p = loaded.patient(0);
    EXPECT_EQ(p.patientNumber(), 1);
    EXPECT_EQ(p.firstName(), L"J\u00fcrgen");
    EXPECT_EQ(p.salutation(), L"Herr");
    EXPECT_EQ(p.title(), L"Dr.");
    EXPECT_EQ(p.namePrefix(), L"von");
    EXPECT_EQ(p.nameSuffix(), L"jun.");
    EXPECT_EQ(p.birthDate(), L"01.01.1950");
    EXPECT_EQ(p.regularPhysician(), L"Dr. B");
    // This patient was given no last name. A missing text attribute reads as empty and does not
    // throw, unlike a missing patient number.
    EXPECT_EQ(p.lastName(), L"");
    EXPECT_EQ(loaded.patient(1).lastName(), L"Zweite");
    // Valid indexes run from 0 to count() - 1, so with two patients 2 is the first one outside and
    // must throw.
    EXPECT_THROW(loaded.patient(2), AppError);
}

TEST(PatientListBinding, NonNumericPatientNumberIsAFailure) {
    ScopedCoInit com;
    TempDir dir;
    PatientListWriter list;
    // The patient gets no number at all. Loading still succeeds, and the failure comes only when
    // patientNumber() has to turn the absent value into an integer.
    list.add().set(L"PatientNachname", L"ohne Nummer");
    list.save(dir / L"liste.xml");
    const LookupResult loaded = LoadPatientList(dir / L"liste.xml");
    EXPECT_THROW(loaded.patient(0).patientNumber(), AppError);
}

}  // namespace
}  // namespace kelvo::test
