// Pieces of the subdivision that tests reach into; not for other callers.
#pragma once

#include "generator/subdivision.h"
#include "platform/thread.h"

namespace tetrabloom::internal {

// Starts one worker for task (routine(argument) computes it); returns false when the thread could
// not be started. Tests substitute starters that record the slices or fail.
using WorkerStarter = bool (*)(ThreadHandle& thread, const SubdivisionTask& task,
                               ThreadRoutine routine, void* argument);

// The starter MakeNextGeneration uses: a thread with the default attributes, false when it
// cannot be created.
bool StartWorkerThread(ThreadHandle& thread, const SubdivisionTask& task, ThreadRoutine routine,
                       void* argument);

// Allocates a generation record and its block with count, scale, number and centroids set and
// the centroids unwritten. Throws std::bad_alloc.
Generation* AllocateGeneration(std::int32_t number, std::int32_t count, float scale);

// SubdivideGeneration with the given way of starting threads. Returns false when the block
// could not be backed by memory (the child is then incomplete).
bool SubdivideGenerationWith(Generation& child, const UnitTetrahedron& unit,
                             const Generation& parent, WorkerStarter starter);

// Whether a block of this many bytes is mapped (huge pages, pre-faulted, streamed) rather than
// taken from the heap.
bool IsMappedBlock(std::uint64_t bytes);

}  // namespace tetrabloom::internal
