#include "generator/subdivision.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "generator/subdivision_internal.h"
#include "platform/large_block.h"

#if defined(__SSE2__) && !defined(TETRABLOOM_SCALAR)
#include <emmintrin.h>
#endif

namespace tetrabloom {
namespace {

// Blocks from this size on are large blocks of fresh memory, faulted in by the workers one huge
// page at a time and written with streaming stores: a large generation is made at the speed of
// fresh memory. Smaller ones come from the heap and are written normally, so they stay in cache
// for their first reader.
constexpr std::uint64_t kMapThreshold = 1u << 20;

// A mapped block starts this far into its mapping, so that the centroids (16 bytes on from the
// block's start rounded down to 16) begin on a cache line: each parent's four children then fill
// exactly one line, which streaming stores write whole.
constexpr std::size_t kMappedLead = 48;

std::uint64_t BlockBytes(std::int32_t count) {
  return 16u * static_cast<std::uint64_t>(static_cast<std::uint32_t>(count)) + 60u;
}

void* AllocateBlock(std::uint64_t bytes) {
  void* block = nullptr;
  if (internal::IsMappedBlock(bytes)) {
    void* mapping = MapLargeBlock(kMappedLead + bytes);
    if (mapping != nullptr) block = static_cast<char*>(mapping) + kMappedLead;
  } else {
    block = std::malloc(bytes);
  }
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeBlock(void* block, std::uint64_t bytes) {
  if (block == nullptr) return;
  if (internal::IsMappedBlock(bytes)) {
    UnmapLargeBlock(static_cast<char*>(block) - kMappedLead, kMappedLead + bytes);
  } else {
    std::free(block);
  }
}

float* CentroidsOf(void* storage) {
  // Rounded down to 16 and then moved 16 on, also when the block is already aligned.
  const auto address = reinterpret_cast<std::uintptr_t>(storage);
  return reinterpret_cast<float*>((address & ~std::uintptr_t{15}) + 16);
}

struct WorkerJob {
  SubdivisionTask task;
  bool fresh;  // the slice lies in a fresh mapped block: pre-fault it and stream into it
  bool failed;
};

#if defined(__SSE2__) && !defined(TETRABLOOM_SCALAR)
// Child 4p + r = parent p + S[r] / 2. For r = 0, 1, 2 the fourth lane computes coordinate r of
// child 4p + 3, so children 4p .. 4p + 2 carry child 4p + 3's x, y, z in their w.
template <bool kStream>
void ComputeSlice(const SubdivisionTask& task) {
  const UnitTetrahedron& s = *task.scaledTetrahedron;
  const Vertex4* v = s.vertices;
  const float h3[3] = {v[3].x * 0.5f, v[3].y * 0.5f, v[3].z * 0.5f};
  const __m128 k0 = _mm_setr_ps(v[0].x * 0.5f, v[0].y * 0.5f, v[0].z * 0.5f, h3[0]);
  const __m128 k1 = _mm_setr_ps(v[1].x * 0.5f, v[1].y * 0.5f, v[1].z * 0.5f, h3[1]);
  const __m128 k2 = _mm_setr_ps(v[2].x * 0.5f, v[2].y * 0.5f, v[2].z * 0.5f, h3[2]);
  const __m128 k3 = _mm_setr_ps(h3[0], h3[1], h3[2], 0.0f);
  const auto child = [&](__m128 parent, int r) {
    switch (r) {
      case 0:
        return _mm_add_ps(_mm_shuffle_ps(parent, parent, _MM_SHUFFLE(0, 2, 1, 0)), k0);
      case 1:
        return _mm_add_ps(_mm_shuffle_ps(parent, parent, _MM_SHUFFLE(1, 2, 1, 0)), k1);
      case 2:
        return _mm_add_ps(_mm_shuffle_ps(parent, parent, _MM_SHUFFLE(2, 2, 1, 0)), k2);
      default:
        return _mm_add_ps(parent, k3);
    }
  };
  const auto store = [](float* to, __m128 value) {
    if constexpr (kStream) {
      _mm_stream_ps(to, value);
    } else {
      _mm_store_ps(to, value);
    }
  };
  std::int32_t e = task.begin;
  // Leading and trailing partial groups (only where a slice does not hold whole groups).
  for (; e < task.end && (e & 3) != 0; ++e) {
    store(task.childCentroids + 4 * e,
          child(_mm_load_ps(task.parentCentroids + 4 * (e >> 2)), e & 3));
  }
  for (; e + 4 <= task.end; e += 4) {
    const __m128 parent = _mm_load_ps(task.parentCentroids + e);  // parent e / 4, 4 floats each
    float* out = task.childCentroids + 4 * e;
    store(out + 0, child(parent, 0));
    store(out + 4, child(parent, 1));
    store(out + 8, child(parent, 2));
    store(out + 12, child(parent, 3));
  }
  for (; e < task.end; ++e) {
    store(task.childCentroids + 4 * e,
          child(_mm_load_ps(task.parentCentroids + 4 * (e >> 2)), e & 3));
  }
  if constexpr (kStream) _mm_sfence();
}
#else
template <bool kStream>
void ComputeSlice(const SubdivisionTask& task) {
  const Vertex4* v = task.scaledTetrahedron->vertices;
  const float h3[3] = {v[3].x * 0.5f, v[3].y * 0.5f, v[3].z * 0.5f};
  for (std::int32_t e = task.begin; e < task.end; ++e) {
    const float* parent = task.parentCentroids + 4 * (e >> 2);
    const int r = e & 3;
    float* out = task.childCentroids + 4 * e;
    out[0] = parent[0] + v[r].x * 0.5f;
    out[1] = parent[1] + v[r].y * 0.5f;
    out[2] = parent[2] + v[r].z * 0.5f;
    out[3] = r < 3 ? parent[r] + h3[r] : parent[3];
  }
}
#endif

void* RunJob(void* argument) {
  auto& job = *static_cast<WorkerJob*>(argument);
  const SubdivisionTask& task = job.task;
  if (!job.fresh) {
    ComputeSlice<false>(task);
    return nullptr;
  }
  // One huge page at a time: fault it in, then stream the children into it. Faulting the whole
  // slice first measured 5 to 10 % slower for generation 13.
  SubdivisionTask part = task;
  while (part.begin < task.end) {
    const auto address = reinterpret_cast<std::uintptr_t>(task.childCentroids + 4 * part.begin);
    const auto boundary = (address / kLargeBlockPage + 1) * kLargeBlockPage;
    const auto children = static_cast<std::int32_t>((boundary - address + 15) / 16);
    part.end = task.end - part.begin > children ? part.begin + children : task.end;
    if (!PrefaultForWrite(task.childCentroids + 4 * part.begin,
                          task.childCentroids + 4 * part.end)) {
      job.failed = true;
      return nullptr;
    }
    ComputeSlice<true>(part);
    part.begin = part.end;
  }
  return nullptr;
}

}  // namespace

namespace internal {

bool StartWorkerThread(ThreadHandle& thread, const SubdivisionTask&, ThreadRoutine routine,
                       void* argument) {
  return StartThread(thread, routine, argument);
}

bool IsMappedBlock(std::uint64_t bytes) {
  return bytes >= kMapThreshold;
}

Generation* AllocateGeneration(std::int32_t number, std::int32_t count, float scale) {
  const std::uint64_t bytes = BlockBytes(count);
  auto* generation = new Generation{count, scale, nullptr, nullptr, number};
  try {
    generation->storage = AllocateBlock(bytes);
  } catch (...) {
    delete generation;
    throw;
  }
  generation->centroids = CentroidsOf(generation->storage);
  return generation;
}

bool SubdivideGenerationWith(Generation& child, const UnitTetrahedron& unit,
                             const Generation& parent, WorkerStarter starter) {
  const std::int32_t workers = child.count >= 16 ? 4 : 1;
  const std::int32_t slice = child.count / workers;
  const UnitTetrahedron scaled = ScaleTetrahedron(unit, parent.scale);
  const bool fresh = IsMappedBlock(BlockBytes(child.count));

  std::array<WorkerJob, 4> jobs{};
  std::array<ThreadHandle, 4> threads{};
  std::array<bool, 4> started{};
  for (std::int32_t t = 0; t < workers; ++t) {
    jobs[t].task = {t * slice, t + 1 == workers ? child.count : (t + 1) * slice, parent.centroids,
                    &scaled, child.centroids};
    jobs[t].fresh = fresh;
    started[t] = starter(threads[t], jobs[t].task, RunJob, &jobs[t]);
  }
  // A worker that could not be started still has its slice made, here, before the wait.
  for (std::int32_t t = 0; t < workers; ++t) {
    if (!started[t]) RunJob(&jobs[t]);
  }
  bool ok = true;
  for (std::int32_t t = 0; t < workers; ++t) {
    if (started[t]) JoinThread(threads[t]);
    ok = ok && !jobs[t].failed;
  }
  return ok;
}

}  // namespace internal

std::int32_t IntPow(std::int32_t base, std::int32_t exponent) {
  // Unsigned arithmetic gives the 32-bit wrap-around without signed overflow.
  std::uint32_t result = 1;
  for (std::int32_t i = 0; i < exponent; ++i) result *= static_cast<std::uint32_t>(base);
  return static_cast<std::int32_t>(result);
}

std::uint32_t GenerationBlockBytes(std::int32_t number) {
  if (number < 1 || number > 14) return 0;
  return (16u << (2 * (number - 1))) + 60u;
}

Generation* MakeFirstGeneration() {
  Generation* first = internal::AllocateGeneration(1, 1, 1.0f);
  std::memset(first->centroids, 0, 4 * sizeof(float));
  return first;
}

Generation* MakeNextGeneration(const Generation* previous, const UnitTetrahedron& unit) {
  if (previous == nullptr) return MakeFirstGeneration();
  const std::int32_t number = previous->number + 1;
  // The count follows from the number alone; a block whose size does not fit in 32 bits
  // (generation 15 on, where the count itself wraps) can never be made.
  if (previous->number != 0 && GenerationBlockBytes(number) == 0) throw std::bad_alloc();
  const std::int32_t count = previous->number == 0 ? 1 : IntPow(4, previous->number - 1) * 4;
  GenerationPtr next(internal::AllocateGeneration(number, count, previous->scale * 0.5f));
  if (!internal::SubdivideGenerationWith(*next, unit, *previous, internal::StartWorkerThread)) {
    throw std::bad_alloc();
  }
  return next.release();
}

void SubdivideGeneration(Generation& child, const UnitTetrahedron& unit, const Generation& parent) {
  if (!internal::SubdivideGenerationWith(child, unit, parent, internal::StartWorkerThread))
    throw std::bad_alloc();
}

void SubdivisionWorker(const SubdivisionTask& task) {
  ComputeSlice<false>(task);
}

void ReleaseGeneration(Generation* generation) {
  if (generation == nullptr) return;
  FreeBlock(generation->storage, BlockBytes(generation->count));
  delete generation;
}

}  // namespace tetrabloom
