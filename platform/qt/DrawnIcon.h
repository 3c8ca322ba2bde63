#pragma once
#include <QIcon>
#include <QPixmap>
#include <functional>

class QPainter;

namespace platform::qt {

// Paints a picture on a 16 x 16 grid; the painter is scaled to the size
// asked for.
using IconPainting = std::function<void(QPainter&)>;

// The picture on a transparent, antialiased pixmap of size x size pixels.
QPixmap DrawnPixmap(int size, const IconPainting& paint);

// The picture at 16 and 32 pixels, for tool bars and buttons.
QIcon DrawnIcon(const IconPainting& paint);

}  // namespace platform::qt
