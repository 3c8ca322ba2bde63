/*
 * Renders a painting callback drawn in 16 x 16 units onto transparent pixmaps, and bundles two
 * sizes into one QIcon.
 */
#include "platform/qt/DrawnIcon.h"

#include <QPainter>

namespace platform::qt {

QPixmap DrawnPixmap(int size, const IconPainting& paint) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A scale of size/16 lets the callback always draw in 16 units; at 32 pixels each unit covers
  // two pixels.
  painter.scale(size / 16.0, size / 16.0);
  paint(painter);
  return pixmap;
}

QIcon DrawnIcon(const IconPainting& paint) {
  QIcon icon;
  icon.addPixmap(DrawnPixmap(16, paint));
  icon.addPixmap(DrawnPixmap(32, paint));
  return icon;
}

}  // namespace platform::qt
