// Campaign files: the working copy, the modified flag, Save, Save As, Open and the recent list.
#include "TfrmMain.h"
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
// The filter takes the "description|pattern" form that the Ui's file dialogs are given.
const QString kCampaignFilter = QStringLiteral("Vantorel Campaigns|*.vtc");
const QString kCampaignExt = QStringLiteral("vtc");
QString mruPath() { return platform::configDir() + QStringLiteral("mru.txt"); }
} // namespace

// Returns true only when open reported no error; any error is shown as a warning first.
bool TfrmMain::OpenProject(const QString& path) {
    const QString error = m_campaign->open(path);
    if (!error.isEmpty())
        platform::Ui::instance().warning(error);
    return error.isEmpty();
}

void TfrmMain::dxNewProjectClick(bool silent) {
    auto& ui = platform::Ui::instance();
    // An open record edit and an unsaved campaign are both settled first; a cancel at either
    // leaves everything as it was.
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    // The list and record view are emptied before the working copy is replaced, and stay empty if
    // that fails.
    resetSiteView();
    using Result = campaign::Campaign::NewCampaign::Result;
    const auto made = m_campaign->startNew(campaign::workingCopyPath());
    // Either failure ends the command with the file name and the modified mark unchanged.
    if (made.result == Result::NotDeleted) {
        ui.warning(QStringLiteral("Error deleting temp Database - please contact tech support.\r\n") + made.message);
        return;
    }
    if (made.result == Result::NotOpened) {
        ui.warning(made.message);
        ui.warning(QStringLiteral("Unable to Create New Campaign - Please check File Permissions"));
        return;
    }
    // Only after success is the file name forgotten, so the next Save goes through Save As.
    campaignFileName.clear();
    ShowFileName(QString());
    SetClean();
    if (made.setAside)
        ui.warning(campaign::workingCopySetAsideNotice());
    if (!silent)
        ui.confirmation(QStringLiteral("New Campaign Created"));
}

bool TfrmMain::isDirty() const { return m_campaign->isModified(); }

void TfrmMain::SetDirty() { m_campaign->setModified(true); }

void TfrmMain::SetClean() { m_campaign->setModified(false); }

// Save and Save As are enabled only while the campaign is modified.
void TfrmMain::showModified(bool modified) {
    panModified->setText(modified ? QStringLiteral("Modified") : QString());
    dxSaveProject->setEnabled(modified);
    dxSaveProjectAs->setEnabled(modified);
}

bool TfrmMain::ConfirmSave() {
    if (!isDirty())
        return true;
    // Yes falls through to the save below; No goes on without saving.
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
    panFileName->setText(name);
    panFileName->setToolTip(name);
}

void TfrmMain::dxSaveProjectClick() {
    if (!confirmRecordEdit())
        return;
    // With no file name yet, Save becomes Save As.
    if (!campaignFileName.isEmpty())
        SaveProjectFile(campaignFileName);
    else
        dxSaveProjectAsClick();
}

void TfrmMain::dxSaveProjectAsClick() {
    if (!confirmRecordEdit())
        return;
    const QString name =
        platform::Ui::instance().saveFileName(this, QStringLiteral("Save Campaign"), kCampaignFilter, kCampaignExt);
    // An empty name means the dialog was cancelled.
    if (name.isEmpty())
        return;
    // The name is kept before the save runs, so it stays even when SaveProjectFile returns early.
    campaignFileName = name;
    SaveProjectFile(name);
}

void TfrmMain::SaveProjectFile(const QString& path) {
    auto& ui = platform::Ui::instance();
    if (path.isEmpty())
        return;
    // Declining to overwrite leaves the campaign, its name and its mark as they were.
    if (QFileInfo::exists(path) && !ui.ask(QStringLiteral("Do you want to overwrite ") + path + QStringLiteral("?")))
        return;
    const QString error = m_campaign->saveTo(path, campaign::workingCopyPath());
    if (!error.isEmpty()) {
        ui.warning(error);
        return;
    }
    // Only a successful save updates the last path, the clean mark, the recent list and the shown
    // name.
    lastCampaignPath = path;
    SetClean();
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
    // A missing file is reported before the working copy is touched.
    if (!QFileInfo::exists(path)) {
        ui.warning(QStringLiteral("Unable to open file ") + path + QStringLiteral(" - please check file permissions"));
        return;
    }
    const auto opened = m_campaign->openFile(path, campaign::workingCopyPath());
    // A message can come with or without success; only replaced decides whether the window takes
    // the file.
    if (!opened.message.isEmpty())
        ui.warning(opened.message);
    if (!opened.replaced)
        return;
    ShowFileName(path);
    campaignFileName = path;
    lastCampaignPath = path;
    SetClean();
    UpdateMRU();
    const qint64 count = countRecords();
    // A count of 1 gives "Domain"; any other count, 0 included, adds "s".
    ui.information(QStringLiteral("Campaign Opened - Contains information on ") + FormatCount(count) +
                   QStringLiteral(" Domain") + (count == 1 ? QString() : QStringLiteral("s")));
    // The total is set before the refresh, which shows the list against it.
    siteList->TotalRecordCount = count;
    showFilteredRecords();
}

void TfrmMain::RefreshMRU(bool load) {
    // With load, mru.txt replaces the list, and an unreadable file empties it; without load, only
    // the ribbon is refilled from memory.
    if (load && QFileInfo::exists(mruPath())) {
        QStringList lines;
        if (platform::readLines(mruPath(), lines))
            lbMRU = lines;
        else
            lbMRU.clear();
    }
    ribbon->applicationMenu()->setRecentItems(lbMRU);
}

void TfrmMain::UpdateMRU() {
    // The first case-insensitive match is removed and the path goes to the front: [B, A] with a
    // saved "a" becomes [a, B]. The list is not trimmed here.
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
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    // An index outside the list is ignored.
    if (index >= 0 && index < lbMRU.size())
        OpenProjectFile(lbMRU[index]);
}
