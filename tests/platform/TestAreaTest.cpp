// The test kit's clean-up: a test area goes with everything in it, and a link
// in it goes as a link. Tests plant links to folders outside their area (to
// /proc/1 for a folder nobody may write into, whose "root" leads to the whole
// file system): followed, the clean-up would delete what they point to.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "platform/Text.h"
#include "tests/TestSupport.h"

namespace kelvo::test {
namespace {

struct LinkCase {
    const char* name;
    // Makes link, pointing at target (a folder outside the area).
    std::function<bool(const std::wstring& target, const std::wstring& link)> make;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkInTestArea : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkInTestArea, GoesWithoutWhatItPointsTo) {
    const LinkCase& c = GetParam();
    TempDir outside;
    MakeDir(outside / L"Ordner");
    WriteBytes(outside / L"Ordner\\bleibt.txt", "bleibt");
    const std::wstring target = outside / L"Ordner";

    TempDir holder;
    const std::wstring area = holder / L"Testbereich";
    MakeDir(area);
    MakeDir(area + L"\\Unterordner");
    WriteBytes(area + L"\\Unterordner\\weg.txt", "weg");
    const std::wstring link = area + L"\\Unterordner\\Verweis";
    ASSERT_TRUE(c.make(target, link)) << c.name;

    RemoveTree(area);

    EXPECT_FALSE(Exists(area));
    EXPECT_EQ(ReadBytes(outside / L"Ordner\\bleibt.txt"), "bleibt");
}

bool MakeWindowsFolderLink(const std::wstring& target, const std::wstring& link) {
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) != FALSE;
}

INSTANTIATE_TEST_SUITE_P(Links, LinkInTestArea,
                         ::testing::Values(LinkCase{"unix_link_to_a_folder", MakeSymbolicLink},
                                           LinkCase{"windows_link_to_a_folder", MakeWindowsFolderLink}),
                         [](const ::testing::TestParamInfo<LinkCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kelvo::test
