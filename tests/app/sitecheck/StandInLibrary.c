/* Stand-ins for a KelvoEdaUtils.dll that the site check must judge: the two
   functions (doing nothing), none of them, or the two with a module of their
   own that is missing. Built for both machines by sitecheck.cmake. */
#include <windows.h>

#ifdef KELVO_NEEDS_HELPER
__declspec(dllimport) int __cdecl KelvoHilfe(void);
#endif

#ifdef KELVO_NO_EXPORTS
__declspec(dllexport) int __cdecl Ping(void) { return 0; }
#else
__declspec(dllexport) int __cdecl GetPatient(const char* patid, wchar_t* answer) {
    (void)patid;
    (void)answer;
#ifdef KELVO_NEEDS_HELPER
    return KelvoHilfe();
#else
    return 1;
#endif
}
__declspec(dllexport) int __cdecl WriteExtDokPatient(const char* name) {
    (void)name;
    return 1;
}
#endif
