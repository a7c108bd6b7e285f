// Placeholder until the simulated archive lands.
#include <cstdint>
extern "C" __declspec(dllexport) int32_t __cdecl GetPatient(const char*, wchar_t*) { return 1; }
extern "C" __declspec(dllexport) int32_t __cdecl WriteExtDokPatient(const char*) { return 1; }
