#pragma once

#include <QVector>

// The classifier's matrix: a vector of rows, each a float vector; element (i, j) is row i,
// position j. A column matrix (n x 1) has n rows of one element.
using ClassifierMatrix = QVector<QVector<float>>;

// Small dense linear algebra on classifier matrices, computed with Eigen.
//
// Routines that produce a matrix take a shape flag (callers of the accumulating loops pass it
// only on their first pass); the output always ends up in the result's shape, so the flag never
// decides whether an output is large enough. Shapes of the operands are not checked: callers
// pass matching shapes. Labels are compared as integers.
//
// Failures raise CortexException:
//   "MatrixOperations::MatrixDecompose code: 1001"  the matrix has no rows
//   "MatrixOperations::MatrixDecompose code: 1000"  singular matrix, or a non-finite entry
//   "MatrixOperations::calcEigenVectors code: 1005" not square, a non-finite entry, or the solver
//                                                   failed
// and calcEigenVectors raises the plain C string "MatrixOperations::calcEigenVectors code 1004"
// (no colon) when more eigenvectors are asked for than the matrix has.
class MatrixOperations
{
public:
    static const char *const TooManyEigenVectors;

    // C = A x B (r x n times n x c).
    static void Multiply(const ClassifierMatrix &a, const ClassifierMatrix &b, ClassifierMatrix &c, bool shape);
    static void Transpose(const ClassifierMatrix &a, ClassifierMatrix &output, bool shape);
    static void Add(const ClassifierMatrix &a, const ClassifierMatrix &b, ClassifierMatrix &output, bool shape);
    static void Subtract(const ClassifierMatrix &a, const ClassifierMatrix &b, ClassifierMatrix &output, bool shape);
    // The n x 1 column of v.
    static void VectorToColumn(const QVector<float> &v, ClassifierMatrix &output, bool shape);
    // Gives the matrix rows x columns; new elements are 0, kept ones keep their values.
    static void Resize(int rows, int columns, ClassifierMatrix &matrix);
    static void Copy(const ClassifierMatrix &a, ClassifierMatrix &output);

    // Column j of the d x 1 output: mean of column j over the rows labelled `label`
    // (not finite when no row carries it).
    static void ClassMean(const ClassifierMatrix &data, const QVector<int> &labels, int label,
                          ClassifierMatrix &output, bool shape);
    // d x d: sum over the rows labelled `label` of (row - class mean)(row - class mean)^T.
    static void ClassScatter(const ClassifierMatrix &data, const QVector<int> &labels, int label,
                             ClassifierMatrix &output);
    // The class scatter divided by the class count (population) or by the count - 1.
    static void ClassCovariance(const ClassifierMatrix &data, const QVector<int> &labels, int label,
                                bool population, ClassifierMatrix &output);
    // d x d covariance of the rows of an n x d matrix, divided by n (population) or n - 1.
    static void Covariance(const ClassifierMatrix &data, bool population, ClassifierMatrix &output);

    // LU decomposition with partial pivoting (the first largest pivot of a column wins):
    // permutation[i] is the row of A that stands at row i of LU, sign is +1 or -1 by the parity
    // of the row exchanges, LU holds the unit lower triangle L below its diagonal and U on and
    // above it. Raises code 1001 for no rows and 1000 for a zero or non-finite pivot.
    static void MatrixDecompose(const ClassifierMatrix &a, QVector<int> &permutation, int &sign,
                                ClassifierMatrix &lu);
    // Solves L U x = b for a decomposition of MatrixDecompose (b already in permutation order);
    // x is enlarged to n elements when shorter.
    static void LUSolve(const ClassifierMatrix &lu, const QVector<float> &b, QVector<float> &x);
    // Inverse through the LU decomposition; raises the decomposition's exceptions.
    static void Inverse(const ClassifierMatrix &a, ClassifierMatrix &output);

    // Eigenvectors of an n x n matrix as rows (real parts). count < 0 stands for n; values gets
    // all n real eigenvalues, the first `count` of them in the order of the rows. With `sort`
    // the rows go by descending |eigenvalue| (equal magnitudes in any order), otherwise in the
    // solver's order. A symmetric matrix goes through the self-adjoint solver (real, orthonormal
    // vectors); any other through Eigen's general real solver.
    static void calcEigenVectors(const ClassifierMatrix &a, bool sort, int count, ClassifierMatrix &vectors,
                                 QVector<float> &values);
};
