// A value reached only with its lock held, so that what several threads
// share says so in its type.
#pragma once

#include <mutex>

namespace console {

template <typename T>
class Locked {
 public:
  // f(value), the lock held meanwhile.
  template <typename F>
  decltype(auto) With(F&& f) {
    std::lock_guard hold(Lock);
    return f(Value);
  }
  // The value without its lock, for one who knows that no other thread
  // can reach it any more: the failure path once the gate is closed, the
  // interrupt while the run's thread waits for input. Never a try_lock,
  // which a thread that may hold the lock itself must not call.
  T& Alone() { return Value; }

 private:
  std::mutex Lock;
  T Value;
};

}  // namespace console
