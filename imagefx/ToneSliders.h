#pragma once
// The four-slider tone curve: a blend of a 3 x 3 grid of preset curves chained with a curve whose
// shadow and highlight knots are bent, sampled into one 256-entry table; with its natural cubic
// spline sampler and tridiagonal solver.

#include <cstdint>

// Highlights, grid column, grid row, shadows, each -100..100 (larger values act as 100). 0 or 4.
int32_t ToneSliderTable(uint8_t* destination, int32_t highlights, int32_t gridColumn, int32_t gridRow,
                        int32_t shadows);
int32_t ToneSliderCurve(double* out101, int32_t highlights, int32_t gridColumn, int32_t gridRow,
                        int32_t shadows);
// The natural spline through the knots sampled at 0..count - 1 (x out holds x). 2 for a null array, 4
// without work memory; 0 with zeroed outputs when two knots are closer than 1e-8.
int32_t SampleNaturalSpline(float* xOut, float* yOut, int32_t count, const float* knotX, const float* knotY,
                            int32_t knots);
// Thomas algorithm over sub-diagonal a, diagonal b and super-diagonal c; d is replaced by the solution.
int32_t SolveTridiagonal(float* d, int32_t n, const float* a, const float* b, const float* c);
