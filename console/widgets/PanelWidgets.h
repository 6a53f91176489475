#pragma once

// Small pieces the panels share: typed numbers, entries, sliders, widths in characters,
// the sunken frames that hold the panels in a tab, the text of an unreadable value.

#include <optional>
#include <string>
#include <vector>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QString;
class QWidget;

namespace nuv::console {

// Tints a panel of hub `module` while the hub does not answer, with a tooltip saying so;
// clears both once it answers again.
void showHubAnswering(QWidget& panel, int module, bool answering);

// Frames a panel in red while its last command was not confirmed by the hub (`failure`
// says how), with a tooltip saying so; clears it on the next confirmed command. What the
// panel's inputs show is what was asked, not what the hub did.
void showCommandConfirmed(QWidget& panel, const std::optional<std::string>& failure);

// Makes wheel turns over `slider` scroll the page instead of moving the slider: a notch
// of the wheel must not drive a motor or a servo.
void ignoreWheel(QSlider& slider);

// The narrowest a motor or servo slider gets: a power range of 64000 on a shorter slider
// cannot be set with care. A tab too narrow for its panels scrolls instead.
inline constexpr int kSliderMinimumWidth = 120;

// For each hub (by module number), the panels `panelsOf` gives, tinted as above.
template <class PanelsOf>
void showAnswering(const std::vector<bool>& answering, PanelsOf panelsOf) {
  for (int module = 0; module < static_cast<int>(answering.size()); ++module) {
    for (QWidget* panel : panelsOf(module)) {
      if (panel != nullptr) showHubAnswering(*panel, module, answering[module]);
    }
  }
}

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
