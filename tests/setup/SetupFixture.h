// The fixture of the setup tests: the setup program under test (skipped when
// there is none), COM for reading shortcuts, and no installation of an
// earlier test left behind in the user's entry and shortcuts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ScopedWin.h"
#include "platform/Text.h"
#include "tests/TestSupport.h"
#include "tests/setup/SetupDriver.h"

namespace kelvo::setup_test {

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setup_ = SetupExe();
        if (!test::Exists(setup_))
            GTEST_SKIP() << "no setup program at " << ToUtf8(setup_)
                         << " (build the target kelvo_setup, or configure with -DKELVO_SETUP_EXE=<path>)";
        if (const DWORD error = StartError(setup_))
            FAIL() << "Wine cannot start " << ToUtf8(setup_) << " here (error " << error
                   << "): the 32-bit setup needs a Wine and kernel that run 32-bit code (tests/setup.cmake)";
        ForgetInstallations();
    }
    void TearDown() override { ForgetInstallations(); }

    static void ForgetInstallations() {
        DeleteEntry();
        ::DeleteFileW(StartMenuShortcut().c_str());
        ::DeleteFileW(StartupShortcut().c_str());
    }

    ScopedCoInit com_;
    std::wstring setup_;
};

}  // namespace kelvo::setup_test
