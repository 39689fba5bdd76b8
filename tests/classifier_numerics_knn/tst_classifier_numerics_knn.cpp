#include "classifier/KNearestNeighbours.h"
#include "classifier_numerics_common/ClassifierReference.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

using namespace ClassifierReference;

class ClassifierNumericsKnnTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::captureDebugOutput(); }

    // scikit-learn KNeighborsClassifier(n_neighbors=min(n, 10), algorithm="brute"); queries
    // with a distance tie at the k-th place are left out (either neighbour may vote there).
    void votesAgainstScikitLearn_data()
    {
        QTest::addColumn<int>("trainingVectors");
        QTest::addColumn<int>("dimensions");
        QTest::addColumn<int>("classCount");
        QTest::newRow("68 x 1, 2 classes") << 68 << 1 << 2;
        QTest::newRow("68 x 3, 4 classes") << 68 << 3 << 4;
        QTest::newRow("480 x 2, 3 classes") << 480 << 2 << 3;
        QTest::newRow("7 x 2, 2 classes (all vote)") << 7 << 2 << 2;
    }
    void votesAgainstScikitLearn()
    {
        QFETCH(int, trainingVectors);
        QFETCH(int, dimensions);
        QFETCH(int, classCount);
        std::mt19937 random(trainingVectors + dimensions);
        QVector<int> classes;
        for (int c = 1; c <= classCount; ++c)
            classes.append(c == 2 ? 3 : c); // labels need not be consecutive
        ClassifierMatrix training = randomMatrix(random, trainingVectors, dimensions);
        QVector<int> labels;
        for (int i = 0; i < trainingVectors; ++i) {
            labels.append(classes[i % classCount]);
            training[i][0] += 1.5f * float(i % classCount); // overlapping clouds
        }
        const ClassifierMatrix queries = randomMatrix(random, 200, dimensions, 2.0f);
        QString error;
        const QJsonObject reply = ask("knn", {{"train", toJson(training)}, {"labels", toJson(labels)},
                                              {"queries", toJson(queries)}, {"k", 10}},
                                      &error);
        QVERIFY2(!reply.isEmpty(), qPrintable(error));
        const QJsonArray answers = reply["answers"].toArray();
        const QJsonArray ties = reply["ties"].toArray();
        int compared = 0;
        for (int q = 0; q < queries.size(); ++q) {
            if (ties[q].toBool())
                continue;
            QCOMPARE(knnVote(training, labels, classes, 10, queries[q]), answers[q].toInt());
            ++compared;
        }
        QVERIFY(compared > 190);
    }

    void rules()
    {
        const QVector<int> classes{1, 2};
        // Votes 5 / 5: the first class of the list.
        ClassifierMatrix training;
        QVector<int> labels;
        for (int i = 0; i < 10; ++i) {
            training.append(QVector<float>{float(i)});
            labels.append(i % 2 == 0 ? 2 : 1);
        }
        QCOMPARE(knnVote(training, labels, classes, 10, {0.0f}), 1);
        // More votes beat nearer ones: three far 2s against two near 1s.
        QCOMPARE(knnVote({{0}, {0.1f}, {5}, {5}, {5}}, {1, 1, 2, 2, 2}, classes, 10, {0.0f}), 2);
        // k = 1: the nearest alone.
        QCOMPARE(knnVote({{0}, {0.1f}, {5}, {5}, {5}}, {1, 1, 2, 2, 2}, classes, 1, {4.0f}), 2);
        QCOMPARE(knnVote({{0}, {0.1f}, {5}, {5}, {5}}, {1, 1, 2, 2, 2}, classes, 2, {0.0f}), 1);
        // No training vectors: no votes, the first class.
        QCOMPARE(knnVote({}, {}, {3, 4}, 10, {1.0f}), 3);
        QCOMPARE(knnVote({}, {}, {}, 10, {1.0f}), -1);
    }

    // A NaN distance is neither near nor a crash (the sanitizer build watches the sort).
    void nonFiniteDistances()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        ClassifierMatrix training;
        QVector<int> labels;
        for (int i = 0; i < 40; ++i) {
            training.append(QVector<float>{i % 3 == 0 ? nan : float(i), i % 7 == 0 ? inf : 0.0f});
            labels.append(i % 3 == 0 ? 2 : 1);
        }
        QCOMPARE(knnVote(training, labels, {1, 2}, 10, {1.0f, 0.0f}), 1);
        // Every distance NaN: any ten vote.
        for (int k : {1, 10, 39, 40, 100}) {
            const int answer = knnVote(training, labels, {1, 2}, k, {3.0f, nan});
            QVERIFY(answer == 1 || answer == 2);
        }
    }
};

QTEST_GUILESS_MAIN(ClassifierNumericsKnnTest)
#include "tst_classifier_numerics_knn.moc"
