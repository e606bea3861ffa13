// Small dense linear algebra for the periodic orbits' Newton steps and their
// multipliers: matrices of at most a dozen rows, row-major, on the stack.
#pragma once

#include <complex>
#include <vector>

namespace linalg {

inline constexpr int kMaxOrder = 12;

// Solves a x = b for x (a: n x n, row-major; b overwritten by x) by Gaussian
// elimination with partial pivoting. False when a is singular to working
// precision (a pivot of exactly 0) or a value is not finite.
bool Solve(const double* a, double* b, int n);
// The determinant of a (n x n).
double Determinant(const double* a, int n);
// The eigenvalues of a real n x n matrix (Hessenberg reduction, then the shifted
// QR iteration), sorted by modulus, largest first. Empty when the iteration does
// not settle (a matrix with values that are not finite).
std::vector<std::complex<double>> Eigenvalues(const double* a, int n);
// A unit vector v with a v close to 0: a's null direction when a is singular or
// nearly so (inverse iteration).
std::vector<double> NullVector(const double* a, int n);

}  // namespace linalg
