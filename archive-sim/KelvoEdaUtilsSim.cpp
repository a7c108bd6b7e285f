// Stand-in for the maker's archive library KelvoEdaUtils.dll: a simulated
// practice archive in a folder, for the tests and the demo. Exports (C calling
// convention, undecorated, see platform/KelvoEdaUtils.def):
//   GetPatient          patient query, answered with a result document
//   WriteExtDokPatient  document handoff into the simulated archive
// Nothing is kept between calls; every call reads its folder and switches anew.
#include <cstdint>

#include "archive-sim/DocumentStore.h"
#include "archive-sim/PatientQuery.h"
#include "archive-sim/SimCore.h"

extern "C" {

int32_t __cdecl GetPatient(const char* patid, wchar_t* filenamex) {
    try {
        // The buffer holds 8-bit text although declared as 16-bit characters.
        return kelvo::sim::QueryPatient(patid, reinterpret_cast<char*>(filenamex));
    } catch (const kelvo::sim::SimFailure& failure) {
        return failure.code;
    } catch (...) {
        return kelvo::sim::kInternalFailure;
    }
}

int32_t __cdecl WriteExtDokPatient(const char* name) {
    try {
        return kelvo::sim::StoreDocument(name);
    } catch (const kelvo::sim::SimFailure& failure) {
        return failure.code;
    } catch (...) {
        return kelvo::sim::kInternalFailure;
    }
}

}  // extern "C"
