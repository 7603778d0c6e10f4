// The tool's operator new and delete: every C++ allocation of the process
// (the document of --no-streaming, the views, diff's plans, the filter's own
// containers) is charged to the allocating thread's memory ceiling, so that
// --max-memory bounds what the process holds for a file and not only the
// filter's heap. The platform layer keeps the account: a charge is never
// refused (an allocation that fails here would have to throw through the
// filter), it marks the ceiling reached, and the reading is then ended at its
// next record break. Without a ceiling a charge returns at once.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace {

void* Allocate(std::size_t bytes) {
  void* block = std::malloc(bytes != 0 ? bytes : 1);
  if (block == nullptr) throw std::bad_alloc();
  PlatformChargeThreadHeap(static_cast<int64_t>(malloc_usable_size(block)));
  return block;
}

void* AllocateAligned(std::size_t bytes, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (bytes + align - 1) / align * align;
  void* block = std::aligned_alloc(align, rounded != 0 ? rounded : align);
  if (block == nullptr) throw std::bad_alloc();
  PlatformChargeThreadHeap(static_cast<int64_t>(malloc_usable_size(block)));
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  PlatformChargeThreadHeap(-static_cast<int64_t>(malloc_usable_size(block)));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t bytes, std::align_val_t alignment) { return AllocateAligned(bytes, alignment); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return AllocateAligned(bytes, alignment); }

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
