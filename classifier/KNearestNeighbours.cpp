/*
 * Ranks the training vectors by their distance to x through a list of indices, so vectors and
 * labels stay where they are, then counts the labels at the front of that list class by class.
 */
#include "classifier/KNearestNeighbours.h"

#include "classifier/ClassifierStatistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

int knnVote(const ClassifierMatrix &trainingSet, const QVector<int> &labels, const QVector<int> &classes, int k,
            const QVector<float> &x)
{
    if (classes.isEmpty())
        return -1;
    // Vectors without a label, or labels without a vector, take no part.
    const int n = std::min(trainingSet.size(), labels.size());
    std::vector<float> distances(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        distances[size_t(i)] = eucDist(x, trainingSet[i]);
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // With k = 5 and n = 3 all three vectors vote. A k of 0 or less consults none, so every class
    // has 0 votes and the first one is returned.
    const int consulted = std::clamp(k, 0, n);
    // NaN ranks after everything, so the comparison stays a strict weak ordering.
    std::partial_sort(order.begin(), order.begin() + consulted, order.end(), [&](int a, int b) {
        const float da = distances[size_t(a)];
        const float db = distances[size_t(b)];
        if (std::isnan(da))
            return false;
        return std::isnan(db) || da < db;
    });

    int best = 0;
    int bestVotes = -1;
    for (int c = 0; c < classes.size(); ++c) {
        int votes = 0;
        for (int r = 0; r < consulted; ++r)
            if (labels[order[size_t(r)]] == classes[c])
                ++votes;
        if (votes > bestVotes) {
            best = c;
            bestVotes = votes;
        }
    }
    return classes[best];
}
