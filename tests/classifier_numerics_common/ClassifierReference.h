/*
 * Turns classifier matrices into JSON requests for the Python reference script, turns its replies
 * back into vectors and matrices of doubles, and measures how far two results lie apart. A test
 * builds a request with toJson, passes it to ask together with a mode, and reads single fields of
 * the reply through vectorFrom or matrixFrom. The comparisons widen float values to double, so the
 * reference loses no precision. No state is kept between calls: the random generator belongs to
 * the caller.
 */
#pragma once

#include "classifier/MatrixOperations.h"
#include "common/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <random>

// Hands classifier matrices to tests/reference/classifier_numerics.py as JSON and reads its
// JSON reply; random test data from a seeded generator.
namespace ClassifierReference {

inline QJsonArray toJson(const QVector<float> &v)
{
    QJsonArray array;
    for (const float value : v)
        array.append(double(value));
    return array;
}

inline QJsonArray toJson(const QVector<int> &v)
{
    QJsonArray array;
    for (const int value : v)
        array.append(value);
    return array;
}

inline QJsonArray toJson(const ClassifierMatrix &m)
{
    QJsonArray array;
    for (const QVector<float> &row : m)
        array.append(toJson(row));
    return array;
}

// A missing key or a value that is not an array reads as an empty vector, not as an error, so
// callers have to check sizes; relativeError does so.
inline QVector<double> vectorFrom(const QJsonValue &value)
{
    QVector<double> v;
    for (const QJsonValue &element : value.toArray())
        v.append(element.toDouble());
    return v;
}

inline QVector<QVector<double>> matrixFrom(const QJsonValue &value)
{
    QVector<QVector<double>> m;
    for (const QJsonValue &row : value.toArray())
        m.append(vectorFrom(row));
    return m;
}

// Runs one mode of the reference; an empty object (and the script's error text in `error`)
// when it failed.
inline QJsonObject ask(const QString &mode, const QJsonObject &request, QString *error = nullptr)
{
    const TestSupport::ProcessResult result = TestSupport::runReference(
        QStringLiteral("classifier_numerics.py"), {mode}, QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (result.exitCode != 0) {
        if (error)
            *error = QString::fromUtf8(result.err);
        return {};
    }
    return QJsonDocument::fromJson(result.out).object();
}

// Draws row by row from the caller's generator, so adding or moving a call changes the matrices
// drawn after it.
inline ClassifierMatrix randomMatrix(std::mt19937 &random, int rows, int columns, float scale = 1.0f)
{
    std::normal_distribution<float> normal(0.0f, scale);
    ClassifierMatrix m(rows, QVector<float>(columns));
    for (QVector<float> &row : m)
        for (float &value : row)
            value = normal(random);
    return m;
}

// Largest |ours - reference| over the largest |reference| (1 when the reference is all 0).
template <typename Ours>
double relativeError(const Ours &ours, const QVector<QVector<double>> &reference)
{
    double largest = 0.0, difference = 0.0;
    if (ours.size() != reference.size())
        return INFINITY;
    for (int i = 0; i < reference.size(); ++i) {
        if (ours[i].size() != reference[i].size())
            return INFINITY;
        for (int j = 0; j < reference[i].size(); ++j) {
            largest = std::max(largest, std::abs(reference[i][j]));
            difference = std::max(difference, std::abs(double(ours[i][j]) - reference[i][j]));
        }
    }
    return difference / (largest > 0.0 ? largest : 1.0);
}

// The sign is dropped because an eigenvector is only determined up to its sign. A zero vector
// gives 0 / 0, a NaN that fails the callers' lower bounds.
template <typename A, typename B>
double absCos(const A &a, const B &b)
{
    double dot = 0.0, aa = 0.0, bb = 0.0;
    for (int i = 0; i < std::min<int>(a.size(), b.size()); ++i) {
        dot += double(a[i]) * double(b[i]);
        aa += double(a[i]) * double(a[i]);
        bb += double(b[i]) * double(b[i]);
    }
    return std::abs(dot) / std::sqrt(aa * bb);
}

} // namespace ClassifierReference
