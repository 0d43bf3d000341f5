/*
 * Lends read-only connections to the store. acquire takes the most recently returned idle
 * connection under the mutex, and otherwise opens a new one outside the lock. giveBack stores it
 * again and ignores the empty pointer of a lease that was moved from.
 */
#include "store/read_pool.h"

namespace krov::devapi {

ReadPool::Lease ReadPool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(db));
    }
  }
  return Lease(*this, std::make_unique<Database>(path_, Database::Mode::ReadOnly));
}

void ReadPool::giveBack(std::unique_ptr<Database> db) {
  if (!db) return;
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(db));
}

}  // namespace krov::devapi
