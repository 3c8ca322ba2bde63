#pragma once
#include <QPixmap>

namespace recipients {

// The four 16x16 status pictures, drawn once on first use (a GUI
// application must exist): 0 blue dot, 1 green tick, 2 red circle with a
// white cross, 3 green triangle pointing right. Any other index gives a null
// pixmap.
inline constexpr int kStatusPictureCount = 4;
inline constexpr int kStatusPictureSize = 16;
const QPixmap& StatusPicture(int index);

}  // namespace recipients
