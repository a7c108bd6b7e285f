#include <gtest/gtest.h>

#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo {
namespace {

TEST(Text, AnsiIsCodePage1252) {
    EXPECT_EQ(ToAnsi(L"\u00dcberwachungspfad"), "\xdc" "berwachungspfad");
    EXPECT_EQ(FromAnsi("\xfc"), L"\u00fc");
}

TEST(Text, Utf8RoundTrip) {
    EXPECT_EQ(ToUtf8(L"\u00fc"), "\xc3\xbc");
    EXPECT_EQ(FromUtf8("\xc3\xbc"), L"\u00fc");
}

TEST(Text, XmlEscapeForAttributes) {
    EXPECT_EQ(XmlEscape(L"a&b<c>d\"e'f"), L"a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(XmlEscape(L"\u00fc\t\r\n\x01"), L"\u00fc&#9;&#13;&#10;");
}

struct ExactCase {
    const wchar_t* text;
    bool mappable;
};

class AnsiExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(AnsiExact, NoBestFit) {
    const auto bytes = ToAnsiExact(GetParam().text);
    EXPECT_EQ(bytes.has_value(), GetParam().mappable);
    if (bytes) {
        EXPECT_EQ(FromAnsi(*bytes), GetParam().text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnsiExact,
                         ::testing::Values(ExactCase{L"12345", true}, ExactCase{L"M\u00fcller", true},
                                           ExactCase{L"\uff11\uff12\uff13", false},  // full-width digits
                                           ExactCase{L"12\u0663", false},            // Arabic-Indic three
                                           ExactCase{L"\u0141\u00f3d\u017a", false}, // not in 1252
                                           ExactCase{L"", true}),
                         test::CaseIndexName());

}  // namespace
}  // namespace kelvo
