/*
 * A read-only, unwrapped text view in tool-tip colours that shows each appended line and also
 * keeps it in lines_.
 */
#include "recipients/SendLogView.h"

#include <QPalette>

#include "platform/qt/TextBoundary.h"

namespace recipients {

SendLogView::SendLogView(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::Text, colours.color(QPalette::ToolTipText));
  setPalette(colours);
}

// The line is shown before it is moved into lines_, because after the move it would be empty.
void SendLogView::AppendLine(std::string line) {
  appendPlainText(platform::qt::ToQString(line));
  lines_.push_back(std::move(line));
}

void SendLogView::ClearLines() {
  lines_.clear();
  clear();
}

}  // namespace recipients
