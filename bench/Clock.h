// The benchmarks' clock: the performance counter in milliseconds.
#pragma once

#include <windows.h>

namespace kelvo::bench {

inline double NowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / frequency;
}

}  // namespace kelvo::bench
