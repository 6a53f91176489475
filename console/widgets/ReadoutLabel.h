#pragma once

#include <QLabel>
#include <QString>

namespace nuv::console {

// A readout that always shows its whole text: a layout short of room gives it no less
// than its text needs (the page scrolls instead), and no less than `widest` either, the
// widest reading it usually shows, so the widgets beside it stay put as readings change.
class ReadoutLabel : public QLabel {
 public:
  ReadoutLabel(const QString& text, const QString& widest, QWidget* parent = nullptr);

  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QSize sizeHint() const override;

 private:
  // The width `widest` takes in the label's font, with the label's margins.
  [[nodiscard]] int reservedWidth() const;

  QString widest_;
};

}  // namespace nuv::console
