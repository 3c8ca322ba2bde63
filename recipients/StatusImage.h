#pragma once

namespace recipients {

// What a row's status picture says. The list keeps the number; the window
// draws the picture (app/recipients/StatusPictures.h).
enum StatusImage : int {
  kStatusQueued = 0,   // not sent (yet)
  kStatusSent = 1,
  kStatusFailed = 2,
  kStatusSending = 3,
  kStatusUnknown = 4,  // handed over, but the server's answer never came
};

inline constexpr int kStatusPictureCount = 5;

}  // namespace recipients
