#pragma once
#include <QPixmap>
#include <QVariant>

#include "recipients/StatusImage.h"

namespace recipients {

// The 16x16 status pictures, drawn once on first use (a GUI application
// must exist): blue dot, green tick, red circle with a white cross, green
// triangle pointing right, orange question mark. Any other index gives a
// null pixmap.
inline constexpr int kStatusPictureSize = 16;
const QPixmap& StatusPicture(int index);
// The same, as the list model hands it to its view.
QVariant StatusPictureVariant(int index);

}  // namespace recipients
