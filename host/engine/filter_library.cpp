/*
 * Finds a filter, loads it and collects its entry points into a FilterLibrary. Load opens a shared
 * library and looks up the two exported functions; FromEntryPoints is given them directly. Both
 * then go through Bind, which asks for the save area size and file ids, fetches the routine table
 * and refuses a filter that leaves a needed slot empty. A caller therefore gets either a fully
 * bound object or null with a message. The object owns the library handle, and its function
 * pointers are valid only as long as it lives.
 */
#include "host/engine/filter_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/engine/entry_call_listener.h"

namespace planhost {
namespace {

// The cast checks nothing: the slot constant and the function type have to be paired correctly
// where this is called.
template <typename Fn>
Fn EntryAt(const VwEntryPoint* table, unsigned slot) {
  return reinterpret_cast<Fn>(table[slot]);
}

// For "/usr/lib/x.so" this gives "/usr/lib". A bare name gives an empty string, and so does a file
// directly under the root.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An object of this library, for the dynamic linker to say where it was loaded from.
const char hostLibraryAnchor = 0;

// dladdr names the loaded object that contains the anchor. Where this code is linked statically
// into a program, that object is the program itself.
std::string HostLibraryFolder() {
  Dl_info info{};
  if (dladdr(&hostLibraryAnchor, &info) == 0 || info.dli_fname == nullptr) return {};
  return FolderOf(info.dli_fname);
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for the one added below.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  path[length] = '\0';
  return FolderOf(path);
}

// Opens and closes the trace line in one go, after the call, because the text quotes the answer
// the filter gave.
void TraceInfo(EntryCallListener* trace, const std::string& text, int64_t result) {
  if (trace != nullptr) trace->EndEntryCall(trace->BeginEntryCall(text), result);
}

}  // namespace

std::string FilterLibrary::DefaultPath() {
  const std::string name = PLANFILTER_FILTER_FILE_NAME;
  std::vector<std::string> candidates;
  // An unknown folder is skipped; joined as an empty string it would point at the root of the file
  // system.
  if (const std::string folder = HostLibraryFolder(); !folder.empty()) candidates.push_back(folder + "/" + name);
  if (const std::string folder = ProgramFolder(); !folder.empty()) {
    candidates.push_back(folder + "/../lib/" + name);
    candidates.push_back(folder + "/" + name);
  }
  for (const std::string& candidate : candidates)
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  // Let the dynamic linker's own search decide, and name the file in its error.
  return name;
}

std::unique_ptr<FilterLibrary> FilterLibrary::Load(const std::string& path, std::string* error, EntryCallListener* trace) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<FilterLibrary> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  // RTLD_NOW resolves the filter's imported functions at once, so a missing host service fails the
  // load here and not in the middle of a document. RTLD_LOCAL keeps the filter's symbols from
  // serving libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return fail(reason != nullptr ? reason : "cannot load " + path);
  }
  // From here the object owns the handle, so each failing return below also unloads the library.
  std::unique_ptr<FilterLibrary> library(new FilterLibrary);
  library->handle_ = handle;
  library->getInfo = reinterpret_cast<VwGetInfoFn>(dlsym(handle, "VwGetInfo"));
  library->getRtns = reinterpret_cast<VwGetRtnsFn>(dlsym(handle, "VwGetRtns"));
  if (library->getInfo == nullptr || library->getRtns == nullptr)
    return fail(path + " is not a filter: it has no VwGetInfo or VwGetRtns");
  return Bind(std::move(library), path, error, trace);
}

std::unique_ptr<FilterLibrary> FilterLibrary::FromEntryPoints(VwGetInfoFn getInfo, VwGetRtnsFn getRtns,
                                                              std::string* error, EntryCallListener* trace) {
  if (getInfo == nullptr || getRtns == nullptr) {
    if (error != nullptr) *error = "in-process filter: no VwGetInfo or VwGetRtns";
    return nullptr;
  }
  // handle_ stays null, so the destructor has nothing to unload.
  std::unique_ptr<FilterLibrary> library(new FilterLibrary);
  library->getInfo = getInfo;
  library->getRtns = getRtns;
  return Bind(std::move(library), "in-process filter", error, trace);
}

std::unique_ptr<FilterLibrary> FilterLibrary::Bind(std::unique_ptr<FilterLibrary> library, const std::string& path,
                                                   std::string* error, EntryCallListener* trace) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<FilterLibrary> {
    if (error != nullptr) *error = message;
    return nullptr;
  };
  uint16_t saveArea = 0;
  const int32_t known = library->getInfo(&saveArea, kInfoSaveAreaSize);
  TraceInfo(trace, "VwGetInfo(" + std::to_string(kInfoSaveAreaSize) + ") = " + std::to_string(saveArea), known);
  uint16_t idCount = 0;
  const int32_t countKnown = library->getInfo(&idCount, kInfoFileIdCount);
  TraceInfo(trace, "VwGetInfo(" + std::to_string(kInfoFileIdCount) + ") = " + std::to_string(idCount), countKnown);
  // The id request carries no buffer size, so the count has to be known and within 1 to 64 before
  // the vector is sized from it and handed over.
  if (known != 1 || countKnown != 1 || idCount == 0 || idCount > 64)
    return fail(path + " does not answer the filter's info requests");
  library->saveAreaBytes = saveArea;
  std::vector<uint16_t> ids(idCount);
  const int32_t idsKnown = library->getInfo(ids.data(), kInfoFileIds);
  std::string idList;
  for (uint16_t id : ids) idList += " " + std::to_string(id);
  TraceInfo(trace, "VwGetInfo(" + std::to_string(kInfoFileIds) + ") =" + idList, idsKnown);
  if (idsKnown != 1) return fail(path + " does not list its file ids");
  library->fileIds = ids;

  // Zeroed, so a slot the filter does not fill reads as null and is caught by the check below.
  VwEntryPoint table[kRtnTableSlots] = {};
  library->getRtns(table, kRoutineTableVersion);
  TraceInfo(trace, "VwGetRtns(" + std::to_string(kRoutineTableVersion) + ")", 0);
  library->streamOpen = EntryAt<VwStreamOpenFn>(table, kRtnStreamOpen);
  library->streamSection = EntryAt<VwStreamSectionFn>(table, kRtnStreamSection);
  library->streamRead = EntryAt<VwStreamReadFn>(table, kRtnStreamRead);
  library->streamClose = EntryAt<VwStreamCloseFn>(table, kRtnStreamClose);
  library->getData = EntryAt<VwGetDataFn>(table, kRtnGetData);
  library->setData = EntryAt<VwSetDataFn>(table, kRtnSetData);
  library->localUp = EntryAt<VwLocalUpFn>(table, kRtnLocalUp);
  library->localDown = EntryAt<VwLocalDownFn>(table, kRtnLocalDown);
  library->allocProc = EntryAt<VwAllocProcFn>(table, kRtnAllocProc);
  library->freeProc = EntryAt<VwFreeProcFn>(table, kRtnFreeProc);
  library->setUser = EntryAt<VwSetUserFn>(table, kRtnSetUser);
  library->setSoRtn = EntryAt<VwSetSoRtnFn>(table, kRtnSetSoRtn);
  // Left out of the check that follows, so this one may be null in a bound library.
  library->dummy = table[kRtnDummy];
  if (library->streamOpen == nullptr || library->streamSection == nullptr || library->streamRead == nullptr ||
      library->streamClose == nullptr || library->getData == nullptr || library->setData == nullptr ||
      library->localUp == nullptr || library->localDown == nullptr || library->allocProc == nullptr ||
      library->freeProc == nullptr || library->setUser == nullptr || library->setSoRtn == nullptr)
    return fail(path + " hands out an incomplete entry-point table");
  return library;
}

// Unloading leaves any entry point or symbol copied from this object dangling, so documents must
// be finished first.
FilterLibrary::~FilterLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool FilterLibrary::HandlesFileId(uint16_t fileId) const {
  return std::find(fileIds.begin(), fileIds.end(), fileId) != fileIds.end();
}

void* FilterLibrary::Symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

}  // namespace planhost
