/*
 * Draws the list tool bar's icons at run time: ToolBarIcon hands DrawnIcon a callback that paints
 * the chosen icon through Paint. Each painter routine draws on a grid of roughly 16 by 16 units,
 * and the smaller shapes (a person, a badge, a page, an arrow, a check box, a tick) are combined
 * into the larger icons.
 */
#include "app/ToolIcons.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/qt/DrawnIcon.h"

namespace app {

namespace {

const QColor kInk(60, 70, 90);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 40, 40);
const QColor kBlue(40, 100, 190);

void Person(QPainter& p) {
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(QColor(240, 200, 150));
  p.drawEllipse(QRectF(3, 1.5, 6, 6));
  p.setBrush(kBlue);
  // Qt angles are in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the ellipse,
  // drawn as the shoulders.
  p.drawChord(QRectF(0.5, 8, 11, 12), 0, 180 * 16);
}

void Badge(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
  // The white pen is left set for the caller, which draws the plus or cross on the badge with it.
  p.setPen(QPen(Qt::white, 1.4));
}

void Add(QPainter& p) {
  Person(p);
  Badge(p, kGreen);
  p.drawLine(QPointF(12, 10), QPointF(12, 14));
  p.drawLine(QPointF(10, 12), QPointF(14, 12));
}

void Edit(QPainter& p) {
  Person(p);
  p.setPen(QPen(QColor(120, 80, 20), 0.8));
  p.setBrush(QColor(240, 190, 60));
  QPainterPath pencil;
  pencil.moveTo(9, 15);
  pencil.lineTo(9.5, 12.5);
  pencil.lineTo(14.5, 7.5);
  pencil.lineTo(16, 9);
  pencil.lineTo(11, 14);
  pencil.closeSubpath();
  p.drawPath(pencil);
}

void Delete(QPainter& p) {
  Person(p);
  Badge(p, kRed);
  p.drawLine(QPointF(10.5, 10.5), QPointF(13.5, 13.5));
  p.drawLine(QPointF(13.5, 10.5), QPointF(10.5, 13.5));
}

void Page(QPainter& p) {
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 1.5, 9, 13));
  p.setPen(QPen(QColor(150, 150, 150), 0.8));
  // Lines at y = 4.5, 7, 9.5 and 12; the next step, 14.5, is past 13, so the page has four lines.
  for (double y = 4.5; y < 13; y += 2.5) p.drawLine(QPointF(3, y), QPointF(9, y));
}

void Arrow(QPainter& p, bool down) {
  p.setPen(QPen(kGreen, 1.8, Qt::SolidLine, Qt::RoundCap));
  // Down: the tip at 14 and the wings at 11. Up: the tip at 5 and the wings at 8.
  const double tip = down ? 14 : 5;
  const double tail = down ? 5 : 14;
  p.drawLine(QPointF(13, tail), QPointF(13, tip));
  const double wing = down ? tip - 3 : tip + 3;
  p.drawLine(QPointF(10.5, wing), QPointF(13, tip));
  p.drawLine(QPointF(15.5, wing), QPointF(13, tip));
}

void ImportFile(QPainter& p) {
  Page(p);
  Arrow(p, false);
}

void SaveFile(QPainter& p) {
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(kBlue);
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4, 1.5, 8, 5));
  p.setBrush(QColor(220, 225, 235));
  p.drawRect(QRectF(3.5, 9, 9, 5.5));
}

void ImportDb(QPainter& p) {
  p.setPen(QPen(kInk, 0.8));
  p.setBrush(QColor(230, 200, 90));
  p.drawRect(QRectF(1.5, 4, 10, 9));
  p.drawEllipse(QRectF(1.5, 11, 10, 4));
  p.setPen(Qt::NoPen);
  // A rectangle without an outline covers the top arc of the bottom ellipse inside the body; the
  // sides are then drawn again and the top ellipse added, giving a cylinder.
  p.drawRect(QRectF(2, 9, 9, 4));
  p.setPen(QPen(kInk, 0.8));
  p.drawLine(QPointF(1.5, 4), QPointF(1.5, 13));
  p.drawLine(QPointF(11.5, 4), QPointF(11.5, 13));
  p.setBrush(QColor(250, 225, 130));
  p.drawEllipse(QRectF(1.5, 2, 10, 4));
  Arrow(p, false);
}

void Box(QPainter& p, const QRectF& box) {
  p.setPen(QPen(kInk, 0.9));
  p.setBrush(Qt::white);
  p.drawRect(box);
}

void Tick(QPainter& p, const QRectF& box) {
  p.setPen(QPen(kGreen, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  // From the middle of the left edge, down to near the bottom centre, then up to the top right
  // corner.
  tick.moveTo(box.left() + 1.5, box.center().y());
  tick.lineTo(box.center().x() - 0.5, box.bottom() - 1.5);
  tick.lineTo(box.right() - 1, box.top() + 1.5);
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
}

void CheckAll(QPainter& p) {
  const QRectF back(5.5, 1.5, 9, 9);
  const QRectF front(1.5, 5.5, 9, 9);
  Box(p, back);
  Tick(p, back);
  Box(p, front);
  Tick(p, front);
}

void UncheckAll(QPainter& p) {
  Box(p, QRectF(5.5, 1.5, 9, 9));
  Box(p, QRectF(1.5, 5.5, 9, 9));
}

void Invert(QPainter& p) {
  const QRectF left(1.5, 4, 6, 6);
  const QRectF right(8.5, 4, 6, 6);
  Box(p, left);
  Tick(p, left);
  Box(p, right);
  p.setPen(QPen(kBlue, 1.2));
  p.drawArc(QRectF(3, 8, 10, 6), 200 * 16, 140 * 16);
}

void Paint(ToolIcon which, QPainter& p) {
  // No default case: an enumerator not listed here draws nothing.
  switch (which) {
    case ToolIcon::Add: return Add(p);
    case ToolIcon::Edit: return Edit(p);
    case ToolIcon::Delete: return Delete(p);
    case ToolIcon::ImportFile: return ImportFile(p);
    case ToolIcon::SaveFile: return SaveFile(p);
    case ToolIcon::ImportDb: return ImportDb(p);
    case ToolIcon::CheckAll: return CheckAll(p);
    case ToolIcon::UncheckAll: return UncheckAll(p);
    case ToolIcon::Invert: return Invert(p);
  }
}

}  // namespace

QIcon ToolBarIcon(ToolIcon which) {
  return platform::qt::DrawnIcon([which](QPainter& p) { Paint(which, p); });
}

}  // namespace app
