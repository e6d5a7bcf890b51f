// The window's run as a whole: the clean-exit mark, the offer of work a killed run left unsaved,
// and the campaign files other starts hand to this one.
#include "Forms.h"
#include "TfrmMain.h"
#include "campaign/Campaign.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"
#include "review/SiteListView.h"

#include <QApplication>
#include <QTimer>

void TfrmMain::noteSession() {
    if (!m_sessionLive)
        return;
    campaign::SessionMark mark;
    mark.modified = isDirty();
    mark.campaignFile = campaignFileName;
    // A mark that cannot be written costs only the offer after a crash; the work itself goes on.
    mark.write();
}

bool TfrmMain::offerRecovery() {
    const campaign::SessionMark previous = m_previousRun;
    m_previousRun = campaign::SessionMark();
    // The start-up's first New Campaign opened the working copy as the killed run left it.
    if (!previous.found || !previous.modified || !campaignDb())
        return false;
    auto& ui = platform::Ui::instance();
    const QString what = previous.campaignFile.isEmpty()
                             ? QStringLiteral("a new campaign that was never saved")
                             : QStringLiteral("the campaign ") + previous.campaignFile;
    if (!ui.ask(QStringLiteral("Vantorel did not close properly last time, and its working copy still holds "
                               "changes to ") +
                what + QStringLiteral(" that were not saved. Recover them?")))
        return false;
    if (!previous.campaignFile.isEmpty()) {
        auto lock = std::make_unique<campaign::CampaignLock>(previous.campaignFile);
        if (lock->acquire())
            m_fileLock = std::move(lock);
        else
            ui.warning(lock->message());
        m_fileStamp = campaign::FileStamp::of(previous.campaignFile);
        campaignFileName = previous.campaignFile;
        lastCampaignPath = previous.campaignFile;
        ShowFileName(previous.campaignFile);
    }
    SetDirty();
    siteList->TotalRecordCount = countRecords();
    showFilteredRecords();
    return true;
}

void TfrmMain::openFromOutside(const QString& path) {
    if (!path.isEmpty())
        m_pendingOpens << path;
    if (isMinimized())
        showMaximized();
    raise();
    activateWindow();
    QTimer::singleShot(0, this, [this] { platform::guarded([this] { processPendingOpens(); }); });
}

void TfrmMain::processPendingOpens() {
    if (m_pendingOpens.isEmpty())
        return;
    // Not in the middle of the start-up, a question or another window's work: try again later.
    if (!m_sessionLive || QApplication::activeModalWidget() || !ribbon->isEnabled()) {
        QTimer::singleShot(300, this, [this] { platform::guarded([this] { processPendingOpens(); }); });
        return;
    }
    const QString path = m_pendingOpens.takeFirst();
    if (confirmRecordEdit() && ConfirmSave())
        OpenProjectFile(path);
    if (!m_pendingOpens.isEmpty())
        QTimer::singleShot(0, this, [this] { platform::guarded([this] { processPendingOpens(); }); });
}
