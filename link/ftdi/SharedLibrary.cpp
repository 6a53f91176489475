#include "link/ftdi/SharedLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace nuv {

#ifdef _WIN32

SharedLibrary::SharedLibrary(const std::string& name) {
  handle_ = ::LoadLibraryA(name.c_str());
  if (handle_ == nullptr) {
    error_ = "cannot load " + name + " (Windows error " + std::to_string(::GetLastError()) + ")";
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

SharedLibrary::Address SharedLibrary::address(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<Address>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

#else

SharedLibrary::SharedLibrary(const std::string& name) {
  handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* error = ::dlerror();
    error_ = error != nullptr ? error : "cannot load " + name;
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

SharedLibrary::Address SharedLibrary::address(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<Address>(::dlsym(handle_, name));
}

#endif

}  // namespace nuv
