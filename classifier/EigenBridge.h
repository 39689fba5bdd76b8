/*
 * Gives each side of a conversion its own storage, so changing or destroying the source afterwards
 * does not touch the result.
 */
#pragma once

#include "classifier/MatrixOperations.h"

#include <Eigen/Dense>

// Copies between classifier matrices (vectors of float rows) and Eigen matrices.
namespace EigenBridge {

inline Eigen::MatrixXf toEigen(const ClassifierMatrix &m)
{
    const int rows = m.size();
    // The first row gives the width, and the others need at least as many values. No rows give a 0
    // x 0 matrix.
    const int columns = rows > 0 ? m[0].size() : 0;
    Eigen::MatrixXf result(rows, columns);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            result(i, j) = m[i][j];
    return result;
}

inline Eigen::VectorXf toEigen(const QVector<float> &v)
{
    // The map only views v; the return type turns it into a copy.
    return Eigen::Map<const Eigen::VectorXf>(v.constData(), v.size());
}

inline void fromEigen(const Eigen::MatrixXf &m, ClassifierMatrix &output)
{
    output.resize(int(m.rows()));
    for (int i = 0; i < int(m.rows()); ++i) {
        QVector<float> &row = output[i];
        row.resize(int(m.cols()));
        for (int j = 0; j < int(m.cols()); ++j)
            row[j] = m(i, j);
    }
}

inline void fromEigen(const Eigen::VectorXf &v, QVector<float> &output)
{
    output.resize(int(v.size()));
    for (int i = 0; i < int(v.size()); ++i)
        output[i] = v(i);
}

} // namespace EigenBridge
