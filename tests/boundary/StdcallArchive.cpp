// A library with the archive's two function names whose functions clean their
// own arguments off the stack (stdcall), the wrong convention for the archive:
// the calling-convention test must notice when it is called as declared.
#include <cstdint>

extern "C" {
__declspec(dllexport) int32_t __stdcall GetPatient(const char*, wchar_t*) { return 1; }
__declspec(dllexport) int32_t __stdcall WriteExtDokPatient(const char*) { return 1; }
}
