// The metrics, colours and font sizes of the classic, unthemed look the
// program was laid out for: what presenters without pixels answer.
#include <cstdlib>

#include "present/presenter.h"

namespace platform {

int Presenter::SystemMetric(int index) {
  switch (index) {
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CYCAPTION:
    case SM_CYMENU:
      return 19;
  }
  return 0;
}

COLORREF Presenter::SystemColor(int index) {
  return index == COLOR_BTNFACE ? RGB(212, 208, 200) : RGB(0, 0, 0);
}

// A negative height is the character height, to which a sans-serif screen
// font adds 2 pixels of leading; such a face averages 6/13 of its cell
// height in width (an 8-point dialog font: 6 by 13 pixels).
SIZE Presenter::DialogBaseUnits(const LOGFONTA& font) {
  const int cell = font.lfHeight < 0 ? 2 - font.lfHeight : font.lfHeight > 0 ? font.lfHeight : 13;
  return SIZE{(cell * 6 + 6) / 13, cell};
}

}  // namespace platform
