#pragma once

#include <Python.h>

#include <type_traits>

namespace nuv::py {

// Runs `work()` with the GIL released and takes the GIL back in the normal flow of the
// calling thread, not in a destructor as pybind11's gil_scoped_release does: once Python
// is finishing, it ends a thread that takes the GIL back by unwinding it (pthread_exit),
// and an unwinding that starts in a destructor ends the whole process (std::terminate).
template <class Work>
auto withoutGil(Work&& work) -> std::invoke_result_t<Work> {
  PyThreadState* const state = PyEval_SaveThread();
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
      work();
      PyEval_RestoreThread(state);
    } else {
      auto result = work();
      PyEval_RestoreThread(state);
      return result;
    }
  } catch (...) {
    PyEval_RestoreThread(state);
    throw;
  }
}

}  // namespace nuv::py
