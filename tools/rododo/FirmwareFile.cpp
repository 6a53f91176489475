/*
 * Loads a firmware image into memory in one piece and turns each problem it detects into a
 * FlashFailure with kUnreadableFile, so a caller receives either a non-empty image or an
 * exception.
 */
#include "tools/rododo/FirmwareFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/rododo/FlashFailure.h"

namespace nuv::rododo {
namespace {

[[noreturn]] void unreadable(const std::string& path, const std::string& reason) {
  throw FlashFailure(kUnreadableFile, "cannot read firmware file " + path + ": " + reason);
}

}  // namespace

std::vector<std::uint8_t> readFirmwareFile(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) unreadable(path, error.message());
  // status() follows symbolic links, so a link to a regular file is accepted, while a directory or
  // device is turned away before it is opened.
  if (!std::filesystem::is_regular_file(status)) unreadable(path, "not a regular file");

  std::ifstream file(path, std::ios::binary);
  if (!file) unreadable(path, std::strerror(errno));
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
  if (file.bad()) unreadable(path, "read error");
  if (image.empty()) unreadable(path, "the file is empty");
  return image;
}

}  // namespace nuv::rododo
