// The counted 8-bit string handed to the archive library's GetPatient: all 12
// header bytes in front of the characters, and the NUL after them.
#include <gtest/gtest.h>

#include <string>

#include "platform/ArchiveLibrary.h"
#include "tests/TestSupport.h"

namespace kelvo {
namespace {

struct CountedCase {
    std::string bytes;
    uint16_t codePage;
    std::string header;  // the 12 bytes in front of the characters
};

class CountedString : public ::testing::TestWithParam<CountedCase> {};

TEST_P(CountedString, HeaderCharactersAndNul) {
    const CountedCase& c = GetParam();
    const CountedAnsiString counted(c.bytes, c.codePage);
    ASSERT_NE(counted.data(), nullptr);
    const char* first = counted.data();
    EXPECT_EQ(std::string(first - CountedAnsiString::kHeaderSize, CountedAnsiString::kHeaderSize), c.header);
    EXPECT_EQ(std::string(first, c.bytes.size()), c.bytes);
    EXPECT_EQ(first[c.bytes.size()], '\0');
}

// Header: code page (16 bits), character size 1 (16 bits), reference count -1
// (32 bits, a constant the callee never frees), length (32 bits); little-endian.
INSTANTIATE_TEST_SUITE_P(
    Strings, CountedString,
    ::testing::Values(CountedCase{"12345", 1252, std::string("\xe4\x04\x01\x00\xff\xff\xff\xff\x05\x00\x00\x00", 12)},
                      CountedCase{"\xc4"
                                  "123",
                                  1252, std::string("\xe4\x04\x01\x00\xff\xff\xff\xff\x04\x00\x00\x00", 12)},
                      CountedCase{"7", 65001, std::string("\xe9\xfd\x01\x00\xff\xff\xff\xff\x01\x00\x00\x00", 12)},
                      CountedCase{std::string(300, '9'), 1252,
                                  std::string("\xe4\x04\x01\x00\xff\xff\xff\xff\x2c\x01\x00\x00", 12)},
                      CountedCase{std::string(70000, '1'), 1252,
                                  std::string("\xe4\x04\x01\x00\xff\xff\xff\xff\x70\x11\x01\x00", 12)}),
    test::CaseIndexName());

TEST(CountedStringEmpty, IsANullPointer) { EXPECT_EQ(CountedAnsiString("", 1252).data(), nullptr); }

}  // namespace
}  // namespace kelvo
