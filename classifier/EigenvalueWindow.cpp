/*
 * Turns a covariance matrix into a sorted list of eigenpairs and the indexes of those to keep. The
 * range first .. last is cut to the numerical rank, then turned into an upper and a lower
 * eigenvalue limit, and the selection goes by those limits and not by index.
 */
#include "classifier/EigenvalueWindow.h"

#include <QDebug>

#include <algorithm>

namespace {
void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}
} // namespace

bool selectEigenvalueWindow(const ClassifierMatrix &covariance, float rankTolerance, int first, int last,
                            EigenvalueWindow &window)
{
    MatrixOperations::calcEigenVectors(covariance, true, -1, window.vectors, window.values);
    window.selected.clear();
    const QVector<float> &lambda = window.values;
    const int d = lambda.size();
    if (last < 0)
        last = d - 1;
    first = std::max(0, std::min(first, d - 1));

    int rank = 0;
    for (const float value : lambda)
        if (value > rankTolerance)
            ++rank;
    if (rank <= 1) {
        debugLine(QStringLiteral("Eigenvalues of the covariance matrix are too small. Try rescaling the data matrix"));
        return false;
    }
    // With rank 3 and last 5, last becomes 2, so directions under the tolerance stay outside the
    // window.
    if (rank - 1 < last) {
        last = rank - 1;
        debugLine(QStringLiteral("WARNING: Dimension reduced to %1 due to singularity of covariance matrix")
                      .arg(last - first + 1));
    } else if (d == last - first + 1) {
        debugLine(QStringLiteral("Dimension not reduced"));
    } else {
        debugLine(QStringLiteral("Reducing dimension..."));
    }

    // last <= rank - 1 <= d - 1 here, so last + 1 is inside the list whenever it is read.
    const float lower = last < d - 1 ? (lambda[last] + lambda[last + 1]) / 2.0f : lambda[d - 1] - 1.0f;
    const float upper = first <= 0 ? lambda[0] + 1.0f : (lambda[first - 1] + lambda[first]) / 2.0f;
    // For eigenvalues 4, 2, 1, 0.5 and the range 0 .. 1 the limits are 1.5 and 5, which selects
    // the first two.
    for (int i = 0; i < d; ++i)
        if (lower < lambda[i] && lambda[i] < upper)
            window.selected.append(i);
    debugLine(QStringLiteral("Selected %1 dimensions").arg(window.selected.size()));
    // Both limits are strict, so ties at an edge drop out: 4, 2, 2, 1 with last 1 has a lower
    // limit of 2 and selects only the first.
    if (window.selected.size() != last - first + 1)
        debugLine(QStringLiteral("WARNING! Wrong number of dimensions"));
    return true;
}
