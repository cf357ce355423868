/*
 * Fills a LOGFONTA and has GDI create the font, whose handle the caller owns.
 */
#include "fonts.h"

#include <cstring>

HFONT CreateProgramFont(LPCSTR face, LONG height, LONG weight) {
  LOGFONTA font = {};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfCharSet = ANSI_CHARSET;
  font.lfOutPrecision = OUT_DEFAULT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = VARIABLE_PITCH;
  // The zeroed structure keeps its last byte as terminator.
  std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectA(&font);
}
