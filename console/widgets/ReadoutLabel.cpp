/*
 * A label whose size hints never fall below the width of a given sample text, so that shorter
 * readings do not shrink it.
 */
#include "console/widgets/ReadoutLabel.h"

#include <algorithm>

namespace nuv::console {

ReadoutLabel::ReadoutLabel(const QString& text, const QString& widest, QWidget* parent)
    : QLabel(text, parent), widest_(widest) {
  // Plain text keeps Qt from taking a reading that contains markup characters for rich text.
  setTextFormat(Qt::PlainText);
}

int ReadoutLabel::reservedWidth() const {
  const QMargins margins = contentsMargins();
  // Measured anew at each call, so a changed font or margin counts at the next layout.
  return fontMetrics().horizontalAdvance(widest_) + margins.left() + margins.right() + 2 * margin();
}

QSize ReadoutLabel::minimumSizeHint() const {
  const QSize text = QLabel::minimumSizeHint();
  return {std::max(text.width(), reservedWidth()), text.height()};
}

QSize ReadoutLabel::sizeHint() const {
  const QSize text = QLabel::sizeHint();
  return {std::max(text.width(), reservedWidth()), text.height()};
}

}  // namespace nuv::console
