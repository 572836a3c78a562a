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
  // f(value) unless the lock is held, as by the caller itself: false then.
  template <typename F>
  bool WithIfFree(F&& f) {
    std::unique_lock hold(Lock, std::try_to_lock);
    return hold && f(Value);
  }

 private:
  std::mutex Lock;
  T Value;
};

}  // namespace console
