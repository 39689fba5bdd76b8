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
    // The same discriminant, numerically sound where Sw is ill-conditioned or singular (identical
    // or nearly identical channels, a flat feature). Sw's condition is measured in double
    // precision: up to FloatConditionLimit the result is TrainFLD's, number for number; beyond it
    // the generalised problem Sb v = l Sw v is solved in double precision, and beyond
    // DoubleConditionLimit (or when Sw is singular) Sw first gets a ridge of trace(Sw) /
    // DoubleConditionLimit on its diagonal. Rows are unit vectors by descending eigenvalue.
    // Raises what TrainFLD raises for a class of one row, no rows or non-finite data, and
    // MatrixOperations::TooManyEigenVectors when dimension exceeds the features.
    static void TrainRegularisedFLD(const ClassifierMatrix &data, const QVector<int> &labels,
                                    ClassifierMatrix &projection, int dimension);
    // Single precision keeps about 7 significant digits and an inversion loses log10(condition)
    // of them: past 1e5 fewer than 2 remain, so TrainFLD's float inverse no longer decides the
    // directions; double precision takes over.
    static constexpr double FloatConditionLimit = 1e5;
    // Double precision keeps about 16 digits: past 1e12 fewer than 4 remain after the inversion,
    // and past about 1e16 none, so the smallest directions of Sw are rounding noise that would
    // decide the discriminant. A ridge of trace / 1e12 (trace >= largest eigenvalue) brings the
    // condition back to at most 1e12 + 1 and moves every eigenvalue by at most 1e-12 of the
    // trace, far below what the float data resolve.
    static constexpr double DoubleConditionLimit = 1e12;
    // output = W x; raises "DimReduction::ProcessFLD code: 2000" when x or W is empty.
    static void ProcessFLD(const QVector<float> &x, const ClassifierMatrix &projection, QVector<float> &output);
};
