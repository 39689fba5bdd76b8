/*
 * Learns linear projections from rows of features and applies them to single vectors. Both kinds
 * of projection hold one direction per row and share one dot-product routine when applied.
 * TrainRegularisedFLD is a front to TrainFLD: it measures the within-class scatter in double
 * precision and either passes its arguments on unchanged or solves the problem itself. Labels must
 * arrive grouped by class, because the class lists drop only adjacent repeats. Training comes
 * before processing, and the caller keeps the projection in between.
 */
#include "classifier/DimReduction.h"

#include "classifier/CortexException.h"
#include "classifier/EigenBridge.h"
#include "classifier/EigenvalueWindow.h"

#include <Eigen/Eigenvalues>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <numeric>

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

// Sw and Sb of TrainFLD in double precision: the class list in row order with adjacent repeats
// removed, Sw the sum of the unbiased class covariances, Sb about the plain mean of the class
// means. Empty matrices when a class has fewer than two rows.
struct DoubleScatters {
    // A default-constructed pair has size 0, which TrainRegularisedFLD takes as the sign to leave
    // the case to TrainFLD.
    Eigen::MatrixXd within, between;
};

DoubleScatters scattersInDouble(const ClassifierMatrix &data, const QVector<int> &labels)
{
    QVector<int> classes;
    // Labels 1, 1, 2, 2 list two classes; 1, 1, 2, 2, 1 would list class 1 twice, and its rows
    // would enter both scatters twice.
    for (const int label : labels)
        if (classes.isEmpty() || classes.last() != label)
            classes.append(label);
    const int d = data[0].size();
    const int rows = std::min(data.size(), labels.size());
    DoubleScatters scatters{Eigen::MatrixXd::Zero(d, d), Eigen::MatrixXd::Zero(d, d)};
    std::vector<Eigen::VectorXd> means;
    std::vector<int> counts;
    for (const int label : classes) {
        std::vector<int> members;
        for (int i = 0; i < rows; ++i)
            if (labels[i] == label)
                members.push_back(i);
        if (members.size() < 2)
            return {};
        Eigen::MatrixXd x(Eigen::Index(members.size()), d);
        for (size_t r = 0; r < members.size(); ++r)
            for (int j = 0; j < d; ++j)
                x(Eigen::Index(r), j) = double(data[members[r]][j]);
        const Eigen::RowVectorXd mean = x.colwise().mean();
        const Eigen::MatrixXd centred = x.rowwise() - mean;
        scatters.within += centred.transpose() * centred / double(members.size() - 1);
        means.push_back(mean.transpose());
        counts.push_back(int(members.size()));
    }
    // std::accumulate takes its running type from the start value, so the zero is made a real
    // VectorXd instead of an Eigen expression. Class sizes are left out of this mean and enter
    // only as weights of the between scatter.
    const Eigen::VectorXd overall =
        std::accumulate(means.begin(), means.end(), Eigen::VectorXd(Eigen::VectorXd::Zero(d))) / double(means.size());
    for (size_t c = 0; c < means.size(); ++c) {
        const Eigen::VectorXd offset = means[c] - overall;
        scatters.between += double(counts[c]) * offset * offset.transpose();
    }
    return scatters;
}

// Largest over smallest eigenvalue of a symmetric positive semi-definite matrix; infinite when
// the smallest is not positive.
double condition(const Eigen::MatrixXd &symmetric)
{
    const Eigen::VectorXd values =
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(symmetric, Eigen::EigenvaluesOnly).eigenvalues();
    // Eigenvalues come in ascending order. Rounding can make the smallest one of a singular matrix
    // slightly negative, and the test covers that together with an exact zero.
    return values(0) > 0.0 ? values(values.size() - 1) / values(0) : INFINITY;
}

} // namespace

bool DimReduction::TrainPCA(const ClassifierMatrix &data, ClassifierMatrix &projection, int lastIndex)
{
    qDebug() << "Train PCA init";
    ClassifierMatrix covariance;
    MatrixOperations::Covariance(data, true, covariance);
    qDebug() << "Train PCA Covariance";
    EigenvalueWindow window;
    // The range may be shortened inside when too few eigenvalues exceed 1e-5, so the count is
    // taken from the selection and not from lastIndex.
    if (!selectEigenvalueWindow(covariance, 1e-5f, 0, lastIndex, window))
        return false;
    const int selected = window.selected.size();
    qDebug().noquote() << QStringLiteral("Number of dimensions %1").arg(selected);
    if (selected < 2) {
        qDebug() << "ERROR! Bad eigenvectors in PCA!";
        return false;
    }
    // The window starts at direction 0, so the selected rows lead the list, and the last of them
    // is dropped: with lastIndex -1 and 5 features of full rank, 5 are selected and 4 kept.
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
    // The offsets of k class means from their plain average sum to zero, so the between scatter
    // has rank k - 1 at most and further directions would separate nothing.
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
    // Without labels there are no means, and the division would be 0 / 0.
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
    // The inverse is formed in float, so this route suits a well-conditioned within scatter;
    // TrainRegularisedFLD solves the ill-conditioned cases itself.
    MatrixOperations::Inverse(withinMatrix, withinInverse);
    MatrixOperations::Multiply(withinInverse, betweenMatrix, product, true);
    QVector<float> values;
    MatrixOperations::calcEigenVectors(product, true, dimension, projection, values);
}

void DimReduction::TrainRegularisedFLD(const ClassifierMatrix &data, const QVector<int> &labels,
                                       ClassifierMatrix &projection, int dimension)
{
    // No rows, a class of one row and non-finite data fail as in TrainFLD, with its exceptions.
    const DoubleScatters scatters = data.isEmpty() ? DoubleScatters{} : scattersInDouble(data, labels);
    const Eigen::MatrixXd &within = scatters.within;
    // The finite check comes before the condition is measured, so the eigenvalue solver is not fed
    // NaN or infinity.
    if (within.size() == 0 || !within.allFinite() || !scatters.between.allFinite()) {
        TrainFLD(data, labels, projection, dimension);
        return;
    }
    const double withinCondition = condition(within);
    if (withinCondition <= FloatConditionLimit) {
        TrainFLD(data, labels, projection, dimension);
        return;
    }

    const int d = int(within.rows());
    if (dimension < 0) {
        QVector<int> classes;
        for (const int label : labels)
            if (classes.isEmpty() || classes.last() != label)
                classes.append(label);
        dimension = classes.size() - 1;
    }
    // Checked before the copy loop, which reads order[r] for each r below dimension, while order
    // has only d entries.
    if (dimension > d)
        throw MatrixOperations::TooManyEigenVectors;
    // A zero Sw (every class a single point) leaves the ridge alone to weigh the directions; any
    // positive ridge gives the same ones.
    const double trace = within.trace();
    // A condition of 1e8 gets no ridge; past 1e12 a trace of 4 gives a ridge of 4e-12.
    const double ridge = withinCondition <= DoubleConditionLimit ? 0.0 : trace > 0.0 ? trace / DoubleConditionLimit : 1.0;
    qDebug().noquote() << QStringLiteral("FLD: within-class condition %1, ridge %2").arg(withinCondition).arg(ridge);
    const Eigen::MatrixXd regularised = within + ridge * Eigen::MatrixXd::Identity(d, d);
    // The solver factorises its second matrix by Cholesky, which needs it positive definite; the
    // ridge is there to provide that for a singular scatter. No inverse is formed, and both
    // matrices stay symmetric.
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(scatters.between, regularised);
    if (solver.info() != Eigen::Success || !solver.eigenvectors().allFinite())
        throw CortexException(QStringLiteral("MatrixOperations::MatrixDecompose code: 1000"));

    // The solver orders the eigenvalues ascending; the discriminant takes the largest first.
    const Eigen::VectorXd &values = solver.eigenvalues();
    std::vector<int> order(static_cast<size_t>(d));
    std::iota(order.begin(), order.end(), 0);
    // At most classes - 1 eigenvalues differ from 0 by more than rounding, which can have either
    // sign, hence the order by magnitude. The stable sort leaves ties in solver order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return std::abs(values(x)) > std::abs(values(y)); });
    projection.resize(dimension);
    for (int r = 0; r < dimension; ++r) {
        // The generalised solver scales each vector v so that v^T Sw v = 1, with the ridge
        // included in Sw, and not to unit length; hence the normalisation.
        const Eigen::VectorXd direction = solver.eigenvectors().col(order[size_t(r)]).normalized();
        projection[r].resize(d);
        for (int j = 0; j < d; ++j)
            projection[r][j] = float(direction(j));
    }
}

void DimReduction::ProcessFLD(const QVector<float> &x, const ClassifierMatrix &projection, QVector<float> &output)
{
    if (x.isEmpty() || projection.isEmpty())
        throw CortexException(QStringLiteral("DimReduction::ProcessFLD code: 2000"));
    project(x, projection, output);
}
