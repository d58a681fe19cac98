#pragma once

class QWidget;

namespace qvd {

// Places a window in the middle of its screen: left := (screen width - window
// width) / 2, top likewise, both truncated toward zero.
void centreOnScreen(QWidget* window);

}  // namespace qvd
