#include "player/foundation/geometry/Matrix3DInvert.h"

#include <cmath>
#include <utility>

namespace {

// The three columns other than `skip`, ascending.
void otherColumns(int skip, int out[3]) {
    int n = 0;
    for (int column = 0; column < 4; ++column) {
        if (column != skip) {
            out[n++] = column;
        }
    }
}

// The 2x2 minor of rows 0 and 1 in columns p < q.
float minor2(const float* e, int p, int q) {
    return e[matrix3DIndex(0, p)] * e[matrix3DIndex(1, q)] - e[matrix3DIndex(0, q)] * e[matrix3DIndex(1, p)];
}

// The 3x3 minor without row 3 and column `skip`, expanded along row 2.
float minor3(const float* e, int skip) {
    int columns[3];
    otherColumns(skip, columns);
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j) {
        const float element = e[matrix3DIndex(2, columns[j])];
        if (element == 0.0f) {
            continue;
        }
        const int p = columns[j == 0 ? 1 : 0];
        const int q = columns[j == 2 ? 1 : 2];
        const float term = element * minor2(e, p, q);
        sum = (j % 2 == 0) ? sum + term : sum - term;
    }
    return sum;
}

constexpr int kColumns = 8;  // the matrix followed by the identity

class Elimination {
public:
    explicit Elimination(const Matrix3DData& m) {
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                a[row][column] = m.m[matrix3DIndex(row, column)];
                a[row][4 + column] = row == column ? 1.0f : 0.0f;
            }
        }
    }

    // Moves the largest entry of the column (rows first..3) up to row
    // first by swapping neighbours from the bottom, then clears the column
    // below it. Fails on a zero pivot.
    bool eliminate(int first) {
        for (int row = 3; row > first; --row) {
            if (std::fabs(a[row][first]) > std::fabs(a[row - 1][first])) {
                std::swap(a[row], a[row - 1]);
            }
        }
        const float pivot = a[first][first];
        if (pivot == 0.0f) {
            return false;
        }
        for (int row = first + 1; row < 4; ++row) {
            const float factor = a[row][first] / pivot;
            for (int column = first + 1; column < 4; ++column) {
                a[row][column] -= factor * a[first][column];
            }
            for (int column = 4; column < kColumns; ++column) {
                if (a[first][column] != 0.0f) {
                    a[row][column] -= factor * a[first][column];
                }
            }
        }
        return true;
    }

    bool lastPivotIsZero() const { return a[3][3] == 0.0f; }

    // Back substitution on the identity half; it then holds the inverse.
    void substitute() {
        for (int row = 3; row >= 0; --row) {
            const float scale = 1.0f / a[row][row];
            for (int column = 4; column < kColumns; ++column) {
                float value = a[row][column];
                for (int below = row + 1; below < 4; ++below) {
                    value -= a[row][below] * a[below][column];
                }
                a[row][column] = scale * value;
            }
        }
    }

    void store(Matrix3DData* m) const {
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                m->m[matrix3DIndex(row, column)] = a[row][4 + column];
            }
        }
    }

private:
    float a[4][kColumns];
};

}  // namespace

float matrix3DDeterminant(const Matrix3DData* m) {
    const float* e = m->m;
    float det = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float element = e[matrix3DIndex(3, i)];
        if (element == 0.0f) {
            continue;
        }
        // Cofactor signs along the fourth row: - + - +.
        const float term = element * minor3(e, i);
        det = (i % 2 == 1) ? det + term : det - term;
    }
    return det;
}

bool matrix3DInvert(Matrix3DData* m) {
    Elimination elimination(*m);
    for (int column = 0; column < 3; ++column) {
        if (!elimination.eliminate(column)) {
            return false;
        }
    }
    if (elimination.lastPivotIsZero()) {
        return false;
    }
    elimination.substitute();
    elimination.store(m);
    return true;
}
