/*
 * Keeps the run mark as a short text file beside the working copy: a first line of "modified" or
 * "saved", then the campaign file's path in UTF-8.
 */
#include "SessionMark.h"

#include "CampaignSchema.h"
#include "platform/SafeFile.h"

#include <QFile>

namespace campaign {

namespace {
const QByteArray kModified = "modified";
const QByteArray kSaved = "saved";
} // namespace

QString SessionMark::path() { return workingCopyPath() + QStringLiteral(".running"); }

SessionMark SessionMark::read() {
    SessionMark mark;
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly))
        return mark;
    mark.found = true;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Any first line other than "modified" counts as saved, and a file with no second line leaves
    // campaignFile empty.
    mark.modified = !lines.isEmpty() && lines[0].trimmed() == kModified;
    if (lines.size() > 1)
        mark.campaignFile = QString::fromUtf8(lines[1]);
    return mark;
}

bool SessionMark::write(QString* error) const {
    const QByteArray bytes = (modified ? kModified : kSaved) + '\n' + campaignFile.toUtf8() + '\n';
    return platform::writeFileSafely(path(), bytes, error);
}

void SessionMark::remove() { QFile::remove(path()); }

} // namespace campaign
