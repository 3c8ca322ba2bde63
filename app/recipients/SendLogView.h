#pragma once
#include <QPlainTextEdit>
#include <string>
#include <vector>

namespace recipients {

// A send log: a read-only text box whose lines are kept as the campaign
// wrote them, in code page bytes, so that saving or reloading it gives back
// exactly those bytes. The box only shows them, and only once it is on
// screen: a campaign appends a line per recipient while the log tab is
// usually hidden, and laying out text nobody sees would cost every row.
class SendLogView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit SendLogView(QWidget* parent = nullptr);

  void AppendLine(std::string line);
  const std::vector<std::string>& Lines() const { return lines_; }
  void ClearLines();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPendingLines();

  std::vector<std::string> lines_;
  size_t shownLines_ = 0;
};

}  // namespace recipients
