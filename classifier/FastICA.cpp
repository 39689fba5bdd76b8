/*
 * Separates a channel-by-sample block into independent components by a fixed-point iteration on
 * whitened data. Run centres the channels, finds the principal directions, whitens, searches one
 * component at a time and maps the block, means included, to component signals; Calculate returns
 * only the unmixing rows. The random engine carries over between calls and supplies the start
 * vectors, so repeating a result needs the same seed and the same earlier calls.
 */
#include "classifier/FastICA.h"

#include "classifier/ClassifierStatistics.h"
#include "classifier/EigenBridge.h"
#include "classifier/EigenvalueWindow.h"

#include <QDebug>

#include <algorithm>

using EigenBridge::fromEigen;
using EigenBridge::toEigen;

namespace {

// Counts failures in a row: a converged component resets the counter, and the sixth failure ends
// the search.
constexpr int FailuresAllowed = 5;

// w - B B^T w, scaled to unit length unless nothing is left of it.
void orthogonalize(Eigen::VectorXf &w, const Eigen::MatrixXf &b)
{
    // Columns of b not yet filled are zero and subtract nothing, so the full matrix can be passed
    // from the first component on.
    w -= b * (b.transpose() * w);
    const float length = w.norm();
    if (length > 0.0f)
        w /= length;
}

} // namespace

FastICA::FastICA(unsigned seed) : m_random(seed)
{
}

void FastICA::setSeed(unsigned seed)
{
    m_random.seed(seed);
}

ClassifierMatrix FastICA::Calculate(ClassifierMatrix &x, int count)
{
    ClassifierMatrix w, a, componentSignals;
    // Run subtracts the channel means from x in place, so the caller's block comes back centred.
    // The count only limits the rows returned, not the components computed, and a failed run gives
    // none.
    Run(x, w, a, componentSignals);
    if (count < 0)
        count = x.size();
    return w.mid(0, count);
}

void FastICA::Run(ClassifierMatrix &x, ClassifierMatrix &w, ClassifierMatrix &a, ClassifierMatrix &componentSignals)
{
    // Cleared first, so an early return leaves all three outputs empty.
    w.clear();
    a.clear();
    componentSignals.clear();
    const int m = x.size();
    QVector<float> means(m);
    for (int i = 0; i < m; ++i) {
        means[i] = vectorMean(x[i]);
        subtractValue(x[i], means[i]);
    }

    ClassifierMatrix samples, eigenVectors;
    QVector<float> eigenValues;
    MatrixOperations::Transpose(x, samples, true);
    if (!PrinComp(samples, eigenVectors, eigenValues, 0, m - 1))
        return;
    qDebug() << "PrinComp done";
    ClassifierMatrix whitened, whitening, dewhitening;
    Whiten(x, eigenVectors, eigenValues, whitened, whitening, dewhitening);
    // The whitened data have one column per retained direction: no more components than that.
    const int count = std::min(m, eigenVectors.size());
    FixedPoint(whitened, whitening, dewhitening, a, w, count, 1e-4f, 1000);

    qDebug() << "Adding the mean back to the data";
    if (w.isEmpty())
        return;
    const Eigen::MatrixXf unmixing = toEigen(w);
    Eigen::MatrixXf components = unmixing * toEigen(x);
    // x was centred above, so W x lacks the offset W mean; it is the same for each sample and is
    // added to each column.
    components.colwise() += unmixing * toEigen(means);
    fromEigen(components, componentSignals);
}

bool FastICA::PrinComp(const ClassifierMatrix &data, ClassifierMatrix &eigenVectors, QVector<float> &eigenValues,
                       int first, int last)
{
    eigenVectors.clear();
    eigenValues.clear();
    ClassifierMatrix covariance;
    MatrixOperations::Covariance(data, true, covariance);
    EigenvalueWindow window;
    if (!selectEigenvalueWindow(covariance, 1e-7f, first, last, window))
        return false;
    // The window lists them by descending eigenvalue.
    for (int r = window.selected.size() - 1; r >= 0; --r) {
        // Walking the window backwards makes the output ascend by eigenvalue, with vectors and
        // values still paired.
        eigenVectors.append(window.vectors[window.selected[r]]);
        eigenValues.append(window.values[window.selected[r]]);
    }
    return true;
}

void FastICA::Whiten(const ClassifierMatrix &x, const ClassifierMatrix &eigenVectors,
                     const QVector<float> &eigenValues, ClassifierMatrix &whitened, ClassifierMatrix &whitening,
                     ClassifierMatrix &dewhitening)
{
    const Eigen::MatrixXf e = toEigen(eigenVectors);
    const Eigen::VectorXf roots = toEigen(eigenValues).cwiseSqrt();
    // With directions as rows of E and eigenvalues l, this is E^T diag(1 / sqrt(l)). It needs l >
    // 0, and near-zero eigenvalues would blow up here, so PrinComp has to drop them first.
    const Eigen::MatrixXf white = e.transpose() * roots.cwiseInverse().asDiagonal();
    fromEigen(white, whitening);
    fromEigen(roots.asDiagonal() * e, dewhitening);
    fromEigen(toEigen(x).transpose() * white, whitened);
}

void FastICA::FixedPoint(const ClassifierMatrix &whitened, const ClassifierMatrix &whitening,
                         const ClassifierMatrix &dewhitening, ClassifierMatrix &a, ClassifierMatrix &w, int count,
                         float epsilon, int maxIterations)
{
    const Eigen::MatrixXf z = toEigen(whitened);
    const Eigen::MatrixXf white = toEigen(whitening);
    const Eigen::MatrixXf dewhite = toEigen(dewhitening);
    const Eigen::Index n = z.cols();
    const float samples = float(z.rows());
    count = std::clamp(count, 0, int(n));

    Eigen::MatrixXf b = Eigen::MatrixXf::Zero(n, n);
    Eigen::MatrixXf mixing = Eigen::MatrixXf::Zero(dewhite.cols(), count);
    Eigen::MatrixXf unmixing = Eigen::MatrixXf::Zero(count, white.rows());
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    int failures = 0;
    for (int c = 1; c <= count; ++c) {
        Eigen::VectorXf vector(n);
        for (Eigen::Index i = 0; i < n; ++i)
            vector(i) = uniform(m_random);
        orthogonalize(vector, b);
        Eigen::VectorXf previous = Eigen::VectorXf::Zero(n);
        // The extra pass maxIterations + 1 only marks failure; stepping c back makes the outer
        // loop retry the same component from a new random vector.
        for (int iteration = 1; iteration <= maxIterations + 1; ++iteration) {
            orthogonalize(vector, b);
            if (iteration == maxIterations + 1) {
                qDebug().noquote() << QStringLiteral("Component number %1 did not converge").arg(c);
                --c;
                if (++failures > FailuresAllowed) {
                    qDebug() << "Too many failures to converge";
                    a.clear();
                    w.clear();
                    return;
                }
                break;
            }
            // v and -v describe the same component and the update may flip the sign, so either
            // match counts. previous starts as zero, so a unit vector cannot pass in the first
            // iteration.
            if ((vector - previous).norm() < epsilon || (vector + previous).norm() < epsilon) {
                failures = 0;
                b.col(c - 1) = vector;
                // The vector lives in whitened space; the two matrices carry it back to channel
                // space, as a column of a and a row of w.
                mixing.col(c - 1) = (vector.transpose() * dewhite).transpose();
                unmixing.row(c - 1) = (white * vector).transpose();
                qDebug().noquote()
                    << QStringLiteral("Component %1 converged in %2 iterations").arg(c).arg(iteration);
                break;
            }
            previous = vector;
            // One step is E[z (w^T z)^3] - 3 w, the fixed-point rule for kurtosis; the factor 3
            // relies on z having unit covariance.
            vector = z.transpose() * (z * vector).array().cube().matrix() / samples - 3.0f * vector;
            const float length = vector.norm();
            if (length > 0.0f)
                vector /= length;
        }
    }
    fromEigen(mixing, a);
    fromEigen(unmixing, w);
}

void FastICA::Orthogonalize(QVector<float> &w, const ClassifierMatrix &b, int size)
{
    // Only the first n entries of w take part and change.
    const int n = std::min({size, w.size(), b.size()});
    Eigen::VectorXf vector = toEigen(w).head(n);
    orthogonalize(vector, toEigen(b).topRows(n));
    for (int i = 0; i < n; ++i)
        w[i] = vector(i);
}

float FastICA::Norm(const ClassifierMatrix &column)
{
    // For a single column this is its Euclidean length; with more columns it runs over all
    // entries.
    return toEigen(column).norm();
}
