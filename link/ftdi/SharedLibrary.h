#pragma once

#include <optional>
#include <string>

namespace nuv {

// A shared library loaded at run time (dlopen, or LoadLibrary on Windows) and unloaded when
// this goes. Never throws: error() tells why it did not load.
class SharedLibrary {
 public:
  explicit SharedLibrary(const std::string& name);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  [[nodiscard]] bool loaded() const { return handle_ != nullptr; }
  // The loader's message when loading failed.
  [[nodiscard]] const std::optional<std::string>& error() const { return error_; }

  // The function `name` of the library as a `Function*`, or nullptr when it has none.
  template <class Function>
  [[nodiscard]] Function* function(const char* name) const {
    return reinterpret_cast<Function*>(address(name));
  }

 private:
  using Address = void (*)();
  [[nodiscard]] Address address(const char* name) const;

  void* handle_ = nullptr;
  std::optional<std::string> error_;
};

}  // namespace nuv
