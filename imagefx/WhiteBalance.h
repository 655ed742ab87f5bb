#pragma once
// White balance from a colour temperature and tint: the light's chromaticity on the Planckian locus
// (Robertson's isotemperature lines), shifted by the tint, a Bradford adaptation from that white to
// D50 in linear sRGB, as a 1/1024 fixed-point 3 x 3 matrix with the white level of each channel.

#include <cstdint>

// Twelve int32: the blue, green and red output rows (coefficients of blue, green, red input) in
// units of 1/1024, then the white levels of blue, green and red (0..255).
struct WhiteBalanceMatrix {
  int32_t m[12];
};

struct Chromaticity {
  double x, y;
};

using Matrix3 = double[3][3];

// 0, or 2 for a temperature of 0 or below (there is no reciprocal temperature). (5000, 10) is the
// identity with whites of 255.
int32_t WhiteBalanceFromTemperature(int32_t temperature, int32_t tint, WhiteBalanceMatrix* out);
// CIE xy of the light; the temperature must be positive.
Chromaticity TemperatureToChromaticity(int32_t temperature, int32_t tint);
// The matrix mapping XYZ under white a to XYZ under white b.
void BradfordAdaptation(Chromaticity a, Chromaticity b, Matrix3 out);
// The linear-sRGB correction for a light of chromaticity `white` (red, green, blue order) and its
// white vector (largest component 1).
void WhiteBalanceInLinearRgb(Chromaticity white, Matrix3 out, double whiteVector[3]);
// false (nothing written) when |determinant| is below 1e-8.
bool Invert3x3(const Matrix3 m, Matrix3 out);
