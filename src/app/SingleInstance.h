#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One running window per program folder. The first start holds a lock beside the working copy for
// as long as it runs and listens on a local socket named after the folder; a second start finds it
// there, hands over the campaign file of its command line, asks it to come to the front and ends
// without touching any file of the folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,    // this process holds the folder
        HandedOn, // another process holds it and has taken the request
        Refused,  // neither: message() says why
    };

    // folder: the program folder holding the working copy.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // campaignFile: absolute path from the command line, or empty.
    Start start(const QString& campaignFile);
    const QString& message() const { return m_message; }

    static QString serverName(const QString& folder);
    static QString lockPath(const QString& folder);

signals:
    // Another start asked this one to come to the front and, when campaignFile is not empty, to open it.
    void requested(const QString& campaignFile);

private:
    bool listen();
    bool handOn(const QString& campaignFile, int waitMs);
    void readRequest();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QString m_message;
};
