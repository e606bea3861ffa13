/*
 * Copies each input matrix into stack buffers sized by kMaxOrder, so n must not exceed it and the
 * caller's matrix stays as it was. Solve, Determinant and NullVector share one path: Factor turns
 * the copy into packed triangular factors and a row order, and where a solution is wanted
 * Substitute applies both to a right-hand side. Eigenvalues works apart from them, reducing its
 * copy by similarity steps and then splitting off one or two eigenvalues at a time from the bottom
 * corner. No state is kept between calls.
 */
#include "engine/linalg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace linalg {

namespace {

// LU with partial pivoting in place; perm gets the row order. Returns the sign of
// the permutation, 0 when a pivot is exactly 0 or not finite.
int Factor(double* a, int n, int* perm) {
  int sign = 1;
  for (int i = 0; i < n; ++i) perm[i] = i;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
    const double pivot = a[p * n + k];
    if (pivot == 0 || !std::isfinite(pivot)) return 0;
    if (p != k) {
      // Whole rows are swapped, so the multipliers already stored left of column k move with their
      // row and stay in step with perm.
      for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
      std::swap(perm[k], perm[p]);
      sign = -sign;
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = a[i * n + k] / pivot;
      // The multiplier goes where elimination would leave a zero, so one array holds both factors;
      // the lower one's unit diagonal is implied.
      a[i * n + k] = f;
      for (int j = k + 1; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
    }
  }
  return sign;
}

// Solves in two passes through x: forward with the unit lower factor, reading b in the order perm
// gives, then backward with the upper one. b and x must be separate arrays, since b is read out of
// order while x is being written.
void Substitute(const double* lu, const int* perm, const double* b, double* x, int n) {
  for (int i = 0; i < n; ++i) {
    double s = b[perm[i]];
    for (int j = 0; j < i; ++j) s -= lu[i * n + j] * x[j];
    x[i] = s;
  }
  for (int i = n - 1; i >= 0; --i) {
    double s = x[i];
    for (int j = i + 1; j < n; ++j) s -= lu[i * n + j] * x[j];
    x[i] = s / lu[i * n + i];
  }
}

}  // namespace

bool Solve(const double* a, double* b, int n) {
  double lu[kMaxOrder * kMaxOrder];
  int perm[kMaxOrder];
  std::memcpy(lu, a, sizeof(double) * size_t(n * n));
  if (Factor(lu, n, perm) == 0) return false;
  double x[kMaxOrder];
  Substitute(lu, perm, b, x, n);
  for (int i = 0; i < n; ++i) {
    // Nonzero pivots can still be small enough for the quotients to overflow, so the solution is
    // checked as well.
    if (!std::isfinite(x[i])) return false;
    b[i] = x[i];
  }
  return true;
}

double Determinant(const double* a, int n) {
  double lu[kMaxOrder * kMaxOrder];
  int perm[kMaxOrder];
  std::memcpy(lu, a, sizeof(double) * size_t(n * n));
  const int sign = Factor(lu, n, perm);
  if (sign == 0) return 0;
  // Each row swap flips the sign. For rows (0, 2) and (3, 4) the swap gives sign -1 and the
  // diagonal 3, 2, hence -6.
  double d = sign;
  for (int i = 0; i < n; ++i) d *= lu[i * n + i];
  return d;
}

std::vector<double> NullVector(const double* a, int n) {
  double lu[kMaxOrder * kMaxOrder];
  int perm[kMaxOrder];
  std::memcpy(lu, a, sizeof(double) * size_t(n * n));
  double scale = 0;
  for (int i = 0; i < n * n; ++i) scale = std::max(scale, std::fabs(a[i]));
  // An all-zero matrix would otherwise get a shift of 0 and stay singular.
  if (scale == 0) scale = 1;
  std::vector<double> v(static_cast<size_t>(n), 1.0);
  if (Factor(lu, n, perm) == 0) {
    // An exact zero pivot: shift a hair off the singular matrix and iterate.
    std::memcpy(lu, a, sizeof(double) * size_t(n * n));
    // The shift follows the largest entry, so it is equally slight for large and small matrices.
    // The copy had to be taken afresh because Factor overwrites it even when it fails.
    for (int i = 0; i < n; ++i) lu[i * n + i] += 1e-13 * scale;
    if (Factor(lu, n, perm) == 0) return v;
  }
  for (int i = 0; i < n; ++i) {
    if (lu[i * n + i] == 0) lu[i * n + i] = 1e-300;
    v[size_t(i)] = 1.0 + 0.1 * i;  // not orthogonal to the null direction by accident
  }
  for (int round = 0; round < 3; ++round) {
    double x[kMaxOrder];
    // Each solve magnifies most the directions that a nearly sends to 0, so repeating it turns v
    // towards them.
    Substitute(lu, perm, v.data(), x, n);
    double norm = 0;
    for (int i = 0; i < n; ++i) norm += x[i] * x[i];
    norm = std::sqrt(norm);
    // On overflow or a zero result v keeps its value from the round before.
    if (!(norm > 0) || !std::isfinite(norm)) break;
    for (int i = 0; i < n; ++i) v[size_t(i)] = x[i] / norm;
  }
  return v;
}

std::vector<std::complex<double>> Eigenvalues(const double* in, int n) {
  std::vector<std::complex<double>> w;
  if (n == 1) {
    w.emplace_back(in[0], 0.0);
    return w;
  }
  double a[kMaxOrder][kMaxOrder];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      a[i][j] = in[i * n + j];
      if (!std::isfinite(a[i][j])) return w;
    }
  // Reduction to upper Hessenberg form by elimination with pivoting.
  for (int m = 1; m < n - 1; ++m) {
    double x = 0;
    int i = m;
    for (int j = m; j < n; ++j)
      if (std::fabs(a[j][m - 1]) > std::fabs(x)) {
        x = a[j][m - 1];
        i = j;
      }
    if (i != m) {
      for (int j = m - 1; j < n; ++j) std::swap(a[i][j], a[m][j]);
      // The columns are swapped like the rows, and the column update below undoes each row
      // elimination from the right; without these the eigenvalues would change.
      for (int j = 0; j < n; ++j) std::swap(a[j][i], a[j][m]);
    }
    if (x != 0)
      for (i = m + 1; i < n; ++i) {
        double y = a[i][m - 1];
        if (y != 0) {
          y /= x;
          a[i][m - 1] = y;
          for (int j = m; j < n; ++j) a[i][j] -= y * a[m][j];
          for (int j = 0; j < n; ++j) a[j][m] += y * a[j][i];
        }
      }
  }
  // The elimination left its multipliers below the subdiagonal; the QR steps need zeros there.
  for (int i = 2; i < n; ++i)
    for (int j = 0; j < i - 1; ++j) a[i][j] = 0;
  // Francis double-shift QR on the Hessenberg matrix.
  double anorm = 0;
  for (int i = 0; i < n; ++i)
    for (int j = std::max(i - 1, 0); j < n; ++j) anorm += std::fabs(a[i][j]);
  std::vector<std::complex<double>> out(static_cast<size_t>(n));
  int nn = n - 1;
  // t sums the exceptional shifts taken off the diagonal and is added back to each eigenvalue
  // found.
  double t = 0, p = 0, q = 0, r = 0, s = 0, x, y, z, ww;
  while (nn >= 0) {
    int its = 0, l;
    do {
      // Looks upward for a subdiagonal entry too small to change the sum of its diagonal
      // neighbours and cuts the matrix there. With none found l ends at 0, and rows l to nn are
      // the active block.
      for (l = nn; l >= 1; --l) {
        s = std::fabs(a[l - 1][l - 1]) + std::fabs(a[l][l]);
        if (s == 0) s = anorm;
        if (std::fabs(a[l][l - 1]) + s == s) {
          a[l][l - 1] = 0;
          break;
        }
      }
      x = a[nn][nn];
      if (l == nn) {
        out[size_t(nn--)] = {x + t, 0};
      } else {
        y = a[nn - 1][nn - 1];
        ww = a[nn][nn - 1] * a[nn - 1][nn];
        if (l == nn - 1) {
          p = 0.5 * (y - x);
          q = p * p + ww;
          z = std::sqrt(std::fabs(q));
          x += t;
          if (q >= 0) {
            // Adding magnitudes of equal sign avoids cancellation; the other root then follows
            // from the product of the two. With both diagonal entries 2 and both others 1, p = 0
            // and z = 1, giving 3 and 2 - 1/1 = 1.
            z = p + (p >= 0 ? std::fabs(z) : -std::fabs(z));
            out[size_t(nn - 1)] = out[size_t(nn)] = {x + z, 0};
            if (z != 0) out[size_t(nn)] = {x - ww / z, 0};
          } else {
            out[size_t(nn - 1)] = {x + p, z};
            out[size_t(nn)] = {x + p, -z};
          }
          nn -= 2;
        } else {
          // its counts the sweeps since the last split; giving up returns the still empty w, not
          // the eigenvalues found so far.
          if (its == 60) return w;
          if (its == 10 || its == 20) {  // exceptional shift
            t += x;
            for (int i = 0; i <= nn; ++i) a[i][i] -= x;
            s = std::fabs(a[nn][nn - 1]) + std::fabs(a[nn - 1][nn - 2]);
            y = x = 0.75 * s;
            ww = -0.4375 * s * s;
          }
          ++its;
          int m;
          // Seeks the lowest row where the sweep can start because the coupling to the row above
          // is negligible; l itself always qualifies.
          for (m = nn - 2; m >= l; --m) {
            z = a[m][m];
            r = x - z;
            s = y - z;
            p = (r * s - ww) / a[m + 1][m] + a[m][m + 1];
            q = a[m + 1][m + 1] - z - r - s;
            r = a[m + 2][m + 1];
            s = std::fabs(p) + std::fabs(q) + std::fabs(r);
            p /= s;
            q /= s;
            r /= s;
            if (m == l) break;
            const double u = std::fabs(a[m][m - 1]) * (std::fabs(q) + std::fabs(r));
            const double v =
                std::fabs(p) * (std::fabs(a[m - 1][m - 1]) + std::fabs(z) + std::fabs(a[m + 1][m + 1]));
            if (u + v == v) break;
          }
          for (int i = m + 2; i <= nn; ++i) {
            a[i][i - 2] = 0;
            if (i != m + 2) a[i][i - 3] = 0;
          }
          for (int k = m; k <= nn - 1; ++k) {
            if (k != m) {
              p = a[k][k - 1];
              q = a[k + 1][k - 1];
              r = 0;
              // The last reflection spans only two rows, so its third component is 0.
              if (k != nn - 1) r = a[k + 2][k - 1];
              if ((x = std::fabs(p) + std::fabs(q) + std::fabs(r)) != 0) {
                p /= x;
                q /= x;
                r /= x;
              }
            }
            const double sq = std::sqrt(p * p + q * q + r * r);
            // s takes the sign of p so that p + s below cannot cancel.
            if ((s = p >= 0 ? sq : -sq) != 0) {
              if (k == m) {
                if (l != m) a[k][k - 1] = -a[k][k - 1];
              } else {
                a[k][k - 1] = -s * x;
              }
              p += s;
              x = p / s;
              y = q / s;
              z = r / s;
              q /= p;
              r /= p;
              for (int j = k; j <= nn; ++j) {
                p = a[k][j] + q * a[k + 1][j];
                if (k != nn - 1) {
                  p += r * a[k + 2][j];
                  a[k + 2][j] -= p * z;
                }
                a[k + 1][j] -= p * y;
                a[k][j] -= p * x;
              }
              // Rows below k + 3 are still zero in these columns, so the column update stops
              // there.
              const int mmin = nn < k + 3 ? nn : k + 3;
              for (int i = l; i <= mmin; ++i) {
                p = x * a[i][k] + y * a[i][k + 1];
                if (k != nn - 1) {
                  p += z * a[i][k + 2];
                  a[i][k + 2] -= p * r;
                }
                a[i][k + 1] -= p * q;
                a[i][k] -= p;
              }
            }
          }
        }
      }
    } while (l < nn - 1);
  }
  // Stability keeps conjugates of equal modulus in the order stored, positive imaginary part
  // first.
  std::stable_sort(out.begin(), out.end(), [](const std::complex<double>& u,
                                               const std::complex<double>& v) {
    return std::abs(u) > std::abs(v);
  });
  return out;
}

}  // namespace linalg
