#include "classifier/DimReduction.h"

#include "classifier/CortexException.h"
#include "classifier/EigenBridge.h"
#include "classifier/EigenvalueWindow.h"

#include <QDebug>

#include <algorithm>

namespace {

// Projection of x on every row; a row longer than x reads only x's length.
void project(const QVector<float> &x, const ClassifierMatrix &projection, QVector<float> &output)
{
    output.resize(projection.size());
    for (int r = 0; r < projection.size(); ++r) {
        const QVector<float> &row = projection[r];
        const int n = std::min(row.size(), x.size());
        float sum = 0.0f;
        for (int j = 0; j < n; ++j)
            sum += row[j] * x[j];
        output[r] = sum;
    }
}

} // namespace

bool DimReduction::TrainPCA(const ClassifierMatrix &data, ClassifierMatrix &projection, int lastIndex)
{
    qDebug() << "Train PCA init";
    ClassifierMatrix covariance;
    MatrixOperations::Covariance(data, true, covariance);
    qDebug() << "Train PCA Covariance";
    EigenvalueWindow window;
    if (!selectEigenvalueWindow(covariance, 1e-5f, 0, lastIndex, window))
        return false;
    const int selected = window.selected.size();
    qDebug().noquote() << QStringLiteral("Number of dimensions %1").arg(selected);
    if (selected < 2) {
        qDebug() << "ERROR! Bad eigenvectors in PCA!";
        return false;
    }
    projection = window.vectors.mid(0, selected - 1);
    return true;
}

QVector<float> DimReduction::ProcessPCA(const QVector<float> &x, const ClassifierMatrix &projection)
{
    QVector<float> output;
    project(x, projection, output);
    return output;
}

void DimReduction::TrainFLD(const ClassifierMatrix &data, const QVector<int> &labels, ClassifierMatrix &projection,
                            int dimension)
{
    QVector<int> classes;
    for (const int label : labels)
        if (classes.isEmpty() || classes.last() != label)
            classes.append(label);
    if (dimension < 0)
        dimension = classes.size() - 1;

    const int d = data.isEmpty() ? 0 : data[0].size();
    std::vector<Eigen::VectorXf> means;
    std::vector<int> counts;
    Eigen::MatrixXf within = Eigen::MatrixXf::Zero(d, d);
    for (const int label : classes) {
        const int count = int(std::count(labels.begin(), labels.end(), label));
        // A single row has no scatter to divide by count - 1.
        if (count < 2)
            throw CortexException(QStringLiteral("DimReduction::TrainFLD code: 2001"));
        ClassifierMatrix mean, covariance;
        MatrixOperations::ClassMean(data, labels, label, mean, true);
        MatrixOperations::ClassCovariance(data, labels, label, false, covariance);
        means.push_back(EigenBridge::toEigen(mean).col(0));
        counts.push_back(count);
        within += EigenBridge::toEigen(covariance);
    }
    Eigen::VectorXf overall = Eigen::VectorXf::Zero(d);
    for (const Eigen::VectorXf &mean : means)
        overall += mean;
    if (!means.empty())
        overall /= float(means.size());
    Eigen::MatrixXf between = Eigen::MatrixXf::Zero(d, d);
    for (size_t c = 0; c < means.size(); ++c) {
        const Eigen::VectorXf offset = means[c] - overall;
        between += float(counts[c]) * offset * offset.transpose();
    }

    ClassifierMatrix withinMatrix, withinInverse, betweenMatrix, product;
    EigenBridge::fromEigen(within, withinMatrix);
    EigenBridge::fromEigen(between, betweenMatrix);
    MatrixOperations::Inverse(withinMatrix, withinInverse);
    MatrixOperations::Multiply(withinInverse, betweenMatrix, product, true);
    QVector<float> values;
    MatrixOperations::calcEigenVectors(product, true, dimension, projection, values);
}

void DimReduction::ProcessFLD(const QVector<float> &x, const ClassifierMatrix &projection, QVector<float> &output)
{
    if (x.isEmpty() || projection.isEmpty())
        throw CortexException(QStringLiteral("DimReduction::ProcessFLD code: 2000"));
    project(x, projection, output);
}
