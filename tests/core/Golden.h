#pragma once
// The rule fixtures: under fixtures/import/rules each report as its service delivers it, and beside
// it "<report>.expected": what vantorel-cli prints for it after the path (the layout, the counters,
// the files of an archive passed over), a line "--", then the ten imported fields of each stored
// record, separated by "|", in the order stored. The window and the command line are held to the
// same file.

#include "db/SQLiteTable.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <vector>

struct Golden {
    QString report; // the report's path
    QStringList summary, records;
};

inline std::vector<Golden> ruleFixtures() {
    std::vector<Golden> out;
    const QDir dir(QStringLiteral(VANTOREL_FIXTURES "/import/rules"));
    for (const QString& name : dir.entryList({QStringLiteral("*.expected")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        Golden g;
        g.report = dir.filePath(name.chopped(int(qstrlen(".expected"))));
        const qsizetype cut = lines.indexOf(QStringLiteral("--"));
        g.summary = lines.mid(0, cut);
        g.records = lines.mid(cut + 1);
        g.records.removeAll(QString());
        out.push_back(g);
    }
    return out;
}

// The stored records as a golden file lists them.
inline QStringList storedRecords(TSQLiteDatabase& db) {
    auto t = db.RunQuery(QStringLiteral(
        "SELECT DateLinkFound,SourceURL,SourceDomain,DestinationURL,AnchorText,LinkAge,FlagMetaNoFollow,"
        "FlagMetaNoIndex,FlagRelNoFollow,FlagRefNoReferrer FROM links ORDER BY ID"));
    QStringList out;
    for (int r = 0; r < t->RowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < 10; ++c)
            fields << t->value(r, c).toString();
        out << fields.join(QLatin1Char('|'));
    }
    return out;
}
