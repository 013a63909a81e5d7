#pragma once
// Gauss-Jordan inversion shared by geMatrix3 and geMatrix4.

#include <cmath>
#include <utility>

namespace ge_detail {

// Shows "Geometry Error" for a matrix without an inverse.
void reportSingularMatrix();

// Inverts the n x n matrix w in place into r (which starts as anything).
// Pivot: the row with the largest |w[p][k]| from k down, the first of equal
// ones winning. False for a pivot of exactly 0.
template <int N>
bool gaussJordanInverse(double (&w)[N][N], double (&r)[N][N])
{
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            r[i][j] = i == j ? 1.0 : 0.0;
        }
    }
    for (int k = 0; k < N; ++k) {
        int pivotRow = k;
        for (int p = k + 1; p < N; ++p) {
            if (std::fabs(w[p][k]) > std::fabs(w[pivotRow][k])) {
                pivotRow = p;
            }
        }
        if (pivotRow != k) {
            for (int j = 0; j < N; ++j) {
                std::swap(w[k][j], w[pivotRow][j]);
                std::swap(r[k][j], r[pivotRow][j]);
            }
        }
        if (w[k][k] == 0.0) {
            return false;
        }
        const double reciprocal = 1.0 / w[k][k];
        for (int j = 0; j < N; ++j) {
            r[k][j] *= reciprocal;
            w[k][j] *= reciprocal;
        }
        for (int i = 0; i < N; ++i) {
            if (i == k) {
                continue;
            }
            const double factor = w[i][k];
            for (int j = 0; j < N; ++j) {
                r[i][j] -= factor * r[k][j];
            }
            for (int j = 0; j < N; ++j) {
                w[i][j] -= factor * w[k][j];
            }
        }
    }
    return true;
}

}  // namespace ge_detail
