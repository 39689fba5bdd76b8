/*
 * Converts the classifier's nested vectors to Eigen matrices, computes there and writes the result
 * back. The class routines first gather the rows of one label; scatter and covariance share one
 * helper that centres the rows and keeps the product symmetric, which decides the solver
 * calcEigenVectors picks. MatrixDecompose and Inverse share a decomposition that throws instead of
 * returning a singular result, and LUSolve continues from MatrixDecompose's output. No state is
 * kept between calls, and the unnamed bool parameters are not read.
 */
#include "classifier/MatrixOperations.h"

#include "classifier/CortexException.h"
#include "classifier/EigenBridge.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <numeric>

using EigenBridge::fromEigen;
using EigenBridge::toEigen;

// Thrown as a bare pointer, so a handler for CortexException does not catch it; it takes a handler
// for const char *.
const char *const MatrixOperations::TooManyEigenVectors = "MatrixOperations::calcEigenVectors code 1004";

namespace {

const QString DecomposeEmpty = QStringLiteral("MatrixOperations::MatrixDecompose code: 1001");
const QString DecomposeSingular = QStringLiteral("MatrixOperations::MatrixDecompose code: 1000");
const QString EigenNotFinite = QStringLiteral("MatrixOperations::calcEigenVectors code: 1005");

// The rows of `data` whose label equals `label`.
Eigen::MatrixXf classRows(const ClassifierMatrix &data, const QVector<int> &labels, int label)
{
    const int columns = data.isEmpty() ? 0 : data[0].size();
    const int rows = std::min(data.size(), labels.size());
    std::vector<int> selected;
    for (int i = 0; i < rows; ++i)
        if (labels[i] == label)
            selected.push_back(i);
    // When no row carries the label the result has 0 rows but keeps its columns; the means and
    // scatters built on it then divide by 0 and become NaN.
    Eigen::MatrixXf result(Eigen::Index(selected.size()), columns);
    for (size_t r = 0; r < selected.size(); ++r)
        for (int j = 0; j < columns; ++j)
            result(Eigen::Index(r), j) = data[selected[r]][j];
    return result;
}

// Sum of the outer products of the centred rows. Rows (1, 2) and (3, 6) have mean (2, 4), centred
// rows (-1, -2) and (1, 2), and the scatter ((2, 4), (4, 8)).
Eigen::MatrixXf scatterAboutMean(const Eigen::MatrixXf &rows)
{
    const Eigen::RowVectorXf mean = rows.colwise().sum() / float(rows.rows());
    const Eigen::MatrixXf centred = rows.rowwise() - mean;
    // The product's two triangles may round differently; mirroring one keeps the result exactly
    // symmetric, so that the eigenvectors take the self-adjoint solver.
    Eigen::MatrixXf scatter = centred.transpose() * centred;
    // eval() copies the transpose first; without it the assignment would read the matrix it is
    // writing.
    scatter.triangularView<Eigen::StrictlyUpper>() = scatter.transpose().eval();
    return scatter;
}

// The decomposition of MatrixDecompose, shared with Inverse. A non-finite entry would make a
// non-finite pivot that the elimination divides by: it counts as singular.
Eigen::PartialPivLU<Eigen::MatrixXf> decompose(const ClassifierMatrix &a)
{
    if (a.isEmpty())
        throw CortexException(DecomposeEmpty);
    const Eigen::MatrixXf m = toEigen(a);
    if (m.rows() != m.cols() || !m.allFinite())
        throw CortexException(DecomposeSingular);
    // PartialPivLU does not report singularity itself, so U's diagonal is inspected afterwards.
    // The test is for exactly 0: a nearly singular matrix passes and gives a result with large
    // rounding errors.
    Eigen::PartialPivLU<Eigen::MatrixXf> lu(m);
    const auto diagonal = lu.matrixLU().diagonal();
    for (Eigen::Index i = 0; i < diagonal.size(); ++i)
        if (diagonal(i) == 0.0f || !std::isfinite(diagonal(i)))
            throw CortexException(DecomposeSingular);
    return lu;
}

} // namespace

void MatrixOperations::Multiply(const ClassifierMatrix &a, const ClassifierMatrix &b, ClassifierMatrix &c, bool)
{
    fromEigen(toEigen(a) * toEigen(b), c);
}

void MatrixOperations::Transpose(const ClassifierMatrix &a, ClassifierMatrix &output, bool)
{
    fromEigen(toEigen(a).transpose(), output);
}

void MatrixOperations::Add(const ClassifierMatrix &a, const ClassifierMatrix &b, ClassifierMatrix &output, bool)
{
    fromEigen(toEigen(a) + toEigen(b), output);
}

void MatrixOperations::Subtract(const ClassifierMatrix &a, const ClassifierMatrix &b, ClassifierMatrix &output,
                                bool)
{
    fromEigen(toEigen(a) - toEigen(b), output);
}

void MatrixOperations::VectorToColumn(const QVector<float> &v, ClassifierMatrix &output, bool)
{
    output.resize(v.size());
    for (int i = 0; i < v.size(); ++i)
        output[i] = QVector<float>{v[i]};
}

void MatrixOperations::Resize(int rows, int columns, ClassifierMatrix &matrix)
{
    // Negative sizes count as 0.
    matrix.resize(std::max(rows, 0));
    for (QVector<float> &row : matrix)
        row.resize(std::max(columns, 0));
}

void MatrixOperations::Copy(const ClassifierMatrix &a, ClassifierMatrix &output)
{
    output = a;
}

void MatrixOperations::ClassMean(const ClassifierMatrix &data, const QVector<int> &labels, int label,
                                 ClassifierMatrix &output, bool)
{
    const Eigen::MatrixXf rows = classRows(data, labels, label);
    fromEigen((rows.colwise().sum() / float(rows.rows())).transpose(), output);
}

void MatrixOperations::ClassScatter(const ClassifierMatrix &data, const QVector<int> &labels, int label,
                                    ClassifierMatrix &output)
{
    fromEigen(scatterAboutMean(classRows(data, labels, label)), output);
}

void MatrixOperations::ClassCovariance(const ClassifierMatrix &data, const QVector<int> &labels, int label,
                                       bool population, ClassifierMatrix &output)
{
    const Eigen::MatrixXf rows = classRows(data, labels, label);
    // For rows (1, 2) and (3, 6) the population divisor is 2 and gives ((1, 2), (2, 4)); the other
    // divisor is 1 and leaves the scatter unchanged. A single row without `population` divides 0
    // by 0, and calcEigenVectors refuses the resulting NaN with code 1005.
    const float divisor = float(population ? rows.rows() : rows.rows() - 1);
    fromEigen(scatterAboutMean(rows) / divisor, output);
}

void MatrixOperations::Covariance(const ClassifierMatrix &data, bool population, ClassifierMatrix &output)
{
    const Eigen::MatrixXf rows = toEigen(data);
    const float divisor = float(population ? rows.rows() : rows.rows() - 1);
    fromEigen(scatterAboutMean(rows) / divisor, output);
}

void MatrixOperations::MatrixDecompose(const ClassifierMatrix &a, QVector<int> &permutation, int &sign,
                                       ClassifierMatrix &lu)
{
    const Eigen::PartialPivLU<Eigen::MatrixXf> decomposition = decompose(a);
    // P A = L U; P sends row i of A to row indices(i).
    const auto &indices = decomposition.permutationP().indices();
    const int n = int(indices.size());
    permutation.resize(n);
    // Inverts Eigen's mapping. Indices (1, 2, 0) mean that row 0 of A moves to row 1, row 1 to row
    // 2 and row 2 to row 0, so permutation becomes (2, 0, 1).
    for (int i = 0; i < n; ++i)
        permutation[indices(i)] = i;
    // Each cycle of length l takes l - 1 exchanges.
    std::vector<bool> visited(size_t(n), false);
    sign = 1;
    // Walks each cycle once, marking its rows. The permutation (2, 0, 1) is one cycle 0, 2, 1 of
    // length 3, hence two exchanges and sign +1; a plain swap of two rows has length 2 and flips
    // the sign.
    for (int start = 0; start < n; ++start) {
        if (visited[size_t(start)])
            continue;
        int length = 0;
        for (int i = start; !visited[size_t(i)]; i = permutation[i]) {
            visited[size_t(i)] = true;
            ++length;
        }
        if (length % 2 == 0)
            sign = -sign;
    }
    fromEigen(decomposition.matrixLU(), lu);
}

void MatrixOperations::LUSolve(const ClassifierMatrix &lu, const QVector<float> &b, QVector<float> &x)
{
    const Eigen::MatrixXf m = toEigen(lu);
    // Forward substitution for L y = b, then back substitution for U x = y. UnitLower takes L's
    // diagonal as 1, since the stored diagonal belongs to U. For LU = ((2, 1), (0.5, 3)) and b =
    // (4, 5), y is (4, 3) and x is (1.5, 1). b needs at least n entries; further ones are ignored.
    const Eigen::VectorXf y = m.triangularView<Eigen::UnitLower>().solve(toEigen(b).head(m.rows()));
    const Eigen::VectorXf solution = m.triangularView<Eigen::Upper>().solve(y);
    if (x.size() < solution.size())
        x.resize(int(solution.size()));
    for (int i = 0; i < int(solution.size()); ++i)
        x[i] = solution(i);
}

void MatrixOperations::Inverse(const ClassifierMatrix &a, ClassifierMatrix &output)
{
    // A singular or empty matrix throws before the output is written, so the output keeps its old
    // content.
    fromEigen(decompose(a).inverse(), output);
}

void MatrixOperations::calcEigenVectors(const ClassifierMatrix &a, bool sort, int count, ClassifierMatrix &vectors,
                                        QVector<float> &values)
{
    const int n = a.size();
    if (count < 0)
        count = n;
    // This check and the next come before the outputs are cleared, so a refused call leaves them
    // untouched; a failure of the solver leaves them empty.
    if (count > n)
        throw TooManyEigenVectors;
    const Eigen::MatrixXf m = toEigen(a);
    // NaN would make the magnitude order below no ordering at all.
    if (m.rows() != m.cols() || !m.allFinite())
        throw CortexException(EigenNotFinite);
    vectors.clear();
    values.clear();
    if (n == 0)
        return;

    Eigen::VectorXf solverValues;
    Eigen::MatrixXf solverVectors; // one eigenvector per column
    // The comparison is exact: a single differing bit between mirrored entries sends the matrix to
    // the general solver, whose vectors need not be orthogonal.
    if (m == m.transpose()) {
        // Double precision keeps the tiny eigenvalues of a rank-deficient covariance near 0,
        // where the rank tolerances of the callers can tell them apart.
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(m.cast<double>());
        if (solver.info() != Eigen::Success)
            throw CortexException(EigenNotFinite);
        solverValues = solver.eigenvalues().cast<float>();
        solverVectors = solver.eigenvectors().cast<float>();
    } else {
        Eigen::EigenSolver<Eigen::MatrixXf> solver(m, true);
        if (solver.info() != Eigen::Success)
            throw CortexException(EigenNotFinite);
        // Complex pairs lose their imaginary parts: ((0, -1), (1, 0)) has eigenvalues i and -i,
        // and both are reported as 0.
        solverValues = solver.eigenvalues().real();
        solverVectors = solver.eigenvectors().real();
    }
    if (!solverValues.allFinite() || !solverVectors.allFinite())
        throw CortexException(EigenNotFinite);

    // Sorting indices keeps each eigenvalue tied to its vector. Solver values (-3, 1, 2) give the
    // order 0, 2, 1, so the rows belong to -3, 2 and 1.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (sort)
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return std::abs(solverValues(x)) > std::abs(solverValues(y)); });

    // Copies every eigenvalue in the solver's order; the loop then overwrites the first `count`.
    // Only those entries pair with a row of `vectors`.
    fromEigen(solverValues, values);
    vectors.resize(count);
    for (int r = 0; r < count; ++r) {
        const int index = order[size_t(r)];
        values[r] = solverValues(index);
        QVector<float> &row = vectors[r];
        row.resize(n);
        for (int j = 0; j < n; ++j)
            row[j] = solverVectors(j, index);
    }
}
