#pragma once
#include <QList>
#include <QRect>
#include <QSize>
#include <string>

class QMainWindow;
class QTreeView;

namespace app {

// What the main window remembers of its shape between runs, in Setup.ini's
// section [MAINWINDOW]: its size, whether it was maximised, the split between
// the list and the message, and the widths of the list's columns. A file
// without the section (every file written before) opens at the fitted size.
struct WindowShape {
  QSize size;  // invalid: none stored
  bool maximized = false;
  QList<int> splitter;      // empty: none stored
  QList<int> listColumns;   // 姓名, 邮件地址, 结果; empty: none stored

  bool operator==(const WindowShape&) const = default;
};

namespace window_key {
inline constexpr const char* kSection = "MAINWINDOW";
inline constexpr const char* kWidth = "WIDTH";
inline constexpr const char* kHeight = "HEIGHT";
inline constexpr const char* kMaximized = "MAXIMIZED";
inline constexpr const char* kSplitter = "SPLITTER";
inline constexpr const char* kColumns = "COLUMNS";
}  // namespace window_key

// The smallest size the window opens at where the screen has room for it:
// the list with its 结果 column beside a message that can be read.
inline constexpr QSize kMinimumOpeningSize(1000, 680);

// A value that is not a number, or not a sane size, reads as not stored.
WindowShape ReadWindowShape(const std::string& iniPath);
// Throws platform::IniFileError when the file cannot be written.
void WriteWindowShape(const std::string& iniPath, const WindowShape& shape);

// The size to open at: the stored size, else what the contents want but at
// least kMinimumOpeningSize; never beyond the available screen.
QSize OpeningSize(QSize wanted, QSize stored, const QRect& available);

// The list's first columns sized to what they show (a long address, a
// Chinese name with its tick and picture, a result), and the width the
// list needs to show them all without scrolling sideways.
void FitListColumns(QTreeView* view);
int ListWidthNeeded(const QTreeView* view);

// The window's shape now, and the shape put back on it. The splitter and
// the list are found by their object names (Splitter1, ListView1).
WindowShape ShapeOf(const QMainWindow* window);
void ApplyWindowShape(QMainWindow* window, const WindowShape& stored);

}  // namespace app
