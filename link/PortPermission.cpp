/*
 * Words the refusal to open a device, and finds its owning group by asking stat for the group id
 * and the group database for the name.
 */
#include "link/PortPermission.h"

#include <grp.h>
#include <sys/stat.h>

namespace nuv {

std::string permissionDeniedMessage(const std::string& path, const std::string& group) {
  std::string text = "Permission denied opening " + path + ". ";
  if (group.empty()) {
    return text + "Your user needs read and write access to this device.";
  }
  return text + "The device belongs to the group \"" + group +
         "\": add your user to it with `sudo usermod -aG " + group +
         " $USER`, then log out and log in again.";
}

std::string owningGroupName(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return {};
  }
  // Null when the id has no entry in the group database.
  const group* owner = ::getgrgid(info.st_gid);
  return owner != nullptr ? owner->gr_name : std::string{};
}

}  // namespace nuv
