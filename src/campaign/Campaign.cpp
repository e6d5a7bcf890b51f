#include "Campaign.h"

#include "CampaignSchema.h"
#include "WorkingCopy.h"
#include "db/SQLiteTable.h"

#include <QFileInfo>

namespace campaign {

Campaign::Campaign(QObject* parent) : QObject(parent) {}
Campaign::~Campaign() = default;

void Campaign::setModified(bool modified) {
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void Campaign::close() {
    m_db.reset();
}

QString Campaign::open(const QString& path) {
    m_db.reset();
    try {
        m_db = TSQLiteDatabase::OpenDatabase(path);
        m_db->setDamagedText(damagedCampaignText());
    } catch (const ESQLiteException& e) {
        return QStringLiteral("Error Opening Campaign Database - please contact tech support.\r\n") +
               e.message();
    }
    if (!m_db->HasTable(QStringLiteral("links"))) {
        try {
            // The table comes with its indexes or not at all: a kill in between would leave a
            // table that is never given them.
            m_db->BeginTransaction();
            m_db->RunStatement(linksTableStatement());
            for (const QString& s : linksIndexStatements())
                m_db->RunStatement(s);
            m_db->Commit();
        } catch (const ESQLiteException& e) {
            try {
                m_db->Rollback();
            } catch (const ESQLiteException&) {
            }
            return QStringLiteral("Error writing to Database - please contact tech support.\r\n") +
                   e.message() + (e.message().contains(path) ? QString() : QStringLiteral("\r\n") + path);
        }
    }
    return QString();
}

Campaign::NewCampaign Campaign::startNew(const QString& path) {
    NewCampaign out;
    const auto release = [this] { m_db.reset(); };
    Healing healing = healWorkingCopy(path, release);
    if (!healing.setAside && healing.error.isEmpty() && QFileInfo::exists(path) && m_db) {
        try {
            dropCampaignTables(*m_db);
            // The last campaign's pages go back to the disk: a small campaign after a large one
            // is a small file. Without room for that the new campaign is still new, only larger.
            compact(*m_db);
            m_db.reset();
        } catch (const ESQLiteException& e) {
            if (e.fileIsDamaged())
                healing = healWorkingCopy(path, release);
            else
                healing.error = e.message();
        }
    }
    out.setAside = healing.setAside;
    if (!healing.error.isEmpty()) {
        out.result = NewCampaign::Result::NotDeleted;
        out.message = healing.error;
        return out;
    }
    out.message = open(path);
    if (!out.message.isEmpty()) {
        out.result = NewCampaign::Result::NotOpened;
        return out;
    }
    setModified(false);
    return out;
}

Campaign::Opened Campaign::openFile(const QString& file, const QString& workingCopy) {
    Opened out;
    // Test the file before it replaces the working copy, so a file that is no campaign costs the
    // user nothing.
    out.message = refusalToOpen(file);
    if (!out.message.isEmpty())
        return out;
    m_db.reset();
    QString error;
    if (!copyFileSafely(file, workingCopy, &error)) {
        out.message = QStringLiteral("Error Opening File - please try again.\r\n") + error;
        // The copy never touched the working copy: the campaign on screen goes on as it was.
        open(workingCopy);
        return out;
    }
    out.replaced = true;
    out.message = open(workingCopy);
    setModified(false);
    return out;
}

QString Campaign::saveTo(const QString& file, const QString& workingCopy) const {
    QString error;
    if (!copyFileSafely(workingCopy, file, &error))
        return QStringLiteral("Error Saving File - please try again.\r\n") + error + QStringLiteral(": ") +
               file;
    return QString();
}

} // namespace campaign
