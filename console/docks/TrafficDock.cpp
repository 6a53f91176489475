/*
 * Shows the packets exchanged with the hubs in a filtered table and saves them as lines of JSON. A
 * timer takes new lines from `takeNew_` and appends them to the model; the table sees the model
 * through the filter, which is renewed whenever one of the two text fields changes. Saving walks
 * the same filter, so the file holds the rows that pass it, not everything the model keeps.
 */
#include "console/docks/TrafficDock.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

namespace nuv::console {
namespace {

constexpr int kUpdateMilliseconds = 250;
// The dock opens wide enough to show this much of the decoded fields beside the other
// columns.
constexpr int kFieldsShownCharacters = 24;

// The table of packets, asking for room for its columns and the start of the fields.
class TrafficTable final : public QTableView {
 public:
  using QTableView::QTableView;

  // Adds up the widths of the columns before the fields. The fields column is stretched, so its
  // current width says nothing about the room it needs; 24 average characters stand in for it. At
  // 7 pixels a character that is 168 pixels, to which the scroll bar and the frame on both sides
  // are added. The height is left to the base class.
  [[nodiscard]] QSize sizeHint() const override {
    int columns = 0;
    for (int column = 0; column < TrafficModel::kFields; ++column) columns += columnWidth(column);
    const int fields = fontMetrics().averageCharWidth() * kFieldsShownCharacters;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return {columns + fields + scrollBar + 2 * frameWidth(), QTableView::sizeHint().height()};
  }
};

}  // namespace

// Trimmed, so that a stray space does not hide every row. `invalidateFilter` makes the proxy test
// all rows again with the new texts.
void TrafficDock::Filter::setFilters(const QString& hub, const QString& message) {
  hub_ = hub.trimmed();
  message_ = message.trimmed();
  invalidateFilter();
}

// A row must pass both filters, and an empty one lets everything through. The hub is compared as
// whole text, so "1" does not match hub 12 and "02" does not match hub 2. The message matches
// anywhere in the name in either case: "motor" finds "GetMotorEncoderPosition_RSP".
bool TrafficDock::Filter::filterAcceptsRow(int row, const QModelIndex&) const {
  // The cast is unchecked and holds because the constructor sets a `TrafficModel` as the source;
  // another kind of source model would break it.
  const auto& model = static_cast<const TrafficModel&>(*sourceModel());
  const WireLine& line = model.line(row);
  if (!hub_.isEmpty() && QString::number(TrafficModel::hubOf(line)) != hub_) return false;
  return message_.isEmpty() ||
         QString::fromStdString(line.name).contains(message_, Qt::CaseInsensitive);
}

TrafficDock::TrafficDock(Source takeNew, QWidget* parent)
    : QDockWidget("Traffic", parent), takeNew_(std::move(takeNew)) {
  setObjectName("Traffic_dock");
  auto* content = new QWidget(this);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* controls = new QHBoxLayout;
  Hub_filter = new QLineEdit(content);
  Hub_filter->setObjectName("Hub_filter");
  Hub_filter->setPlaceholderText("every hub");
  Message_filter = new QLineEdit(content);
  Message_filter->setObjectName("Message_filter");
  Message_filter->setPlaceholderText("every message");
  auto* save = new QPushButton("Save...", content);
  save->setObjectName("Save_traffic_button");
  controls->addWidget(new QLabel("Hub:", content));
  controls->addWidget(Hub_filter);
  controls->addWidget(new QLabel("Message:", content));
  controls->addWidget(Message_filter, 1);
  controls->addWidget(save);
  layout->addLayout(controls);

  filter_.setSourceModel(&model_);
  Traffic_table = new TrafficTable(content);
  Traffic_table->setObjectName("Traffic_table");
  Traffic_table->setModel(&filter_);
  // The fields take the room the other columns leave; a longer one shows whole in its
  // tooltip.
  Traffic_table->horizontalHeader()->setStretchLastSection(true);
  Traffic_table->verticalHeader()->hide();
  // One line per packet, all rows one height: nothing is measured when packets arrive.
  Traffic_table->setWordWrap(false);
  Traffic_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  Traffic_table->verticalHeader()->setDefaultSectionSize(Traffic_table->fontMetrics().height() + 6);
  // Widths for the usual contents, fixed: measuring 2000 rows on every update costs.
  const auto wide = [this](std::initializer_list<const char*> samples) {
    int widest = 0;
    for (const char* sample : samples) {
      widest = std::max(widest, Traffic_table->fontMetrics().horizontalAdvance(sample));
    }
    return widest + 10;
  };
  Traffic_table->setColumnWidth(TrafficModel::kTime, wide({"Time (s)", "0000.000"}));
  Traffic_table->setColumnWidth(TrafficModel::kHub, wide({"Hub", "from 255"}));
  Traffic_table->setColumnWidth(TrafficModel::kMessage, wide({"GetMotorEncoderPosition_RSP"}));
  Traffic_table->setColumnWidth(TrafficModel::kRoundTrip, wide({"Round trip", "000.00 ms"}));
  layout->addWidget(Traffic_table, 1);
  setWidget(content);

  const auto refilter = [this] { filter_.setFilters(Hub_filter->text(), Message_filter->text()); };
  connect(Hub_filter, &QLineEdit::textChanged, this, refilter);
  connect(Message_filter, &QLineEdit::textChanged, this, refilter);
  connect(save, &QPushButton::clicked, this, [this] { saveAs(); });
  connect(&timer_, &QTimer::timeout, this, [this] {
    // Must be read before the append, which can raise the maximum. At 40 of 40 the table follows
    // the new rows; at 25 of 40 the user has scrolled back to read, and the view is not sent to
    // the end.
    const bool atEnd = Traffic_table->verticalScrollBar() == nullptr ||
                       Traffic_table->verticalScrollBar()->value() ==
                           Traffic_table->verticalScrollBar()->maximum();
    model_.append(takeNew_());
    if (atEnd) Traffic_table->scrollToBottom();
  });
  timer_.start(kUpdateMilliseconds);
}

// Returns whether the file was written; on failure `why`, if given, gets the file's error text.
bool TrafficDock::save(const QString& path, QString* why) const {
  QFile file(path);
  // Called right where a step fails, while the file still holds that step's error.
  const auto failed = [&] {
    if (why) *why = file.errorString();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return failed();
  QByteArray text;
  for (int row = 0; row < filter_.rowCount(); ++row) {
    // Rows are counted as the filter shows them and must be mapped back: with the model's first
    // two rows hidden, row 0 here is row 2 there.
    const int source = filter_.mapToSource(filter_.index(row, 0)).row();
    text += QByteArray::fromStdString(toJsonLine(model_.line(source))) + '\n';
  }
  // Written whole and flushed, or a failure: a full disk refuses the bytes only then.
  if (file.write(text) != text.size() || !file.flush()) return failed();
  file.close();
  // Closing can fail too, so the error state is looked at once more after it.
  return file.error() == QFileDevice::NoError || failed();
}

void TrafficDock::saveAs() {
  const QString path = QFileDialog::getSaveFileName(this, "Save traffic", "traffic.jsonl",
                                                    "JSON lines (*.jsonl);;all files (*)");
  QString why;
  // An empty path means that the dialog was cancelled; nothing is written and no warning appears.
  if (!path.isEmpty() && !save(path, &why)) {
    QMessageBox::warning(this, "Save traffic", "Could not write " + path + ": " + why + ".");
  }
}

}  // namespace nuv::console
