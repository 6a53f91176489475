#pragma once

// Small pieces the panels share: typed numbers, entries, sliders, widths in characters,
// the sunken frames that hold the panels in a tab, the text of an unreadable value.

#include <optional>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QString;
class QWidget;

namespace nuv::console {

// What a readout shows when its hub gave no usable answer.
inline constexpr const char* kNoAnswerText = "no answer";

// The number typed in an entry, blanks around it ignored; nothing for text that is not
// a finite number.
std::optional<double> typedNumber(const QString& text);

// Replaces the entry's text by the value with two decimals ("%.2f").
void writeNumber(QLineEdit& entry, double value);

// Moves the slider to the value, rounded to a whole step and clamped to the slider's
// range, and runs its change handlers with that value, also when the slider already
// stood there.
void moveSlider(QSlider& slider, double value);

// A new entry named `name` (object and accessible name), `characters` wide.
QLineEdit* namedEntry(const QString& name, int characters, QWidget* parent);

// A "set" button named `name`, 3 characters wide, laid over the right end of the entry
// at (row, column) of the grid; the entry's text stays clear of it.
QPushButton* addSetButton(QGridLayout& grid, QLineEdit& entry, int row, int column,
                          const QString& name);

// The width of `characters` average characters of the widget's font.
int charactersWide(const QWidget& widget, int characters);

// Puts the panel, filling it, into a new frame at (row, column) of a tab's grid: sunken,
// with a 5 px border, filling its cell. Its row and column share the tab evenly.
void addPanelFrame(QGridLayout& grid, int row, int column, QWidget& panel);

}  // namespace nuv::console
