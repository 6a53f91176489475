#include "link/PortHolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace nuv {
namespace {

// The "MAJOR:MINOR:INODE" a line of /proc/locks names a file by: the file system's device
// numbers in hexadecimal, the inode in decimal.
std::string lockedFileKey(const struct stat& file) {
  std::ostringstream key;
  key << std::hex << major(file.st_dev) << ':' << minor(file.st_dev) << ':' << std::dec
      << file.st_ino;
  return key.str();
}

// Compares "08:01:1234" with "8:1:1234": the kernel pads the hexadecimal numbers.
std::string withoutPadding(const std::string& key) {
  std::istringstream in(key);
  unsigned long majorNumber = 0;
  unsigned long minorNumber = 0;
  unsigned long inode = 0;
  char colon = 0;
  in >> std::hex >> majorNumber >> colon >> minorNumber >> colon >> std::dec >> inode;
  if (!in) return {};
  std::ostringstream out;
  out << std::hex << majorNumber << ':' << minorNumber << ':' << std::dec << inode;
  return out.str();
}

std::string commandName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::optional<PortHolder> portHolder(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return std::nullopt;
  const std::string wanted = lockedFileKey(file);
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 4711 00:18:5 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream fields(line);
    std::string number, kind, mode, access, key;
    pid_t pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> key)) continue;
    if (pid <= 0 || withoutPadding(key) != wanted) continue;
    return PortHolder{pid, commandName(pid)};
  }
  return std::nullopt;
}

std::string portInUseMessage(const std::string& path, const std::optional<PortHolder>& holder) {
  std::string who = "another program";
  if (holder) {
    who = (holder->program.empty() ? std::string("the program") : holder->program) + " (PID " +
          std::to_string(holder->pid) + ")";
  }
  return "Serial port " + path + " is in use by " + who +
         ". One program at a time can use a hub port: close the other one first.";
}

}  // namespace nuv
