/*
 * Wraps pthread creation and joining in ThreadHandle, whose value stores the pthread_t byte for
 * byte.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cstring>

namespace tetrabloom {

static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle::value));

bool StartThread(ThreadHandle& thread, ThreadRoutine routine, void* argument) {
  pthread_t id;
  if (pthread_create(&id, nullptr, routine, argument) != 0) return false;
  // Zeroed first, so that bytes beyond a smaller pthread_t hold a known value.
  thread.value = 0;
  std::memcpy(&thread.value, &id, sizeof id);
  return true;
}

void JoinThread(ThreadHandle& thread) {
  pthread_t id;
  std::memcpy(&id, &thread.value, sizeof id);
  pthread_join(id, nullptr);
}

}  // namespace tetrabloom
