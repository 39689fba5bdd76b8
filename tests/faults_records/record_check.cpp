// The program's own reading of record files, for the tests that drive the program from outside:
// prints one line per path, "ok <path>" or "refused <path>: <reason>", and exits with the
// number of refused files.
#include "records/EDFLayout.h"
#include "records/EDFReader.h"
#include "records/NumericTableCSV.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int refused = 0;
    for (const QString &path : app.arguments().mid(1)) {
        QString reason;
        if (path.endsWith(QLatin1String(".kvd"))) {
            NumericTableCSV table;
            if (!table.load(path))
                reason = QStringLiteral("the table cannot be read");
        } else {
            reason = EDFLayout::problem(path);
            EDFReader reader(path);
            if (reason.isEmpty() && !reader.open())
                reason = reader.errorText();
        }
        if (reason.isEmpty()) {
            out << "ok " << path << "\n";
        } else {
            out << "refused " << path << ": " << reason << "\n";
            ++refused;
        }
    }
    return refused;
}
