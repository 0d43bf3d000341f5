/*
 * Runs outbox delivery on a thread that the constructor starts and the destructor stops. Every
 * second, until stopping_ is set, the thread takes the app's mutex, opens a transaction, runs one
 * deliverPending pass and commits it. If the pass throws, the error is logged to stderr and the
 * next tick tries again.
 */
#include "system/outbox_delivery.h"

#include <chrono>
#include <iostream>

#include "app.h"
#include "system/outbox_store.h"

namespace krov::devapi {

OutboxDeliveryLoop::OutboxDeliveryLoop(App& app) : app_(app), thread_([this] { run(); }) {}

OutboxDeliveryLoop::~OutboxDeliveryLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void OutboxDeliveryLoop::run() {
  std::unique_lock wait(mutex_);
  // wait_for with a predicate returns true as soon as stopping_ is set, which ends the loop.
  // Otherwise it times out after a second and runs a pass. The pass runs while mutex_ is held
  // again, so the destructor's lock waits for a running pass to finish.
  while (!wake_.wait_for(wait, std::chrono::seconds(1), [this] { return stopping_; })) {
    try {
      std::lock_guard writer(app_.mutex());
      Transaction tx(app_.db());
      outbox::deliverPending(app_.db(), app_.clock().nowMs());
      tx.commit();
    } catch (const std::exception& e) {
      std::cerr << "devapi: outbox delivery failed: " << e.what() << "\n";
    }
  }
}

}  // namespace krov::devapi
