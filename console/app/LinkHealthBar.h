#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "link/LinkHealth.h"

class QHBoxLayout;
class QLabel;

namespace nuv::console {

// The link to each hub in the status bar: one compact indicator per hub, a dot in the
// colour of its state (green answering, red not answering, grey before its first answer),
// its address and its median round trip. Each indicator's tooltip has that hub's counts,
// the bar's tooltip every hub's.
class LinkHealthBar : public QWidget {
 public:
  explicit LinkHealthBar(QWidget* parent = nullptr);

  // `health` and `addresses` by module number.
  void showHealth(const std::vector<HubLinkHealth>& health,
                  const std::vector<std::uint8_t>& addresses);

 private:
  QHBoxLayout* layout_;
  std::vector<QLabel*> indicators_;
};

}  // namespace nuv::console
