// A picture drawn larger or smaller than it is, smoothly: the form's pictures are
// designed at 96 pixels per inch, and a window at 144 shows them half as large again.
// Each pixel of the result mixes the four pixels of the picture nearest to its centre,
// weighted by their distance (bilinear), so that edges stay smooth instead of growing
// steps. At the picture's own size every pixel is the picture's.
//
// Pixels are 0x00RRGGBB, row by row from the top. The result carries an alpha in the top
// byte, with the colour premultiplied by it (0xAARRGGBB, each colour at most the alpha):
// a pixel of the transparent colour counts as no colour at all, so that the edge of a
// glyph fades into whatever it is drawn on, never into the colour that stood for
// transparency. Without one, every pixel of the result is opaque (alpha 0xFF).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The width x height picture at newWidth x newHeight; empty when either picture has no
// pixels or pixels holds fewer than width x height.
std::vector<uint32_t> ScalePixels(const std::vector<uint32_t>& pixels, int width, int height,
                                  int newWidth, int newHeight,
                                  std::optional<uint32_t> transparent = std::nullopt);

// The colour of a premultiplied pixel drawn over an opaque background pixel.
uint32_t BlendOver(uint32_t premultiplied, uint32_t background);
