/*
 * Paints five status pictures with QPainter onto transparent square pixmaps and hands them out by
 * index from a function-local static array, built on the first call to StatusPicture. An index
 * outside the array gets a separate static null pixmap. Each Draw helper paints in fixed 16-pixel
 * coordinates.
 */
#include "app/recipients/StatusPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <array>

namespace recipients {

namespace {

QPixmap BlankPicture() {
  QPixmap picture(kStatusPictureSize, kStatusPictureSize);
  // A new QPixmap's contents are uninitialised, so without this fill the corners outside each
  // shape would show whatever was there.
  picture.fill(Qt::transparent);
  return picture;
}

void DrawBlueDot(QPainter& p) {
  p.setPen(QPen(QColor(0, 40, 140), 1));
  p.setBrush(QColor(30, 90, 230));
  // Half-pixel offsets put the 1-pixel outline on pixel centres: the dot spans 4.5 to 11.5,
  // centred at 8.
  p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
}

void DrawGreenTick(QPainter& p) {
  QPen pen(QColor(0, 150, 40), 2.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath tick;
  tick.moveTo(3, 8.5);
  tick.lineTo(6.5, 12);
  tick.lineTo(13, 4);
  p.drawPath(tick);
}

void DrawRedCross(QPainter& p) {
  p.setPen(QPen(QColor(150, 0, 0), 1));
  p.setBrush(QColor(220, 20, 20));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  QPen pen(Qt::white, 2.2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
  p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
}

void DrawGreenTriangle(QPainter& p) {
  p.setPen(QPen(QColor(0, 110, 30), 1));
  p.setBrush(QColor(40, 190, 60));
  const QPolygonF triangle({QPointF(4.5, 2.5), QPointF(13, 8), QPointF(4.5, 13.5)});
  p.drawPolygon(triangle);
}

void DrawOrangeQuestion(QPainter& p) {
  p.setPen(QPen(QColor(170, 90, 0), 1));
  p.setBrush(QColor(245, 150, 20));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  QPen pen(Qt::white, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath hook;
  hook.moveTo(5.5, 6);
  hook.cubicTo(5.5, 3.5, 10.5, 3.5, 10.5, 6);
  hook.cubicTo(10.5, 7.8, 8, 7.8, 8, 9.6);
  p.drawPath(hook);
  p.drawPoint(QPointF(8, 12));
}

// An index with no case gives just the blank transparent picture.
QPixmap Draw(int index) {
  QPixmap picture = BlankPicture();
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case kStatusQueued: DrawBlueDot(p); break;
    case kStatusSent: DrawGreenTick(p); break;
    case kStatusFailed: DrawRedCross(p); break;
    case kStatusSending: DrawGreenTriangle(p); break;
    case kStatusUnknown: DrawOrangeQuestion(p); break;
    default: break;
  }
  return picture;
}

}  // namespace

const QPixmap& StatusPicture(int index) {
  // Built only on the first call, which needs a running GUI application. Position i holds Draw(i),
  // so each slot shows the status constant equal to i.
  static const std::array<QPixmap, kStatusPictureCount> pictures = {Draw(0), Draw(1), Draw(2), Draw(3), Draw(4)};
  static const QPixmap none;
  if (index < 0 || index >= kStatusPictureCount) return none;
  return pictures[static_cast<size_t>(index)];
}

// Wraps the pixmap in a QVariant, the form SetPictures takes from ConfigureRecipientListView.
QVariant StatusPictureVariant(int index) { return StatusPicture(index); }

}  // namespace recipients
