#pragma once

#include "classifier/MatrixOperations.h"

#include <QVector>

// The k-nearest-neighbour vote of the classifier: the label of x by a majority among the
// min(n, k) training vectors nearest to it (eucDist). Votes are counted per class in the order
// of `classes` (the distinct labels, ascending); a class wins only with strictly more votes, so
// a tie goes to the class listed first. Distances only choose the neighbours. Equal distances
// at the k-th place may be consulted in any order; a non-finite distance sorts after every
// finite one. An empty training set gives the first class; no classes give -1.
int knnVote(const ClassifierMatrix &trainingSet, const QVector<int> &labels, const QVector<int> &classes, int k,
            const QVector<float> &x);
