#pragma once

#include "classifier/MatrixOperations.h"

#include <random>

// Fixed-point independent component analysis in its deflation form with the cubic
// nonlinearity: centring, a principal-component step, whitening, then one component after
// another. The data matrix X has one row per channel (m rows) and one column per sample (T).
// The start vectors come from the analysis' own generator, uniform in [-1, 1]; a fixed seed
// makes a run repeatable. Failures are reported by debug lines and empty outputs only.
class FastICA
{
public:
    explicit FastICA(unsigned seed = 1);

    void setSeed(unsigned seed);

    // The first `count` rows (negative: m) of the unmixing matrix; X is centred in place.
    // Empty when the analysis failed.
    ClassifierMatrix Calculate(ClassifierMatrix &x, int count);

    // The whole analysis: W (one row per component, m values), A (m rows, one column per
    // component) and the component signals W X + W mean. Every output is empty when the
    // principal-component step fails; A and W are empty after too many failures to converge.
    void Run(ClassifierMatrix &x, ClassifierMatrix &w, ClassifierMatrix &a, ClassifierMatrix &componentSignals);

    // Principal components of data with one row per sample: population covariance, rank
    // tolerance 1e-7 and the eigenvalue window around first .. last (negative last: d - 1).
    // Every selected eigenvector is returned (one per row) in ascending order of eigenvalue,
    // with the eigenvalues in the same order. False (with the "too small" line) when at most one
    // eigenvalue exceeds the tolerance.
    static bool PrinComp(const ClassifierMatrix &data, ClassifierMatrix &eigenVectors, QVector<float> &eigenValues,
                         int first, int last);

    // whitening = E^T diag(1 / sqrt(D)) (m x s), dewhitening = diag(sqrt(D)) E (s x m),
    // whitened = X^T whitening (T x s).
    static void Whiten(const ClassifierMatrix &x, const ClassifierMatrix &eigenVectors,
                       const QVector<float> &eigenValues, ClassifierMatrix &whitened, ClassifierMatrix &whitening,
                       ClassifierMatrix &dewhitening);

    // Deflation on whitened data Z (T x n): components 1 .. count, each from a random start,
    // iterated w <- Z^T (Z w)^3 / T - 3 w, kept orthogonal to the earlier ones, until it moves
    // less than epsilon (either sign) within maxIterations. A component that does not converge
    // is tried again; the sixth failure in a row ends with A and W empty ("Too many failures to
    // converge"). count is limited to the n whitened directions.
    void FixedPoint(const ClassifierMatrix &whitened, const ClassifierMatrix &whitening,
                    const ClassifierMatrix &dewhitening, ClassifierMatrix &a, ClassifierMatrix &w, int count,
                    float epsilon, int maxIterations);

    // w = w - B B^T w over the first `size` entries of w, then scaled to unit length (a vector
    // left with length 0 stays 0).
    static void Orthogonalize(QVector<float> &w, const ClassifierMatrix &b, int size);
    // Euclidean length of a column matrix.
    static float Norm(const ClassifierMatrix &column);

private:
    std::mt19937 m_random;
};
