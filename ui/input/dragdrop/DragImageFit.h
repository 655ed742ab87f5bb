#pragma once
// The aspect-preserving, centred fit of a content size into a rectangle (x0, y0, x1, y1), in place;
// returns the scale applied to the content.
namespace PubQuillon {
double FitSizeIntoRect(double rect[4], double contentWidth, double contentHeight);
}
