// Feature-pair warps: point pairs and line pairs steer an inverse-distance-weighted displacement
// field inside a rectangle whose border pulls the displacement to zero.
#pragma once

#include <stdint.h>

#include "engine/warp/WarpInternal.h"

// Weight table entry i = round(262144 / i) (0 for i = 0): Juvena_Recip(i x 4096).
int32_t JuvenaWeightTable(int32_t i);
// Border table entry d (0..255) = floor(2^30 / (32 d^2 + 32 d + 136)) - 513; entry 255 is 0.
int32_t JuvenaBorderTable(int32_t d);

// Working form of a node's pairs in Q15, made just before the node is applied.
struct JuvenaPointPairQ {
  int32_t fromX, fromY, toX, toY;  // Q15
  int32_t dx, dy;                  // from - to in pixels
};
struct JuvenaLinePairQ {
  int32_t spX, spY, sqX, sqY;  // source segment P'Q', Q15
  int32_t pX, pY, qX, qY;      // destination segment PQ, Q15
  int32_t ex, ey;              // Q' - P' in pixels
  int32_t nsX, nsY;            // unit normal of the source segment, Q15
  int32_t uX, uY;              // 16 (Q - P) / |Q - P|^2, Q15
  int32_t nX, nY;              // unit normal of the destination segment, Q15
};

JuvenaPointPairQ JuvenaMakePointPair(const JuvenaPointPair& pair);
JuvenaLinePairQ JuvenaMakeLinePair(const JuvenaLinePair& pair);

// Weight of a point at 32 x distance^2 + 128 (Q15-derived e): about 2^25 / (distance^2 + 4).
int32_t JuvenaPairWeight(int64_t e);
// Border weight at (a, b) inside the working rectangle x0, y0, x1, y1 (all Q15).
int32_t JuvenaBorderWeight(int32_t a, int32_t b, const int32_t rect[4]);

// Source point (Q15) of the destination point (a, b) under the pairs, in the working rectangle.
void JuvenaFieldAt(int32_t a, int32_t b, const JuvenaPointPairQ* points, int32_t pointCount,
                   const JuvenaLinePairQ* lines, int32_t lineCount, const int32_t rect[4], int32_t* sx,
                   int32_t* sy);
