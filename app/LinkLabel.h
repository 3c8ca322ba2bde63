#pragma once
#include <QLabel>

namespace app {

// A label that runs a command when clicked with the left button, or when
// it has keyboard focus and Space or Enter is pressed.
class ClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A link label: underlined, in the highlight colour, with a hand cursor.
// It turns purple once the address its click stands for has been opened.
class LinkLabel : public ClickLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

  bool Visited() const { return visited_; }
  void SetVisited(bool visited);

  static QColor VisitedColor() { return QColor(128, 0, 128); }

 protected:
  // Keeps the underline whatever font the label is given.
  void changeEvent(QEvent* event) override;

 private:
  void ApplyColor();
  bool visited_ = false;
};

}  // namespace app
