// A filter that opens every document and then never emits a break: the
// driver must end such a document itself. Built with STALL_BY_SLEEPING, its
// section call does not come back for ten minutes: a caller must leave it.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>

#include "filter/entry_points.h"
#include "planfilter/generation_traits.h"

// The entry-point header only needs the type's name, so this filter defines its own small
// instance. It holds just the user words, which VwSetUser stores.
struct VwInstance {
  SoUserWord user[2];
};

VW_ENTRY int32_t VwGetInfo(void* answer, uint16_t request) {
  const uint16_t ids[] = {kFileIdProject2000};
  switch (request) {
    case kInfoSaveAreaSize: {
      // This size has to match the 16 bytes that VwGetData clears: the host sizes its save buffer
      // by this answer.
      const uint16_t size = 16;
      std::memcpy(answer, &size, sizeof size);
      return 1;
    }
    case kInfoFileIdCount: {
      // Must equal the number of entries in ids, because the next request copies the whole array
      // into the host's buffer.
      const uint16_t count = 1;
      std::memcpy(answer, &count, sizeof count);
      return 1;
    }
    case kInfoFileIds: std::memcpy(answer, ids, sizeof ids); return 1;
    // An unknown request returns 0 and leaves the answer buffer as it was.
    default: return 0;
  }
}

// Zero reports success whatever the stream holds, and the file information is left unfilled.
VW_ENTRY uint16_t VwStreamOpen(HostStream*, uint16_t, uint64_t, VwFileInformation*, VwInstance*) { return 0; }
VW_ENTRY int32_t VwStreamSection(HostStream*, VwInstance*) {
#ifdef STALL_BY_SLEEPING
  std::this_thread::sleep_for(std::chrono::minutes(10));
#endif
  return 0;
}
// Reports success without calling any host routine, so a driver that waits for a break gets
// neither output nor an error.
VW_ENTRY int32_t VwStreamRead(HostStream*, VwInstance*) { return 0; }
VW_ENTRY void VwStreamClose(HostStream*, VwInstance*) {}
VW_ENTRY void VwGetData(void* save, VwInstance*) { std::memset(save, 0, 16); }
VW_ENTRY void VwSetData(const void*, VwInstance*) {}
VW_ENTRY void VwLocalUp(uint64_t value, uint64_t* cell, VwInstance*) { *cell = value; }
VW_ENTRY void VwLocalDown(uint64_t value, uint64_t* cell) { *cell = value; }
// The nothrow form returns null when memory runs out, so no exception crosses the C interface.
// VwFreeProc must keep using delete to match it.
VW_ENTRY VwInstance* VwAllocProc(void) { return new (std::nothrow) VwInstance{}; }
VW_ENTRY void VwFreeProc(VwInstance* instance) { delete instance; }
VW_ENTRY void VwSetUser(SoUserWord a, SoUserWord b, VwInstance* instance) {
  instance->user[0] = a;
  instance->user[1] = b;
}
// The routine is dropped, so this filter has nothing through which it could call the host back.
VW_ENTRY void VwSetSoRtn(uint16_t, SoRoutine, VwInstance*) {}
VW_ENTRY void SODummy(void) {}

VW_ENTRY void VwGetRtns(VwEntryPoint* table, uint16_t) {
  // Slots not named here keep what the caller put in them, and the version argument makes no
  // difference.
  table[kRtnStreamOpen] = reinterpret_cast<VwEntryPoint>(&VwStreamOpen);
  table[kRtnStreamSection] = reinterpret_cast<VwEntryPoint>(&VwStreamSection);
  table[kRtnStreamRead] = reinterpret_cast<VwEntryPoint>(&VwStreamRead);
  table[kRtnGetInfo] = reinterpret_cast<VwEntryPoint>(&VwGetInfo);
  table[kRtnGetData] = reinterpret_cast<VwEntryPoint>(&VwGetData);
  table[kRtnSetData] = reinterpret_cast<VwEntryPoint>(&VwSetData);
  table[kRtnLocalUp] = reinterpret_cast<VwEntryPoint>(&VwLocalUp);
  table[kRtnLocalDown] = reinterpret_cast<VwEntryPoint>(&VwLocalDown);
  table[kRtnAllocProc] = reinterpret_cast<VwEntryPoint>(&VwAllocProc);
  table[kRtnFreeProc] = reinterpret_cast<VwEntryPoint>(&VwFreeProc);
  table[kRtnSetUser] = reinterpret_cast<VwEntryPoint>(&VwSetUser);
  table[kRtnSetSoRtn] = reinterpret_cast<VwEntryPoint>(&VwSetSoRtn);
  table[kRtnStreamClose] = reinterpret_cast<VwEntryPoint>(&VwStreamClose);
  table[kRtnDummy] = &SODummy;
}
