#pragma once
#include <QIcon>
#include <QPixmap>

namespace campaign {

// Pictures of our own, drawn at run time: an envelope (the send button,
// the program's icon, the About box) and the glyphs of the panel's buttons.
QPixmap EnvelopePixmap(int size);
QIcon SendIcon();
QIcon OpenFileIcon();
QIcon SaveFileIcon();

}  // namespace campaign
