#pragma once

#include <QComboBox>
#include <functional>
#include <vector>

#include "link/NUVComPorts.h"

namespace nuv::console {

// The hub port CONNECT uses: "Any hub port" (the first one found, the default) or one of the
// hub ports found, listed afresh each time the list opens (nuvctl ports's hub ports). A
// remembered port is chosen once it is found.
class PortPicker : public QComboBox {
 public:
  static constexpr const char* kAnyPort = "Any hub port";

  explicit PortPicker(QWidget* parent = nullptr);

  // Asked for the hub ports when the list opens; the answer comes through showPorts().
  std::function<void()> wantsPorts;
  // The hub ports found now. The port chosen stays listed; `remembered` is chosen when it is
  // found and nothing else was chosen.
  void showPorts(const std::vector<comPort>& ports);
  void setRemembered(const QString& path) { remembered_ = path; }
  // Chooses `path`, listed or not (--port).
  void choose(const QString& path);
  // The device chosen; empty for any hub port.
  [[nodiscard]] QString chosenPort() const;

  // Lists the ports again as the list opens.
  void showPopup() override;
  // As wide as the longest port listed, however little room a dock leaves: the port CONNECT
  // opens shows whole. (The list's own least size stays that of its first entry.)
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QString remembered_;
};

}  // namespace nuv::console
