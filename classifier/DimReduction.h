#pragma once

#include "classifier/MatrixOperations.h"

#include <QObject>

// The classifier's two linear reductions, trained once per training run: a PCA of one part of
// the z-scored features (rows of a data matrix are observations, columns features) and a Fisher
// linear discriminant over the concatenated components. Projection matrices hold one direction
// per row. No state; debug lines go to the debug output only.
class DimReduction
{
    Q_GADGET
public:
    // PCA with the population covariance and an eigenvalue window (rank tolerance 1e-5) around
    // the directions 0 .. lastIndex (negative: features - 1); the projection keeps the first
    // (selected - 1) eigenvectors by descending eigenvalue: lastIndex 3 keeps 3 directions.
    // Returns false, with its debug line, when at most one eigenvalue exceeds the tolerance or
    // fewer than two directions are selected.
    static bool TrainPCA(const ClassifierMatrix &data, ClassifierMatrix &projection, int lastIndex);
    // E x, one value per row of E. The data are not centred again.
    static QVector<float> ProcessPCA(const QVector<float> &x, const ClassifierMatrix &projection);

    // Fisher discriminant: classes are the labels in row order with adjacent repeats removed
    // (training rows arrive grouped by label); the overall mean is the plain average of the
    // class means; Sb = sum of n(c) (m(c) - m)(m(c) - m)^T, Sw = sum of the unbiased class
    // covariances; the projection is the first `dimension` (-1: classes - 1) eigenvectors of
    // inverse(Sw) Sb by descending |eigenvalue|. Raises CortexException
    // "DimReduction::TrainFLD code: 2001" when a class has fewer than two rows, and the
    // exceptions of MatrixOperations (a singular Sw gives "...MatrixDecompose code: 1000").
    static void TrainFLD(const ClassifierMatrix &data, const QVector<int> &labels, ClassifierMatrix &projection,
                         int dimension);
    // output = W x; raises "DimReduction::ProcessFLD code: 2000" when x or W is empty.
    static void ProcessFLD(const QVector<float> &x, const ClassifierMatrix &projection, QVector<float> &output);
};
