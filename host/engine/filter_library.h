// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The filter as a host engine loads it: dlopen, then the entry points taken
// through VwGetInfo and VwGetRtns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "planfilter/host_interface.h"

namespace planhost {

class EntryCallListener;

class FilterLibrary {
 public:
  // The version of the entry-point table this host asks for.
  static constexpr uint16_t kRoutineTableVersion = 30;

  // Loads the filter at path; null with a message in error when it cannot be
  // loaded or does not answer as a filter of this interface. The info and
  // table requests go to trace when one is given.
  static std::unique_ptr<FilterLibrary> Load(const std::string& path, std::string* error,
                                             EntryCallListener* trace = nullptr);
  // The filter linked into this program, taken by its two entry points and
  // checked as Load checks a loaded one ("in-process" in messages). Symbol
  // answers null for it.
  static std::unique_ptr<FilterLibrary> FromEntryPoints(VwGetInfoFn getInfo, VwGetRtnsFn getRtns,
                                                        std::string* error, EntryCallListener* trace = nullptr);
  // The filter beside libplanhost, else beside this program (../lib or the
  // same folder), else its bare file name for the dynamic linker to find.
  static std::string DefaultPath();

  ~FilterLibrary();
  FilterLibrary(const FilterLibrary&) = delete;
  FilterLibrary& operator=(const FilterLibrary&) = delete;

  bool HandlesFileId(uint16_t fileId) const;
  // A symbol of the loaded library, for checks of what it exports.
  void* Symbol(const char* name) const;

  VwGetInfoFn getInfo = nullptr;
  VwGetRtnsFn getRtns = nullptr;
  VwStreamOpenFn streamOpen = nullptr;
  VwStreamSectionFn streamSection = nullptr;
  VwStreamReadFn streamRead = nullptr;
  VwStreamCloseFn streamClose = nullptr;
  VwGetDataFn getData = nullptr;
  VwSetDataFn setData = nullptr;
  VwLocalUpFn localUp = nullptr;
  VwLocalDownFn localDown = nullptr;
  VwAllocProcFn allocProc = nullptr;
  VwFreeProcFn freeProc = nullptr;
  VwSetUserFn setUser = nullptr;
  VwSetSoRtnFn setSoRtn = nullptr;
  SoRoutine dummy = nullptr;

  uint16_t saveAreaBytes = 0;
  std::vector<uint16_t> fileIds;

 private:
  FilterLibrary() = default;
  // Asks for the info and the entry-point table; null when the filter (path
  // names it in messages) does not answer as one of this interface.
  static std::unique_ptr<FilterLibrary> Bind(std::unique_ptr<FilterLibrary> library, const std::string& path,
                                             std::string* error, EntryCallListener* trace);
  void* handle_ = nullptr;
};

}  // namespace planhost
