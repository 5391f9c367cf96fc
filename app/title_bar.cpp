/*
 * Decides which points of the menu bar drag the window; StartBar clears the regions each frame
 * before the buttons are noted, and Drags then reads them.
 */
#include "app/title_bar.h"

namespace qrl {

void TitleBar::StartBar(float barHeight, float menusRight) {
  height = barHeight;
  menusEnd = menusRight;
  buttonsStart = buttonsEnd = maximiseStart = maximiseEnd = otherStart = otherEnd = 0;
}

bool TitleBar::Drags(float x, float y) const {
  if (height <= 0 || y >= height) return false;
  if (x < menusEnd) return false;
  if (x >= buttonsStart && x < buttonsEnd) return false;
  if (otherEnd > otherStart && x >= otherStart && x < otherEnd) return false;
  return true;
}

}  // namespace qrl
