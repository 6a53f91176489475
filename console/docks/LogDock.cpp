/*
 * Shows text lines in a read-only pane that a 250 ms timer fills from a source callback, on the
 * dock's own thread.
 */
#include "console/docks/LogDock.h"

#include <QPlainTextEdit>

namespace nuv::console {
namespace {

constexpr int kUpdateMilliseconds = 250;
constexpr int kMostLines = 1000;

}  // namespace

LogDock::LogDock(Source takeNew, QWidget* parent)
    : QDockWidget("Log", parent), takeNew_(std::move(takeNew)) {
  setObjectName("Log_dock");
  Log_text = new QPlainTextEdit(this);
  Log_text->setObjectName("Log_text");
  Log_text->setReadOnly(true);
  Log_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Past this many blocks QPlainTextEdit removes blocks from the top, so a long session does not
  // grow the text without limit.
  Log_text->setMaximumBlockCount(kMostLines);
  setWidget(Log_text);
  connect(&timer_, &QTimer::timeout, this, [this] { showNewLines(); });
  timer_.start(kUpdateMilliseconds);
}

void LogDock::showNewLines() {
  for (const auto& line : takeNew_()) Log_text->appendPlainText(QString::fromStdString(line));
}

}  // namespace nuv::console
