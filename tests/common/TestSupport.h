#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers every test area uses: paths into the repository and the independent Python
// references in tests/reference.
namespace TestSupport {

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString sourcePath(const QString &relative);
QString fixturePath(const QString &name);

// Runs /usr/bin/python3 tests/reference/<script> with the arguments, feeding `input` on stdin.
ProcessResult runReference(const QString &script, const QStringList &arguments = {},
                           const QByteArray &input = {}, int timeoutMs = 120000);

// Qt debug output captured through a message handler (thread-safe), for checking log echoes.
void captureDebugOutput();
QStringList capturedDebug();
void clearCapturedDebug();

// False when TAVLIX_NO_AVX asks for the SSE2 code and the AVX code would run all the same: a run
// meant to test the SSE2 code checks this first.
bool vectorCodeAsAsked();

// The file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString &path);
// Writes the bytes as the whole file; false when it cannot be written whole.
bool writeFileBytes(const QString &path, const QByteArray &bytes);

// Parses whitespace-separated numbers (a reference script's output).
QVector<double> parseNumbers(const QByteArray &text);

// While it lives, a write that would make a file longer than `bytes` fails with "File too large"
// as writes fail on a full disk: the full disk at the file layer, for tests that cannot mount a
// small file system.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    qint64 m_previous = -1;
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace TestSupport
