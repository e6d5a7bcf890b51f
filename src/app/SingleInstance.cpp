#include "SingleInstance.h"


#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

namespace {
// One request a line: "OPEN <path>" or "RAISE"; the answer "OK" tells the second start it may end.
const QByteArray kOpen = "OPEN ";
const QByteArray kRaise = "RAISE";
const QByteArray kOk = "OK\n";
} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::serverName(const QString& folder) {
    QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("vantorel-") + QString::fromLatin1(hash.left(24));
}

QString SingleInstance::lockPath(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("temp1.db.lock"));
}

SingleInstance::Start SingleInstance::start(const QString& campaignFile) {
    m_lock = std::make_unique<QLockFile>(lockPath(m_folder));
    // A lock is stale only when its program has ended (kill -9, a crash); a run may last days.
    m_lock->setStaleLockTime(0);
    // The first start may still be between taking the lock and listening; give it a moment.
    const QDeadlineTimer deadline(10000);
    while (true) {
        if (m_lock->tryLock(0)) {
            if (listen())
                return Start::First;
            // Without the socket a second start cannot find this one, but the lock still keeps it
            // off the working copy; the program runs.
            return Start::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError)
            break;
        if (handOn(campaignFile, 3000))
            return Start::HandedOn;
        if (deadline.hasExpired())
            break;
        QThread::msleep(200);
    }
    qint64 pid = 0;
    QString host, app;
    if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &app)) {
        m_message = QStringLiteral("Vantorel is already running from ") + QDir::toNativeSeparators(m_folder) +
                    QStringLiteral(" (") + app + QStringLiteral(", process ") + QString::number(pid) +
                    QStringLiteral(") but does not answer; close it, then start Vantorel again.");
    } else {
        m_message = QStringLiteral("Vantorel cannot start: its folder ") + QDir::toNativeSeparators(m_folder) +
                    QStringLiteral(" does not let it create ") + QFileInfo(lockPath(m_folder)).fileName() +
                    QStringLiteral(", the mark that keeps a second start off its files.");
    }
    m_lock.reset();
    return Start::Refused;
}

bool SingleInstance::listen() {
    const QString name = serverName(m_folder);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // This process holds the folder's lock, so a socket of that name was left by one that ended.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::readRequest);
    return true;
}

void SingleInstance::readRequest() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine().trimmed();
            socket->write(kOk);
            socket->flush();
            if (line.startsWith(kOpen))
                emit requested(QString::fromUtf8(line.mid(kOpen.size())));
            else if (line == kRaise)
                emit requested(QString());
        });
    }
}

bool SingleInstance::handOn(const QString& campaignFile, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    if (!socket.waitForConnected(waitMs))
        return false;
    const QByteArray request = campaignFile.isEmpty() ? kRaise + '\n' : kOpen + campaignFile.toUtf8() + '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    QByteArray answer;
    const QDeadlineTimer deadline(waitMs);
    while (!answer.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    return answer == kOk;
}
