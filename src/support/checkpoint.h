#pragma once
/// How far the last risky operation got: long operations set it to the source
/// line of each step before taking it, and an exception report carries its
/// value. Any thread may set it; it is one whole value, written and read at once.
#include <atomic>
#include <cstdint>

namespace qm {

inline std::atomic<std::int32_t> currentCheckpoint{0};

/// Marks the step about to run by its source line.
#define QM_CHECKPOINT() ::qm::currentCheckpoint.store(__LINE__, std::memory_order_relaxed)

}  // namespace qm
