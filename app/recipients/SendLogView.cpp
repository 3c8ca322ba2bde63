/*
 * Keeps every log line in lines_ and copies to the text box only those past shownLines_: at once
 * while the box is visible, otherwise all together when it is next shown. ClearLines empties both
 * and resets the count so they stay in step.
 */
#include "app/recipients/SendLogView.h"

#include <QPalette>
#include <QStringList>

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

void SendLogView::AppendLine(std::string line) {
  lines_.push_back(std::move(line));
  if (isVisible()) ShowPendingLines();
}

void SendLogView::ClearLines() {
  lines_.clear();
  shownLines_ = 0;
  clear();
}

void SendLogView::showEvent(QShowEvent* event) {
  ShowPendingLines();
  QPlainTextEdit::showEvent(event);
}

void SendLogView::ShowPendingLines() {
  if (shownLines_ == lines_.size()) return;
  QStringList pending;
  pending.reserve(static_cast<qsizetype>(lines_.size() - shownLines_));
  for (size_t i = shownLines_; i < lines_.size(); ++i) pending.append(platform::qt::ToQString(lines_[i]));
  appendPlainText(pending.join(QLatin1Char('\n')));
  shownLines_ = lines_.size();
}

}  // namespace recipients
