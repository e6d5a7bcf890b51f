// Campaign files: the working copy, the modified flag, Save, Save As, Open and the recent list.
#include "TfrmMain.h"
#include "StartPanel.h"
#include "campaign/Campaign.h"
#include "campaign/CampaignSchema.h"
#include "campaign/WorkingCopy.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"
#include "platform/TextFile.h"
#include "review/Helpers.h"
#include "review/SiteListView.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

namespace {
const QString kCampaignFilter = QStringLiteral("Vantorel Campaigns|*.vtc");
const QString kCampaignExt = QStringLiteral("vtc");
QString mruPath() { return platform::configDir() + QStringLiteral("mru.txt"); }
} // namespace

bool TfrmMain::OpenProject(const QString& path) {
    const QString error = m_campaign->open(path);
    if (!error.isEmpty())
        platform::Ui::instance().warning(error);
    return error.isEmpty();
}

void TfrmMain::dxNewProjectClick(bool silent) {
    auto& ui = platform::Ui::instance();
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    resetSiteView();
    using Result = campaign::Campaign::NewCampaign::Result;
    const auto made = m_campaign->startNew(campaign::workingCopyPath());
    if (made.result == Result::NotDeleted) {
        ui.warning(QStringLiteral("Error deleting temp Database - please contact tech support.\r\n") + made.message);
        return;
    }
    if (made.result == Result::NotOpened) {
        ui.warning(made.message);
        ui.warning(QStringLiteral("Unable to Create New Campaign - Please check File Permissions"));
        return;
    }
    campaignFileName.clear();
    m_fileLock.reset();
    m_fileStamp = campaign::FileStamp();
    ShowFileName(QString());
    SetClean();
    noteSession();
    if (made.setAside)
        ui.warning(campaign::workingCopySetAsideNotice());
    if (!silent)
        ui.confirmation(QStringLiteral("New Campaign Created"));
}

bool TfrmMain::isDirty() const { return m_campaign->isModified(); }

void TfrmMain::SetDirty() { m_campaign->setModified(true); }

void TfrmMain::SetClean() { m_campaign->setModified(false); }

void TfrmMain::showModified(bool modified) {
    panModified->setText(modified ? QStringLiteral("Modified") : QString());
    dxSaveProject->setEnabled(modified);
    dxSaveProjectAs->setEnabled(modified);
    noteSession();
}

bool TfrmMain::ConfirmSave() {
    if (!isDirty())
        return true;
    switch (platform::Ui::instance().askYesNoCancel(QStringLiteral("Save Changes to Active Campaign?"))) {
    case platform::Answer::Cancel: return false;
    case platform::Answer::No: return true;
    case platform::Answer::Yes: break;
    }
    dxSaveProjectClick();
    // A save that failed or whose dialog was cancelled keeps the campaign, and the command waits.
    return !isDirty();
}

void TfrmMain::ShowFileName(const QString& name) {
    // The file's own name is what tells campaigns apart: a long path gives way in its middle.
    const QMargins m = panFileName->contentsMargins();
    const int room = panFileName->width() - m.left() - m.right() - 2 * panFileName->margin() - 4;
    panFileName->setText(panFileName->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    panFileName->setToolTip(name);
}

void TfrmMain::dxSaveProjectClick() {
    if (!confirmRecordEdit())
        return;
    if (!campaignFileName.isEmpty())
        SaveProjectFile(campaignFileName);
    else
        dxSaveProjectAsClick();
}

void TfrmMain::dxSaveProjectAsClick() {
    if (!confirmRecordEdit())
        return;
    // The current name is proposed: saving a copy beside it means changing a word, not retyping a path.
    const QString name = platform::Ui::instance().saveFileName(this, QStringLiteral("Save Campaign"), kCampaignFilter,
                                                               kCampaignExt, campaignFileName);
    if (name.isEmpty())
        return;
    campaignFileName = name;
    SaveProjectFile(name);
}

void TfrmMain::SaveProjectFile(const QString& path) {
    auto& ui = platform::Ui::instance();
    if (path.isEmpty())
        return;
    // The window writes only a file it holds: not one that vantorel-cli or another window is changing.
    const bool held = m_fileLock && campaign::CampaignLock::sameFile(m_fileLock->file(), path);
    auto lock = held ? nullptr : std::make_unique<campaign::CampaignLock>(path);
    if (lock && !lock->acquire()) {
        ui.warning(lock->message());
        return;
    }
    if (QFileInfo::exists(path)) {
        if (held && campaign::FileStamp::of(path) != m_fileStamp) {
            if (!ui.ask(path + QStringLiteral(" has been changed by another program since Vantorel opened or saved "
                                              "it. Overwrite it with this campaign?")))
                return;
        } else if (!ui.ask(QStringLiteral("Do you want to overwrite ") + path + QStringLiteral("?"))) {
            return;
        }
    }
    const QString error = m_campaign->saveTo(path, campaign::workingCopyPath());
    if (!error.isEmpty()) {
        ui.warning(error);
        return;
    }
    if (lock)
        m_fileLock = std::move(lock);
    m_fileStamp = campaign::FileStamp::of(path);
    lastCampaignPath = path;
    SetClean();
    noteSession();
    UpdateMRU();
    ShowFileName(path);
    ui.information(QStringLiteral("Campaign Saved!"));
}

void TfrmMain::dxOpenProjectClick() {
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    const QString name =
        platform::Ui::instance().openFileName(this, QStringLiteral("Open Campaign"), kCampaignFilter, kCampaignExt);
    if (!name.isEmpty())
        OpenProjectFile(name);
}

void TfrmMain::OpenProjectFile(const QString& path) {
    auto& ui = platform::Ui::instance();
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        ui.warning(QStringLiteral("Unable to open file ") + path + QStringLiteral(" - please check file permissions"));
        return;
    }
    // A file another program is changing is not copied half-written; the one this window has open
    // it holds already.
    const bool held = m_fileLock && campaign::CampaignLock::sameFile(m_fileLock->file(), path);
    auto lock = held ? nullptr : std::make_unique<campaign::CampaignLock>(path);
    if (lock && !lock->acquire()) {
        ui.warning(lock->message());
        return;
    }
    const auto opened = m_campaign->openFile(path, campaign::workingCopyPath());
    if (!opened.message.isEmpty())
        ui.warning(opened.message);
    if (!opened.replaced)
        return;
    if (lock)
        m_fileLock = std::move(lock);
    m_fileStamp = campaign::FileStamp::of(path);
    ShowFileName(path);
    campaignFileName = path;
    lastCampaignPath = path;
    SetClean();
    noteSession();
    UpdateMRU();
    // Counted once, when the file was checked before it replaced the working copy.
    const qint64 count = opened.records >= 0 ? opened.records : countRecords();
    ui.information(QStringLiteral("Campaign Opened - Contains information on ") + FormatCount(count) +
                   QStringLiteral(" Domain") + (count == 1 ? QString() : QStringLiteral("s")));
    siteList->TotalRecordCount = count;
    showFilteredRecords();
}

void TfrmMain::RefreshMRU(bool load) {
    if (load && QFileInfo::exists(mruPath())) {
        QStringList lines;
        if (platform::readLines(mruPath(), lines))
            lbMRU = lines;
        else
            lbMRU.clear();
    }
    ribbon->applicationMenu()->setRecentItems(lbMRU);
    panStart->setRecentCampaigns(lbMRU);
}

void TfrmMain::UpdateMRU() {
    for (int i = 0; i < lbMRU.size(); ++i) {
        if (lbMRU[i].compare(lastCampaignPath, Qt::CaseInsensitive) == 0) {
            lbMRU.removeAt(i);
            break;
        }
    }
    lbMRU.prepend(lastCampaignPath);
    platform::writeLines(mruPath(), lbMRU);
    RefreshMRU(false);
}

void TfrmMain::dxBarApplicationMenu1ExtraPaneItemClick(int index) {
    if (index < 0 || index >= lbMRU.size())
        return;
    const QString path = lbMRU[index];
    if (!QFileInfo::exists(path)) {
        // A file moved or deleted elsewhere: the entry can only go, and the open campaign stays.
        if (platform::Ui::instance().ask(QStringLiteral("Unable to open file ") + path +
                                         QStringLiteral(" - it no longer exists.\r\n\r\nRemove it from the "
                                                        "Recent List?"))) {
            lbMRU.removeAt(index);
            platform::writeLines(mruPath(), lbMRU);
            RefreshMRU(false);
        }
        return;
    }
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    OpenProjectFile(path);
}

void TfrmMain::dxClearRecentClick() {
    if (lbMRU.isEmpty() || !platform::Ui::instance().ask(QStringLiteral("Clear the Recent List?")))
        return;
    lbMRU.clear();
    platform::writeLines(mruPath(), lbMRU);
    RefreshMRU(false);
}
