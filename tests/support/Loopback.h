#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

namespace nuv::test {

// 127.0.0.1 at `port` (0: any free port, for bind), the only address the tests' own servers
// and clients use.
inline sockaddr_in loopbackAddress(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace nuv::test
