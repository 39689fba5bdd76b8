#pragma once

#include "classifier/MatrixOperations.h"

#include <QVector>

// Statistics of the classifier on float vectors (sums in float).

// z-scores of n samples of d features (d = length of the first sample): fills the per-feature
// means and sample standard deviations (divisor n - 1) and returns z(i, j) = (x(i, j) - mean(j))
// / deviation(j). A feature whose deviation is 0 or not finite carries no information: its
// z-values are 0 (the deviation is still stored as computed). With a positive artifactThreshold
// every z-value above it is replaced by mean(j) and counted ("Found <n> artifacts"); the
// classifier passes -1 (off). No samples: an empty result, means and deviations untouched.
ClassifierMatrix zScore(const ClassifierMatrix &samples, QVector<float> &means, QVector<float> &deviations,
                        float artifactThreshold);

// Applies stored means and deviations to one vector, as zScore does: output gets x's length;
// features past the stored ones, and features whose deviation is 0 or not finite, give 0.
void applyZScore(const QVector<float> &x, const QVector<float> &means, const QVector<float> &deviations,
                 QVector<float> &output);

// Sum in float, over eight interleaved partial sums (a single running sum is one long chain of
// dependent additions: several times slower on a window of samples).
float floatSum(const float *values, int count);
// Float sum / count; 0 for an empty vector.
float vectorMean(const QVector<float> &v);
// Sorts v ascending in place and returns its median (mean of the middle two for an even count);
// 0 for an empty vector.
float vectorMedian(QVector<float> &v);
// Sample standard deviation (divisor count - 1); 0 for fewer than two values.
float vectorStdDev(const QVector<float> &v);
int vectorSum(const QVector<int> &v);
void subtractValue(QVector<float> &v, float value);
// Euclidean distance in float; vectors of different lengths give 0 and the debug line
// "ERROR! Wrong dimensions in eucDist".
float eucDist(const QVector<float> &a, const QVector<float> &b);

// Windowed-sinc resampling of a channel-wise block from sourceRate to targetRate: each channel
// of n samples becomes (targetRate * n) / sourceRate samples, each a sum over 2 * halfWidth
// source samples around its position, weighted by sinc and a Hann window of width
// 2 * halfWidth. The cut-off stays at the source's Nyquist frequency (no widening for
// downsampling). A source rate of 0 or less gives an empty block.
ClassifierMatrix resample(const ClassifierMatrix &block, int sourceRate, int targetRate, int halfWidth);
