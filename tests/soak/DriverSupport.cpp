#include "tests/soak/DriverSupport.h"

#include <cstring>

#include "platform/ScopedWin.h"

namespace kelvo::soak {

size_t FilesIn(const std::wstring& folder) {
    size_t n = 0;
    WIN32_FIND_DATAW fd;
    ScopedFind find(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return 0;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
    } while (::FindNextFileW(find.get(), &fd));
    return n;
}

std::string DocumentContent(Random& random, const std::string& header) {
    std::string content = header + "\n";
    content.resize(random.between(1000, 6000));
    for (size_t k = 64; k + 8 <= content.size(); k += 8) {
        const uint64_t x = random.next();
        std::memcpy(&content[k], &x, 8);
    }
    return content;
}

}  // namespace kelvo::soak
