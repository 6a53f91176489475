#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "link/LinkHealth.h"

class QHBoxLayout;
class QLabel;

namespace nuv::console {

// The link to each hub in the status bar: one compact indicator per hub, a dot in the
// colour of its state (green answering, red not answering, grey before its first answer
// and while the hubs are not connected: their state is not known then),
// its address and its median round trip. Each indicator's tooltip has that hub's counts,
// the bar's tooltip every hub's.
class LinkHealthBar : public QWidget {
 public:
  explicit LinkHealthBar(QWidget* parent = nullptr);

  // `health` and `addresses` by module number.
  void showHealth(const std::vector<HubLinkHealth>& health,
                  const std::vector<std::uint8_t>& addresses);
  // The port is closed (E-STOP, a CONNECT that found no hub): nothing is known of the hubs
  // until the next CONNECT, and every indicator says so.
  void showDisconnected();

 private:
  QHBoxLayout* layout_;
  std::vector<QLabel*> indicators_;
  std::vector<std::uint8_t> addresses_;
};

}  // namespace nuv::console
