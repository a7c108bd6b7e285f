// The library hang watch against the real cycle: the stand-in archive held
// inside WriteExtDokPatient (its Anhalten switch) on one thread while the
// watch looks from another, with a clock the test sets.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/LibraryCallWatch.h"
#include "tests/import/ImportFixture.h"

namespace kelvo::test {
namespace {

constexpr ULONGLONG kMinuteMs = 60000;

class HangingArchive : public ImportFixture {
protected:
    // Waits (up to 10 s) until the stand-in says it is inside the call.
    bool waitUntilInside() const {
        for (int i = 0; i < 2000; ++i) {
            if (Exists(heldMark)) return true;
            ::Sleep(5);
        }
        return false;
    }

    std::wstring heldMark;
    std::atomic<ULONGLONG> nowMs{0};
    std::atomic<int> reports{0};
};

TEST_F(HangingArchive, TheWatchNamesTheCallAndTheDocumentWithoutWaitingForIt) {
    heldMark = program + L"Angehalten.txt";
    LibraryHangWatch hangWatch([this] { ++reports; }, [this] { return nowMs.load(); });
    hangWatch.setLimitMinutes(5);
    setSimulation({"Anhalten=1"});
    drop(L"12345-Befund.pdf");
    service->startOrStop();
    ASSERT_TRUE(service->running());

    std::atomic<bool> passDone{false};
    std::thread importer([&] {
        // The window's thread has COM, as the pass's lookup needs.
        const ScopedCoInit threadCom;
        tick();
        passDone = true;
    });
    const bool inside = waitUntilInside();
    if (inside) {
        nowMs += 5 * kMinuteMs - 1;
        EXPECT_FALSE(hangWatch.check());
        nowMs += 1;
        EXPECT_TRUE(hangWatch.check());
        nowMs += 60 * kMinuteMs;
        EXPECT_FALSE(hangWatch.check());
        // check() came back while the call is still held.
        EXPECT_FALSE(passDone);
        EXPECT_TRUE(Exists(heldMark));
        EXPECT_TRUE(hangWatch.hanging());
        EXPECT_EQ(reports, 1);
        const std::vector<std::wstring> lines = logMessages();
        EXPECT_EQ(CountContaining(lines, L"antwortet seit"), 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  L"Die Archivbibliothek KelvoEdaUtils.dll antwortet seit 5 Minuten nicht: "
                  L"WriteExtDokPatient für die Datei " +
                      watchFile(L"12345-Befund.pdf") + L". Bitte prüfen Sie die Verbindung zum Archiv.");
    }
    // Let the call go (also when it never came: the thread must end).
    ::DeleteFileW(heldMark.c_str());
    importer.join();
    ASSERT_TRUE(inside) << "the stand-in never entered WriteExtDokPatient; program folder: " << ListNames(program)
                        << "; operator: " << ::testing::PrintToString(feedback.calls);

    EXPECT_FALSE(hangWatch.hanging());
    EXPECT_FALSE(hangWatch.check());
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(Exists(successFile(L"12345-Befund.pdf")));
    EXPECT_EQ(archiveIndex().size(), 1u);
}

}  // namespace
}  // namespace kelvo::test
