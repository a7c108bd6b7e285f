/*
 * Checks the conversions between wide text and its code page 1252, UTF-8 and XML forms. The plain
 * conversions are compared with fixed bytes; the exact ones are run over tables of texts that do
 * or do not survive. Where a text counts as exact, it is also converted there and back, so a wrong
 * "yes" fails as well.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo {
namespace {

TEST(Text, AnsiIsCodePage1252) {
    // The expected bytes are two literals because a hex escape takes every hex digit that follows:
    // "\xdcbe" would be read as one number.
    EXPECT_EQ(ToAnsi(L"\u00dcberwachungspfad"),
              "\xdc"
              "berwachungspfad");
    EXPECT_EQ(FromAnsi("\xfc"), L"\u00fc");
}

TEST(Text, Utf8RoundTrip) {
    EXPECT_EQ(ToUtf8(L"\u00fc"), "\xc3\xbc");
    EXPECT_EQ(FromUtf8("\xc3\xbc"), L"\u00fc");
}

TEST(Text, XmlEscapeForAttributes) {
    EXPECT_EQ(XmlEscape(L"a&b<c>d\"e'f"), L"a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // Tab, CR and LF become numeric references, since a parser turns them into blanks when they
    // stand raw in an attribute. U+0001 is dropped: XML 1.0 cannot hold it even as a reference.
    EXPECT_EQ(XmlEscape(L"\u00fc\t\r\n\x01"), L"\u00fc&#9;&#13;&#10;");
}

struct ExactCase {
    const wchar_t* text;
    bool mappable;
};

class AnsiExact : public ::testing::TestWithParam<ExactCase> {};

// A best-fit conversion could turn the full-width digits into "123", another text than the one
// given. The exact conversion has to return no value there, while an empty text gives an empty
// value and not a missing one.
TEST_P(AnsiExact, NoBestFit) {
    const auto bytes = ToAnsiExact(GetParam().text);
    EXPECT_EQ(bytes.has_value(), GetParam().mappable);
    if (bytes) {
        EXPECT_EQ(FromAnsi(*bytes), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiExact,
                         ::testing::Values(ExactCase{L"12345", true}, ExactCase{L"M\u00fcller", true},
                                           ExactCase{L"\uff11\uff12\uff13", false},   // full-width digits
                                           ExactCase{L"12\u0663", false},             // Arabic-Indic three
                                           ExactCase{L"\u0141\u00f3d\u017a", false},  // not in 1252
                                           ExactCase{L"", true}),
                         test::CaseIndexName());

// Whether a name can be handed to the archive in the handoff document exactly:
// UTF-8 holds it (every surrogate paired) and XML 1.0 allows every character.
struct XmlTextCase {
    std::wstring text;
    bool exact;
};

class ExactXmlText : public ::testing::TestWithParam<XmlTextCase> {};

TEST_P(ExactXmlText, OnlyWhatUtf8AndXmlHoldAsItIs) {
    EXPECT_EQ(IsExactXmlText(GetParam().text), GetParam().exact);
    if (GetParam().exact) {
        EXPECT_EQ(FromUtf8Exact(ToUtf8(GetParam().text)), GetParam().text);
    }
}

// U+FFFD is valid text in its own right, although decoders also put it in place of broken input,
// so finding it in a name must not count as a loss. U+FFFE and U+FFFF can be written in UTF-8 but
// are ruled out by XML 1.0.
INSTANTIATE_TEST_SUITE_P(
    Names, ExactXmlText,
    ::testing::Values(XmlTextCase{L"C:\\Scans\\12345-Befund & Brief.pdf", true},
                      XmlTextCase{L"12345-\u00fc\u20ac\uFFFD.pdf", true},
                      XmlTextCase{L"12345-\U0001F4C4.pdf", true},                           // a pair
                      XmlTextCase{std::wstring(L"12345-a") + L'\xD800' + L".pdf", false},   // a lone high surrogate
                      XmlTextCase{std::wstring(L"12345-a") + L'\xDC00' + L".pdf", false},   // a lone low surrogate
                      XmlTextCase{std::wstring(L"12345-") + L'\xDC00' + L'\xD800', false},  // the pair reversed
                      XmlTextCase{std::wstring(1, L'\xD83D'), false},                       // cut off at the end
                      XmlTextCase{L"12345-\uFFFE.pdf", false}, XmlTextCase{L"12345-\uFFFF.pdf", false},
                      XmlTextCase{L"12345-\x01.pdf", false}, XmlTextCase{L"12345-\t.pdf", true},
                      XmlTextCase{L"", true}),
    test::CaseIndexName());

}  // namespace
}  // namespace kelvo
