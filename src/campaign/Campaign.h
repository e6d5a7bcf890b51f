#pragma once

#include <QObject>
#include <QString>

#include <memory>

class TSQLiteDatabase;

namespace campaign {

// One open campaign: its connection, and whether it holds changes not yet saved to a campaign file.
// The program works on a working copy and copies it to and from campaign files; the command line
// works on a campaign file directly. Failures come back as the text the user is shown.
class Campaign : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool modified READ isModified WRITE setModified NOTIFY modifiedChanged)
public:
    explicit Campaign(QObject* parent = nullptr);
    ~Campaign() override;

    TSQLiteDatabase* db() const { return m_db.get(); }
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

    // Opens path as a campaign, creating the links table and its indexes when missing. Returns the
    // message for the user, empty on success. A file that is no database raises ESQLiteException.
    QString open(const QString& path);
    void close();

    struct NewCampaign {
        enum class Result { Created, NotDeleted, NotOpened } result = Result::Created;
        QString message;       // for NotDeleted: the reason; for NotOpened: the opening's message
        bool setAside = false; // a damaged working copy was moved to temp1.db.damaged
    };
    // Empties the working copy (a damaged one is set aside) and opens it as a new campaign.
    NewCampaign startNew(const QString& workingCopy);

    struct Opened {
        QString message;       // for the user; empty on success
        bool replaced = false; // the working copy now holds the file (and is open, unless message says)
        qint64 records = -1;   // its link records, counted when it was checked; -1 when not known
    };
    // Replaces the working copy with a copy of file and opens it. A damaged or unreadable file is
    // refused before it replaces anything.
    Opened openFile(const QString& file, const QString& workingCopy);
    // Copies the working copy to file, replacing it only once the copy is complete.
    QString saveTo(const QString& file, const QString& workingCopy) const;

signals:
    void modifiedChanged(bool modified);

private:
    std::unique_ptr<TSQLiteDatabase> m_db;
    bool m_modified = false;
};

} // namespace campaign
