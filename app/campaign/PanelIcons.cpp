/*
 * Paints the program's small pictures with QPainter and hands each paint function to DrawnPixmap
 * or DrawnIcon, which call it to draw. The send glyph paints the envelope first and lays a green
 * arrow over its lower edge. The open glyph draws a lined page with a blue down arrow beside it.
 */
#include "app/campaign/PanelIcons.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/qt/DrawnIcon.h"

namespace campaign {

namespace {

void PaintEnvelope(QPainter& p) {
  p.setPen(QPen(QColor(70, 90, 140), 0.9));
  p.setBrush(QColor(250, 246, 225));
  // The body spans x 1.5 to 14.5, so the flap's tip at x 8 sits at its centre (1.5 + 13 / 2).
  p.drawRect(QRectF(1.5, 3.5, 13, 9));
  QPainterPath flap;
  flap.moveTo(1.5, 3.5);
  flap.lineTo(8, 9);
  flap.lineTo(14.5, 3.5);
  // The flap is stroked without fill, so it shows only as two lines over the body.
  p.setBrush(Qt::NoBrush);
  p.drawPath(flap);
}

void PaintSend(QPainter& p) {
  PaintEnvelope(p);
  QPainterPath arrow;
  // The shaft runs between y 10 and 13, and the head reaches x 15.5, past the envelope's right
  // edge at 14.5.
  arrow.moveTo(8.5, 10);
  arrow.lineTo(12, 10);
  arrow.lineTo(12, 8);
  arrow.lineTo(15.5, 11.5);
  arrow.lineTo(12, 15);
  arrow.lineTo(12, 13);
  arrow.lineTo(8.5, 13);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(20, 110, 40), 0.6));
  p.setBrush(QColor(60, 170, 70));
  p.drawPath(arrow);
}

void PaintPage(QPainter& p) {
  p.setPen(QPen(QColor(90, 90, 90), 0.8));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 1.5, 9, 13));
  p.setPen(QPen(QColor(150, 150, 150), 0.8));
  // Text lines fall at y 4.5, 7, 9.5 and 12; the next one, 14.5, fails y < 13, so there are four.
  for (double y = 4.5; y < 13; y += 2.5) p.drawLine(QPointF(4, y), QPointF(10, y));
}

void PaintOpen(QPainter& p) {
  PaintPage(p);
  p.setPen(QPen(QColor(30, 90, 180), 1.6));
  p.drawLine(QPointF(14, 4), QPointF(14, 11));
  p.drawLine(QPointF(11.5, 8.5), QPointF(14, 11));
  // The two arms meet the shaft's end at (14, 11), so the arrow points down.
  p.drawLine(QPointF(16.5, 8.5), QPointF(14, 11));
}

void PaintSave(QPainter& p) {
  p.setPen(QPen(QColor(40, 60, 110), 0.8));
  p.setBrush(QColor(70, 110, 190));
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setBrush(Qt::white);
  // A white label across the top, then a light plate over the lower part of the disk.
  p.drawRect(QRectF(4, 1.5, 8, 5));
  p.setBrush(QColor(220, 225, 235));
  p.drawRect(QRectF(3.5, 9, 9, 5.5));
}

}  // namespace

// Only the envelope takes a pixel size; the icons are left to DrawnIcon to size.
QPixmap EnvelopePixmap(int size) { return platform::qt::DrawnPixmap(size, PaintEnvelope); }
QIcon SendIcon() { return platform::qt::DrawnIcon(PaintSend); }
QIcon OpenFileIcon() { return platform::qt::DrawnIcon(PaintOpen); }
QIcon SaveFileIcon() { return platform::qt::DrawnIcon(PaintSave); }

}  // namespace campaign
