/*
 * Provides labels that act as buttons. ClickLabel emits Clicked on a left-button release inside
 * it, or on Space or Enter while it has focus. LinkLabel adds an underline that survives font
 * changes and a text colour chosen by its visited state.
 */
#include "app/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Tab can reach the label, which makes the keyboard path in keyPressEvent usable.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(text);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press dragged off the label and released outside it emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

void ClickLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit Clicked();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : ClickLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  ApplyColor();
}

void LinkLabel::SetVisited(bool visited) {
  visited_ = visited;
  ApplyColor();
}

void LinkLabel::changeEvent(QEvent* event) {
  ClickLabel::changeEvent(event);
  // The setFont below raises another FontChange, which stops here because the font is then
  // underlined.
  if (event->type() == QEvent::FontChange && !font().underline()) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
  }
}

void LinkLabel::ApplyColor() {
  QPalette colors = palette();
  // An unvisited link takes the current palette's active highlight colour, painted as the label's
  // text colour.
  const QColor ink = visited_ ? VisitedColor() : colors.color(QPalette::Active, QPalette::Highlight);
  colors.setColor(QPalette::WindowText, ink);
  setPalette(colors);
}

}  // namespace app
