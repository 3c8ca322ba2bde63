#pragma once
#include <QPixmap>

namespace recipients {

// What a row's status picture says.
enum StatusImage : int {
  kStatusQueued = 0,   // not sent (yet)
  kStatusSent = 1,
  kStatusFailed = 2,
  kStatusSending = 3,
  kStatusUnknown = 4,  // handed over, but the server's answer never came
};

// The 16x16 status pictures, drawn once on first use (a GUI application
// must exist): blue dot, green tick, red circle with a white cross, green
// triangle pointing right, orange question mark. Any other index gives a
// null pixmap.
inline constexpr int kStatusPictureCount = 5;
inline constexpr int kStatusPictureSize = 16;
const QPixmap& StatusPicture(int index);

}  // namespace recipients
