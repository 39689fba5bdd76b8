#pragma once

#include "classifier/MatrixOperations.h"

// The eigenvalue window shared by the classifier's PCA and the ICA's principal-component step:
// the eigenpairs of a covariance matrix by
// descending |eigenvalue|, a rank tolerance and the window between a lower and an upper
// eigenvalue limit around the directions first .. last.
struct EigenvalueWindow {
    ClassifierMatrix vectors; // every eigenvector, one per row, by descending |eigenvalue|
    QVector<float> values;    // the matching eigenvalues
    QVector<int> selected;    // indexes into vectors/values inside the window, in that order
};

// Fills `window` and writes the debug lines of the selection. A negative last index stands
// for the number of features - 1. Returns false (with the "too small" line) when at most one
// eigenvalue exceeds the rank tolerance. Raises the exceptions of calcEigenVectors.
bool selectEigenvalueWindow(const ClassifierMatrix &covariance, float rankTolerance, int first, int last,
                            EigenvalueWindow &window);
