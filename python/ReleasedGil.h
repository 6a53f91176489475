#pragma once

#include <Python.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace nuv::py {

// Runs `work()` with the GIL released and takes the GIL back in the normal flow of the
// calling thread, outside any destructor or catch handler (pybind11's gil_scoped_release
// takes it back in a destructor): once Python is finishing, it ends a thread that takes the
// GIL back by unwinding it (pthread_exit), and an unwinding that starts in a destructor or a
// handler ends the whole process. `work` must not call into Python.
template <class Work>
auto withoutGil(Work&& work) -> std::invoke_result_t<Work> {
  using Result = std::invoke_result_t<Work>;
  std::exception_ptr failure;
  [[maybe_unused]] std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
  PyThreadState* const state = PyEval_SaveThread();
  try {
    if constexpr (std::is_void_v<Result>) {
      work();
    } else {
      result.emplace(work());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  PyEval_RestoreThread(state);
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

}  // namespace nuv::py
