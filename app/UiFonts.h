#pragma once
#include <QFont>
#include <QStringList>

namespace app {

// "宋体" by its names on Windows, then the CJK faces a Linux desktop has.
inline QFont SongTiFont(int pixelSize, bool bold = false) {
  QFont font;
  font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("NSimSun"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Sans SC")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// The small sans-serif face of the About box's links.
inline QFont SmallSansFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("WenQuanYi Micro Hei")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace app
