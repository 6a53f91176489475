/*
 * Lists the self-test runs kept in a history database, opens one as an HTML report and plots one
 * measurement of its hub over time. Every read is handed to the query object as a function that
 * works on the store, with one function for the result and one for an error. Opening a database
 * asks for its measurements and then its runs; the arriving runs fill the table, select the first
 * row and start the plot. Row n of the table stands for element n of runs_, so the two must change
 * together.
 */
#include "console/history/HistoryDialog.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>
#include <optional>

#include "console/history/HistoryQueries.h"
#include "console/history/HistorySettings.h"
#include "history/DatabaseUrl.h"
#include "history/RunKeeper.h"
#include "selftest/ReportHtml.h"

namespace nuv::console {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Gives the chart's x value: milliseconds since the epoch, the unit QDateTimeAxis works in.
qint64 msecsOf(const std::string& iso) {
  return QDateTime::fromString(text(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// "DQ0042 / 2", or "2" through a port without a USB serial number.
QString hubText(const std::string& bridgeSerial, int address) {
  return bridgeSerial.empty() ? QString::number(address)
                              : text(bridgeSerial) + " / " + QString::number(address);
}

// "battery" for the check battery's limit battery, "motor 0: motor current" for the check
// motor 0's limit motor_current.
QString measurementName(const std::string& check, const std::string& quantity) {
  QString limit = text(quantity);
  limit.replace('_', ' ');
  return limit == text(check) ? limit : text(check) + ": " + limit;
}

using Kind = HistoryQueries::Kind;
using Quantities = std::vector<std::pair<std::string, std::string>>;
using Points = std::vector<history::MeasurementPoint>;

// The runs a listing found, and the database as its user knows it.
struct Listing {
  // Their order here becomes the order of the table's rows.
  std::vector<history::RunSummary> runs;
  std::string database;
};

// The chart has no owner until showChart() hands it to the view.
QChart* titledChart(const QString& title) {
  auto* chart = new QChart;
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setTitle(title);
  return chart;
}

// The values of `quantity` over time, with the limits of the latest run across the whole time
// axis.
QChart* trendChart(const QString& title, const QString& quantity, const Points& points) {
  QChart* chart = titledChart(title);
  auto* values = new QLineSeries;
  values->setName(quantity);
  values->setPointsVisible(true);  // a single run is a point, which a line alone does not draw
  std::optional<double> low, high;
  for (const auto& point : points) {
    values->append(static_cast<qreal>(msecsOf(point.startedAt)), point.value);
    // Each point overwrites the limits, so the last one decides: low limits of 3.0 and then 3.2
    // draw one line at 3.2. The points must therefore come oldest first.
    low = point.low;
    high = point.high;
  }
  // A series and an axis must both belong to the chart before they can be attached to each other.
  chart->addSeries(values);
  auto* time = new QDateTimeAxis;
  time->setFormat("yyyy-MM-dd HH:mm");
  auto* axis = new QValueAxis;
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(axis, Qt::AlignLeft);
  values->attachAxis(time);
  values->attachAxis(axis);
  for (const auto& [limit, name] : {std::pair{low, "low limit"}, std::pair{high, "high limit"}}) {
    // A missing limit gets no line, and without values there is no first or last point to draw it
    // between.
    if (!limit || values->count() == 0) continue;
    auto* line = new QLineSeries;
    line->setName(name);
    line->append(values->at(0).x(), *limit);
    line->append(values->at(values->count() - 1).x(), *limit);
    QPen pen(Qt::red);
    pen.setStyle(Qt::DashLine);
    line->setPen(pen);
    chart->addSeries(line);
    // Sharing the values' axes puts the line at its true height on the same scale.
    line->attachAxis(time);
    line->attachAxis(axis);
  }
  // One point gives the time axis no width, so it is widened by 3600000 ms, one hour, to each
  // side: a run at 12:00 is shown between 11:00 and 13:00.
  if (values->count() == 1) {
    const qreal x = values->at(0).x();
    time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x) - 3600000),
                   QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(x) + 3600000));
  }
  return chart;
}

}  // namespace

HistoryDialog::HistoryDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("History_dialog");
  setWindowTitle("Self-test history");
  setModal(false);
  queries_ = new HistoryQueries(this);
  // showReport below calls openPage when a report is shown, so replacing openPage alone changes
  // how the page is opened.
  openPage = [](const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  };
  showReport = [this](const QString& html) {
    // A file of its own for every report opened: one still open in the browser stays as it is.
    QTemporaryFile file(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                            .filePath("nuv-selftest-run-XXXXXX.html"));
    // Otherwise the file would be deleted at the end of this function, while the browser may still
    // have to read it.
    file.setAutoRemove(false);
    const QByteArray bytes = html.toUtf8();
    // write() may only fill a buffer, so flush() is checked as well; a short write counts as a
    // failure.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
      showError("Could not write the report to " + file.fileName());
      return;
    }
    const QString path = QDir::toNativeSeparators(file.fileName());
    file.close();
    History_status->setText(openPage(path)
                                ? "The report is open in the browser: " + path
                                : "No browser could be started; the report is at " + path);
  };

  History_database = new QLineEdit(shownHistoryDatabase(), this);
  History_database->setObjectName("History_database");
  History_database->setToolTip(
      "An SQLite file, or a postgresql:// URL of the team's server. The password is not "
      "kept: give it in PGPASSWORD or ~/.pgpass.");
  auto* use = new QPushButton("Use", this);
  use->setObjectName("History_use");
  // The choice is stored first; openDatabase() then reads the same field itself, so the stored and
  // the opened database come from one text.
  connect(use, &QPushButton::clicked, this, [this] {
    setHistoryDatabase(historyDatabaseFor(History_database->text()));
    openDatabase();
  });
  auto* databaseRow = new QHBoxLayout;
  databaseRow->addWidget(History_database, 1);
  databaseRow->addWidget(use);

  History_hub = new QLineEdit(this);
  History_hub->setObjectName("History_hub");
  History_hub->setPlaceholderText("any hub bridge (USB serial number)");
  History_verdict = new QComboBox(this);
  History_verdict->setObjectName("History_verdict");
  History_verdict->addItems({"any", "PASS", "FAIL", "INCOMPLETE"});
  History_since = new QLineEdit(this);
  History_since->setObjectName("History_since");
  History_since->setPlaceholderText("YYYY-MM-DD");
  for (QLineEdit* edit : {History_hub, History_since}) {
    // editingFinished comes with Enter or when the field loses the focus, so the runs are not
    // listed anew for every key typed.
    connect(edit, &QLineEdit::editingFinished, this, [this] { refresh(); });
  }
  // Connected after the items are added: the first item added becomes the current one, and that
  // signal would call refresh() before the rest of the window exists.
  connect(History_verdict, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel("Hub", this));
  filters->addWidget(History_hub, 1);
  filters->addWidget(new QLabel("Verdict", this));
  filters->addWidget(History_verdict);
  filters->addWidget(new QLabel("Since", this));
  filters->addWidget(History_since);

  // The seven columns must match the order and number of the cells that showRuns() fills in.
  History_runs = new QTableWidget(0, 7, this);
  History_runs->setObjectName("History_runs");
  History_runs->setHorizontalHeaderLabels(
      {"Started (UTC)", "Hub", "Verdict", "Failed", "Station", "Operator", "Run"});
  History_runs->horizontalHeader()->setStretchLastSection(true);
  History_runs->verticalHeader()->hide();
  // With editing off, a double click opens the report and not a cell editor.
  History_runs->setEditTriggers(QAbstractItemView::NoEditTriggers);
  History_runs->setSelectionBehavior(QAbstractItemView::SelectRows);
  History_runs->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(History_runs, &QTableWidget::itemSelectionChanged, this, [this] { plotTrend(); });
  connect(History_runs, &QTableWidget::cellDoubleClicked, this, [this] { openReport(); });

  History_open = new QPushButton("Open report", this);
  History_open->setObjectName("History_open");
  connect(History_open, &QPushButton::clicked, this, [this] { openReport(); });
  connect(queries_, &HistoryQueries::busyChanged, History_open,
          [this](bool busy) { History_open->setEnabled(!busy); });
  History_measurement = new QComboBox(this);
  History_measurement->setObjectName("History_measurement");
  connect(History_measurement, &QComboBox::currentIndexChanged, this, [this] { plotTrend(); });
  auto* actions = new QHBoxLayout;
  actions->addWidget(History_open);
  actions->addStretch(1);
  actions->addWidget(new QLabel("Plot", this));
  actions->addWidget(History_measurement);

  History_trend = new QChartView(new QChart, this);
  History_trend->setObjectName("History_trend");
  History_trend->setMinimumHeight(260);
  History_status = new QLabel(this);
  History_status->setObjectName("History_status");
  History_status->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow("Database", databaseRow);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(filters);
  layout->addWidget(History_runs, 1);
  layout->addLayout(actions);
  layout->addWidget(History_trend, 1);
  layout->addWidget(History_status);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setObjectName("History_close");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  resize(900, 720);
  // Must stay last: it uses the table, the measurement box, the chart and the status label made
  // above.
  openDatabase();
}

// Shows the message and empties the list, so rows from an earlier answer do not stand beside it.
// With runs_ empty, openReport() and plotTrend() find no run to work on.
void HistoryDialog::showError(const QString& message) {
  History_status->setText(message);
  History_runs->setRowCount(0);
  runs_.clear();
}

void HistoryDialog::openDatabase() {
  const std::string url = historyDatabaseFor(History_database->text()).toStdString();
  // The status texts use this shown form, while the query object gets the full URL.
  database_ = text(history::shownUrl(url));
  // The database is opened before the two questions below, which are meant for it and not for the
  // one used before.
  queries_->open(url);
  History_runs->setRowCount(0);
  runs_.clear();
  // Clearing a filled box changes its current index, which calls plotTrend(); with no measurement
  // chosen it blanks the chart.
  History_measurement->clear();
  queries_->ask<Quantities>(
      Kind::Measurements, [](const history::HistoryStore& store) { return store.quantities(); },
      [this](const Quantities& quantities) {
        for (const auto& [check, quantity] : quantities) {
          // The stored names travel with the item as a pair, because the displayed name has its
          // underscores replaced and cannot be turned back reliably. The first item added becomes
          // current and so calls plotTrend().
          History_measurement->addItem(measurementName(check, quantity),
                                       QStringList{text(check), text(quantity)});
        }
      },
      [this](const QString& error) { showError(error); });
  // Either answer may come first. If the measurements do, plotTrend() finds no run yet and
  // showRuns() calls it again; if the runs do, the first measurement added starts the plot.
  refresh();
}

void HistoryDialog::refresh() {
  history::RunFilter filter;
  if (!History_hub->text().trimmed().isEmpty()) {
    filter.bridgeSerial = History_hub->text().trimmed().toStdString();
  }
  // Index 0 is "any" and sets no verdict in the filter; index 2 sends "FAIL". Blank text fields
  // likewise leave their part of the filter unset.
  if (History_verdict->currentIndex() > 0) {
    filter.verdict = History_verdict->currentText().toStdString();
  }
  if (!History_since->text().trimmed().isEmpty()) {
    filter.since = History_since->text().trimmed().toStdString();
  }
  History_status->setText("Reading the runs in " + database_ + "…");
  queries_->ask<Listing>(
      Kind::Runs,
      [filter](const history::HistoryStore& store) {
        // The name is read from the same store as the runs, so the status line names the database
        // that really gave them. The filter is a copy, untouched by later edits in the window.
        return Listing{store.list(filter), store.database().name()};
      },
      [this](Listing listing) { showRuns(std::move(listing.runs), listing.database); },
      [this](const QString& error) { showError(error); });
}

void HistoryDialog::showRuns(std::vector<history::RunSummary> runs, const std::string& database) {
  // Set before the table changes, since a change of selection calls plotTrend(), which looks its
  // row up in runs_.
  runs_ = std::move(runs);
  History_runs->setRowCount(static_cast<int>(runs_.size()));
  for (int row = 0; row < History_runs->rowCount(); ++row) {
    const auto& run = runs_[static_cast<std::size_t>(row)];
    // One cell per column, in the header's order. A run ended by an interrupt reads INTERRUPTED in
    // place of its stored verdict.
    const QString cells[] = {
        text(run.startedAt),
        hubText(run.bridgeSerial, run.hubAddress),
        run.endedBy == history::kEndedByInterrupt ? "INTERRUPTED" : text(run.verdict),
        QString::number(run.failedChecks),
        text(run.station),
        text(run.operatorName),
        text(run.id)};
    for (int column = 0; column < 7; ++column) {
      // The table owns its items and deletes the one replaced here.
      History_runs->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
  }
  History_runs->resizeColumnsToContents();
  // For example "1 run in" or "12 runs in", then the database name. It is kept so that
  // openReport() can put it back after its own message.
  runsStatus_ = QString("%1 %2 in %3")
                    .arg(runs_.size())
                    .arg(runs_.size() == 1 ? "run" : "runs")
                    .arg(text(database));
  History_status->setText(runsStatus_);
  if (!runs_.empty()) History_runs->selectRow(0);
  // Needed besides the selection signal: if row 0 was already selected, selecting it again raises
  // none although its run may be another, and an empty list must clear the chart.
  plotTrend();
}

void HistoryDialog::openReport() {
  const int row = History_runs->currentRow();
  // currentRow() is -1 when no cell is current.
  if (row < 0 || row >= static_cast<int>(runs_.size())) return;
  // Copied, because runs_ may hold another listing by the time the answer arrives.
  const std::string id = runs_[static_cast<std::size_t>(row)].id;
  const QString reading = "Reading run " + text(id) + " from " + database_ + "…";
  History_status->setText(reading);
  queries_->ask<std::optional<history::RunRecord>>(
      Kind::Report, [id](const history::HistoryStore& store) { return store.load(id); },
      [this, id, reading](const std::optional<history::RunRecord>& record) {
        // The run can have been removed from the database since it was listed.
        if (!record) {
          History_status->setText("Run " + text(id) + " is no longer in " + database_ + ".");
          return;
        }
        // The count of runs returns only if the label still shows this call's own message; a newer
        // message stays. This precedes showReport(), which writes its own status.
        if (History_status->text() == reading) History_status->setText(runsStatus_);
        showReport(QString::fromStdString(selftest::reportHtml(history::reportOf(*record))));
      },
      [this](const QString& error) { History_status->setText(error); });
}

void HistoryDialog::plotTrend() {
  const QStringList measurement = History_measurement->currentData().toStringList();
  const int row = History_runs->currentRow();
  // An empty measurement box yields an empty list here, so size 2 means that a check and a
  // quantity are chosen.
  if (measurement.size() != 2 || row < 0 || row >= static_cast<int>(runs_.size())) {
    // Without this, the answer to a trend asked for earlier could still be drawn over the blank
    // chart.
    queries_->forget(Kind::Trend);
    showChart(titledChart(""));
    return;
  }
  const auto& chosen = runs_[static_cast<std::size_t>(row)];
  const QString title = measurement[0] + " · " + measurement[1] + " of hub " +
                        hubText(chosen.bridgeSerial, chosen.hubAddress);
  // Stands in until the answer arrives, so the previous run's curve is not seen under the new
  // choice.
  showChart(titledChart(title + ": reading…"));
  queries_->ask<Points>(
      Kind::Trend,
      [check = measurement[0].toStdString(), quantity = measurement[1].toStdString(),
       bridgeSerial = chosen.bridgeSerial,
       address = chosen.hubAddress](const history::HistoryStore& store) {
        auto points = store.measurement(check, quantity, std::nullopt);
        // Serial number and address must both match: "DQ0042 / 1" and "DQ0042 / 2" share a bridge
        // but are different hubs. Both are captured as copies, as the reference into runs_ may not
        // outlive this call.
        std::erase_if(points, [&](const history::MeasurementPoint& point) {
          return point.bridgeSerial != bridgeSerial || point.hubAddress != address;
        });
        return points;
      },
      [this, title, quantity = measurement[1]](const Points& points) {
        showChart(trendChart(title, quantity, points));
      },
      [this, title](const QString& error) {
        // Replaces the "reading…" title; the list of runs stays, unlike after showError().
        showChart(titledChart(title));
        History_status->setText(error);
      });
}

void HistoryDialog::showChart(QChart* chart) {
  QChart* old = History_trend->chart();
  // setChart() takes ownership of the new chart and releases the old one to the caller, so the old
  // one is fetched before and deleted only after the view has let go of it.
  History_trend->setChart(chart);
  delete old;
}

}  // namespace nuv::console
