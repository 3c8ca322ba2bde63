/*
 * Keeps the main window's shape in the ini file's MAINWINDOW section and moves it between that
 * file and a live QMainWindow. ReadWindowShape and WriteWindowShape convert between the file and a
 * WindowShape. ShapeOf captures the shape from the window, and ApplyWindowShape puts a stored
 * shape back. The splitter and the list are found by object name; when either is absent, its part
 * is skipped. ApplyWindowShape sets the column widths before it sizes the splitter, because
 * ListWidthNeeded sums those widths.
 */
#include "app/WindowShape.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "platform/IniFile.h"
#include "recipients/RecipientList.h"

namespace app {

namespace {

using recipients::TRecipientList;

// A stored width or height outside these is a damaged file, not a wish.
constexpr int kSmallest = 100;
constexpr int kLargest = 20000;

// Yields 0 for a missing key, text that is not a number, or a value outside kSmallest..kLargest;
// for example, a stored "50" reads as 0, so the caller treats the size as not stored.
int ReadNumber(const std::string& path, const char* key) {
  const std::string text = platform::IniFile::ReadString(path, window_key::kSection, key, "");
  bool ok = false;
  const int value = QString::fromStdString(text).toInt(&ok);
  return ok && value >= kSmallest && value <= kLargest ? value : 0;
}

// Reads all or nothing: a wrong count or any bad part gives an empty list. For example, "300,abc"
// with a count of 2 reads as empty. A missing key splits into one empty part, which fails either
// the count or toInt. Each part only has to be at least 1, unlike a window size.
QList<int> ReadNumbers(const std::string& path, const char* key, qsizetype count) {
  const QStringList parts =
      QString::fromStdString(platform::IniFile::ReadString(path, window_key::kSection, key, "")).split(QLatin1Char(','));
  if (parts.size() != count) return {};
  QList<int> numbers;
  for (const QString& part : parts) {
    bool ok = false;
    const int value = part.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > kLargest) return {};
    numbers << value;
  }
  return numbers;
}

std::string Joined(const QList<int>& numbers) {
  QStringList parts;
  for (int number : numbers) parts << QString::number(number);
  return parts.join(QLatin1Char(',')).toStdString();
}

QSplitter* SplitterOf(const QMainWindow* window) { return window->findChild<QSplitter*>(QStringLiteral("Splitter1")); }
QTreeView* ListOf(const QMainWindow* window) { return window->findChild<QTreeView*>(QStringLiteral("ListView1")); }

}  // namespace

// The size is kept only when both the width and the height pass the check. Maximized is true only
// for the exact text "1".
WindowShape ReadWindowShape(const std::string& iniPath) {
  WindowShape shape;
  const int width = ReadNumber(iniPath, window_key::kWidth);
  const int height = ReadNumber(iniPath, window_key::kHeight);
  if (width > 0 && height > 0) shape.size = QSize(width, height);
  shape.maximized = platform::IniFile::ReadString(iniPath, window_key::kSection, window_key::kMaximized, "0") == "1";
  shape.splitter = ReadNumbers(iniPath, window_key::kSplitter, 2);
  shape.listColumns = ReadNumbers(iniPath, window_key::kColumns, TRecipientList::kColumnCount);
  return shape;
}

// Parts that are not stored are not written, so values already in the file stay. The maximized
// flag is written every time.
void WriteWindowShape(const std::string& iniPath, const WindowShape& shape) {
  using platform::IniFile;
  if (shape.size.isValid()) {
    IniFile::WriteString(iniPath, window_key::kSection, window_key::kWidth, std::to_string(shape.size.width()));
    IniFile::WriteString(iniPath, window_key::kSection, window_key::kHeight, std::to_string(shape.size.height()));
  }
  IniFile::WriteString(iniPath, window_key::kSection, window_key::kMaximized, shape.maximized ? "1" : "0");
  if (!shape.splitter.isEmpty()) IniFile::WriteString(iniPath, window_key::kSection, window_key::kSplitter, Joined(shape.splitter));
  if (!shape.listColumns.isEmpty()) {
    IniFile::WriteString(iniPath, window_key::kSection, window_key::kColumns, Joined(shape.listColumns));
  }
}

// For example, with nothing stored and a wanted size of 800x500, the result is 1000x680. A 900x600
// available area then bounds it to 900x600, taking the smaller value in each dimension.
QSize OpeningSize(QSize wanted, QSize stored, const QRect& available) {
  QSize size = stored.isValid() ? stored : wanted.expandedTo(kMinimumOpeningSize);
  if (available.isValid()) size = size.boundedTo(available.size());
  return size;
}

void FitListColumns(QTreeView* view) {
  const QFontMetrics metrics(view->font());
  const QStyle* style = view->style();
  // Cell margins on both sides, as the style draws them.
  const int padding = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 8;
  // The room for the check box and the picture that come before a name. Each column gets the
  // larger of its header's hint and its sample text plus padding.
  const int tick = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4;
  const int picture = view->iconSize().width() + 4;
  const struct {
    int column;
    int content;
  } columns[] = {
      {TRecipientList::kNameColumn, tick + picture + metrics.horizontalAdvance(QStringLiteral("欧阳小明"))},
      {TRecipientList::kAddressColumn, metrics.horizontalAdvance(QStringLiteral("zhang.xiaoming@example.com"))},
      {TRecipientList::kResultColumn, metrics.horizontalAdvance(QStringLiteral("收件人地址不存在"))},
  };
  for (const auto& entry : columns) {
    const int header = view->header()->sectionSizeHint(entry.column);
    view->setColumnWidth(entry.column, std::max(header, entry.content + padding));
  }
}

// Adds up every column, then adds the vertical scroll bar, both sides of the frame and a few
// pixels of slack.
int ListWidthNeeded(const QTreeView* view) {
  int width = 0;
  for (int c = 0; c < TRecipientList::kColumnCount; ++c) width += view->columnWidth(c);
  const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
  return width + scrollBar + 2 * view->frameWidth() + 4;
}

WindowShape ShapeOf(const QMainWindow* window) {
  WindowShape shape;
  shape.maximized = window->isMaximized();
  // A maximised window stores its normal geometry, so it is restored to that size rather than to
  // the size of the screen.
  shape.size = shape.maximized ? window->normalGeometry().size() : window->size();
  if (const QSplitter* splitter = SplitterOf(window)) shape.splitter = splitter->sizes();
  if (const QTreeView* list = ListOf(window)) {
    for (int c = 0; c < TRecipientList::kColumnCount; ++c) shape.listColumns << list->columnWidth(c);
  }
  // A window never shown has no sizes worth keeping.
  if (shape.splitter.size() != 2 || shape.splitter.contains(0)) shape.splitter.clear();
  return shape;
}

void ApplyWindowShape(QMainWindow* window, const WindowShape& stored) {
  QTreeView* list = ListOf(window);
  if (list != nullptr) {
    if (stored.listColumns.size() == TRecipientList::kColumnCount) {
      for (int c = 0; c < TRecipientList::kColumnCount; ++c) list->setColumnWidth(c, stored.listColumns[c]);
    } else {
      FitListColumns(list);
    }
  }
  // Centres the window on the available area. The max calls keep its top-left corner inside that
  // area.
  const QScreen* screen = window->screen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
  const QSize size = OpeningSize(window->sizeHint(), stored.size, available);
  window->resize(size);
  if (available.isValid()) {
    QRect frame(QPoint(), size);
    frame.moveCenter(available.center());
    window->move(std::max(frame.left(), available.left()), std::max(frame.top(), available.top()));
  }
  if (QSplitter* splitter = SplitterOf(window)) {
    if (stored.splitter.size() == 2) {
      splitter->setSizes(stored.splitter);
    } else if (list != nullptr) {
      const int listWidth = ListWidthNeeded(list);
      // The list gets the width it needs and the message gets the rest, at least 1. For example, a
      // width of 1000 with a list of 620 gives {620, 380}.
      splitter->setSizes({listWidth, std::max(1, size.width() - listWidth)});
    }
  }
  // Maximising comes after the resize, so the window returns to the stored or fitted size when it
  // is un-maximised.
  if (stored.maximized) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

}  // namespace app
