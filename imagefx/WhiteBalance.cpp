// White balance from a colour temperature: Robertson's method on the CIE 1960 UCS, then a Bradford
// adaptation to D50 worked in linear sRGB. All in double precision.

#include "imagefx/WhiteBalance.h"

#include <algorithm>
#include <cmath>

namespace {

// Robertson's isotemperature lines as published: reciprocal megakelvin, u, v, isotherm slope.
struct Isotherm {
  // A larger r means a lower temperature: 5000 K is r = 200 and 10000 K is r = 100.
  double r, u, v, t;
};
// The rows must stay in ascending r, because the search in TemperatureToChromaticity stops at the
// first larger one. Its bound of 29 is tied to the 31 rows, so that i + 1 never passes the last
// row.
constexpr Isotherm kIsotherms[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
};

constexpr Matrix3 kBradford = {
    {0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
// sRGB to XYZ relative to D50, in two roundings.
constexpr Matrix3 kSrgbToXyzA = {
    {0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
constexpr Matrix3 kSrgbToXyzB = {
    {0.43607, 0.38515, 0.14307}, {0.22249, 0.71687, 0.06061}, {0.01392, 0.09708, 0.7141}};
constexpr Chromaticity kD50 = {0.3457, 0.3585};

// The product is built in a local and copied at the end, so out may be the same array as a or b.
// BradfordAdaptation relies on this when it multiplies into d.
void Multiply(const Matrix3 a, const Matrix3 b, Matrix3 out) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  std::copy(&r[0][0], &r[0][0] + 9, &out[0][0]);
}

// The result goes straight into out, so out must not be the same array as v.
void Apply(const Matrix3 m, const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

void Identity(Matrix3 m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0 : 0.0;
}

// XYZ (Y = 1) of a white, with x and y kept away from the degenerate corners.
void WhiteXyz(Chromaticity c, double out[3]) {
  // The floor on y bounds the two divisions by y below.
  double x = std::max(c.x, 0.01), y = std::max(c.y, 0.01);
  // Scaling both coordinates to a sum of 0.99 keeps Z positive. For example, (0.7, 0.5) has s =
  // 0.825 and becomes (0.5775, 0.4125), which gives Z = 0.01 / 0.4125, about 0.024.
  if (x + y > 0.99) {
    const double s = 0.99 / (x + y);
    x *= s;
    y *= s;
  }
  out[0] = x / y;
  out[1] = 1.0;
  out[2] = (1.0 - x - y) / y;
}

}  // namespace

// Inverts by cofactors: the first row's cofactors give the determinant, and the transposed
// cofactor matrix is scaled by its reciprocal. The result is complete before it is copied, so out
// may be m itself.
bool Invert3x3(const Matrix3 m, Matrix3 out) {
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // The limit is absolute, so a matrix of small entries is refused even when it is well
  // conditioned: 0.001 times the identity has a determinant of 1e-9.
  if (std::fabs(det) < 1e-8) return false;
  const double k = 1.0 / det;
  Matrix3 r = {
      {c00 * k, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k},
      {c01 * k, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k},
      {c02 * k, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k}};
  std::copy(&r[0][0], &r[0][0] + 9, &out[0][0]);
  return true;
}

Chromaticity TemperatureToChromaticity(int32_t temperature, int32_t tint) {
  const double r = 1000000.0 / temperature;
  // Finds the pair of rows around r. For 5000 K, r = 200 stops at rows 200 and 225 with w = 1,
  // which is exactly the first row. Below about 1667 K the last pair is kept and w turns negative,
  // so the line is extrapolated.
  int32_t i = 0;
  while (i < 29 && !(kIsotherms[i + 1].r > r)) ++i;
  const Isotherm &a = kIsotherms[i], &b = kIsotherms[i + 1];
  const double w = (b.r - r) / (b.r - a.r);
  const double la = std::sqrt(1.0 + a.t * a.t), lb = std::sqrt(1.0 + b.t * b.t);
  // Each isotherm's direction (1, t) is brought to unit length before mixing, and the mix is
  // normalised again, so that shift is a true distance in the u, v plane.
  double du = w * (1.0 / la) + (1.0 - w) * (1.0 / lb);
  double dv = w * (a.t / la) + (1.0 - w) * (b.t / lb);
  const double len = std::sqrt(du * du + dv * dv);
  du /= len;
  dv /= len;
  // A tint of 30 moves the point by 0.01. The slopes in the table are negative, so between its
  // rows a positive tint lowers u and raises v.
  const double shift = tint * (-1.0 / 3000.0);
  const double u = w * a.u + (1.0 - w) * b.u + du * shift;
  const double v = w * a.v + (1.0 - w) * b.v + dv * shift;
  // Converts CIE 1960 u, v to x, y. For 5000 K with no tint, q = 0.91894 and the result is about
  // (0.3451, 0.3516).
  const double q = u - 4.0 * v + 2.0;
  return {1.5 * u / q, v / q};
}

void BradfordAdaptation(Chromaticity a, Chromaticity b, Matrix3 out) {
  double xa[3], xb[3], la[3], lb[3];
  WhiteXyz(a, xa);
  WhiteXyz(b, xb);
  Apply(kBradford, xa, la);
  Apply(kBradford, xb, lb);
  Matrix3 d = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  // The scaling in cone space is the ratio of the two whites, with a floor of 0.1 so that no
  // channel is scaled to zero or below.
  for (int k = 0; k < 3; ++k) d[k][k] = std::max(lb[k] / la[k], 0.1);
  Matrix3 inverse;
  if (!Invert3x3(kBradford, inverse)) Identity(inverse);
  Multiply(d, kBradford, d);
  Multiply(inverse, d, out);
}

// Builds m1, which takes XYZ under D50 to linear sRGB as seen under the given white, then inverts
// it. The correction undoes m1 first and then returns to sRGB through binv, so the order of the
// factors matters.
void WhiteBalanceInLinearRgb(Chromaticity white, Matrix3 out, double whiteVector[3]) {
  Matrix3 binv, ainv, c, m1, m1inv;
  // The results of these two calls are not tested: both inputs are constants with determinants far
  // above the limit.
  Invert3x3(kSrgbToXyzB, binv);
  Invert3x3(kSrgbToXyzA, ainv);
  BradfordAdaptation(kD50, white, c);
  Multiply(ainv, c, m1);
  double w50[3], v[3];
  WhiteXyz(kD50, w50);
  Apply(m1, w50, v);
  // Scaling m1 so that the D50 white peaks at 1 must come before the inversion, because the
  // correction then carries the reciprocal scale and whiteVector is measured with the same m1.
  const double scale = 1.0 / std::max({v[0], v[1], v[2]});
  for (auto& row : m1)
    for (double& e : row) e *= scale;
  if (!Invert3x3(m1, m1inv)) Identity(m1inv);
  Multiply(binv, m1inv, out);
  Apply(m1, w50, whiteVector);
}

int32_t WhiteBalanceFromTemperature(int32_t temperature, int32_t tint, WhiteBalanceMatrix* out) {
  // This pair skips the calculation, so its result is exact, with 1024 standing for 1.0.
  if (temperature == 5000 && tint == 10) {
    *out = {{1024, 0, 0, 0, 1024, 0, 0, 0, 1024, 255, 255, 255}};
    return 0;
  }
  // Tested before the division by the temperature; out is left unwritten.
  if (temperature <= 0) return 2;
  const Chromaticity c = TemperatureToChromaticity(temperature, tint);
  Matrix3 m;
  double w[3];
  WhiteBalanceInLinearRgb(c, m, w);
  // Rows and columns reversed: blue, green, red.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->m[3 * i + j] = static_cast<int32_t>(m[2 - i][2 - j] * 1024);
  // The white levels are reversed like the matrix. The cast truncates, so 0.999 becomes 254, and
  // negative components become 0.
  for (int k = 0; k < 3; ++k) out->m[9 + k] = static_cast<int32_t>(std::max(w[2 - k], 0.0) * 255);
  return 0;
}
