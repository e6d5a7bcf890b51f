// Campaign files: the working copy, the modified flag, Save, Save As, Open and the recent list.
#include "CampaignSchema.h"
#include "WorkingCopy.h"
#include "app/TfrmMain.h"
#include "platform/Platform.h"
#include "platform/Ribbon.h"
#include "platform/TextFile.h"
#include "review/Helpers.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

namespace {
// The filter has the form description|pattern and goes to the platform file dialogs with
// kCampaignExt.
const QString kCampaignFilter = QStringLiteral("Vantorel Campaigns|*.vtc");
const QString kCampaignExt = QStringLiteral("vtc");
// The recent list lives in mru.txt in the program's folder, one path per line.
QString mruPath() { return platform::appDir() + QStringLiteral("mru.txt"); }
} // namespace

bool TfrmMain::OpenProject(const QString& path) {
    auto& ui = platform::Ui::instance();
    // The old connection closes before the new one opens, so after a failed open m_campaignDb is
    // empty.
    m_campaignDb.reset();
    try {
        m_campaignDb = TSQLiteDatabase::OpenDatabase(path);
        m_campaignDb->setDamagedText(campaign::damagedCampaignText());
    } catch (const ESQLiteException& e) {
        ui.warning(QStringLiteral("Error Opening Campaign Database - please contact tech support.\r\n") + e.message());
        return false;
    }
    // A file that is no database fails here; that error reaches the caller's general error box.
    if (!m_campaignDb->HasTable(QStringLiteral("links"))) {
        try {
            m_campaignDb->RunStatement(campaign::linksTableStatement());
            for (const QString& s : campaign::linksIndexStatements())
                m_campaignDb->RunStatement(s);
        } catch (const ESQLiteException& e) {
            ui.warning(QStringLiteral("Error writing to Database - please contact tech support.\r\n") +
                       e.message() +
                       (e.message().contains(path) ? QString() : QStringLiteral("\r\n") + path));
            return false;
        }
    }
    return true;
}

// New Campaign runs in this order: confirm edits and unsaved changes, clear the site view, heal
// the working copy, drop its links table, close the connection, then reopen the file, which
// creates an empty links table and its indexes.
void TfrmMain::dxNewProjectClick(bool silent) {
    auto& ui = platform::Ui::instance();
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    resetSiteView();
    const QString path = campaign::workingCopyPath();
    // healWorkingCopy receives this callback to close the connection whenever it must move the
    // file.
    const auto release = [this] { m_campaignDb.reset(); };
    campaign::Healing healing = campaign::healWorkingCopy(path, release);
    // The links table is dropped only when the working copy stayed in place, healing reported no
    // error, the file exists and a connection is open.
    if (!healing.setAside && healing.error.isEmpty() && QFileInfo::exists(path) && m_campaignDb) {
        try {
            if (m_campaignDb->HasTable(QStringLiteral("links")))
                m_campaignDb->RunStatement(QStringLiteral("DROP TABLE links"));
            m_campaignDb.reset();
        } catch (const ESQLiteException& e) {
            // A file found damaged while dropping gets a second healing pass, which may set it
            // aside.
            if (e.fileIsDamaged())
                healing = campaign::healWorkingCopy(path, release);
            else
                healing.error = e.message();
        }
    }
    if (!healing.error.isEmpty()) {
        ui.warning(QStringLiteral("Error deleting temp Database - please contact tech support.\r\n") +
                   healing.error);
        return;
    }
    // With the file name cleared, a later Save goes to Save As and asks for a name.
    if (OpenProject(path)) {
        campaignFileName.clear();
        ShowFileName(QString());
        SetClean();
        if (healing.setAside)
            ui.warning(campaign::workingCopySetAsideNotice());
        if (!silent)
            ui.confirmation(QStringLiteral("New Campaign Created"));
    } else {
        ui.warning(QStringLiteral("Unable to Create New Campaign - Please check File Permissions"));
    }
}

// The modified state is held only as the status label's text; SetDirty and SetClean change the
// label and both save actions together.
bool TfrmMain::isDirty() const { return panModified->text() == QLatin1String("Modified"); }

void TfrmMain::SetDirty() {
    if (isDirty())
        return;
    panModified->setText(QStringLiteral("Modified"));
    dxSaveProject->setEnabled(true);
    dxSaveProjectAs->setEnabled(true);
}

void TfrmMain::SetClean() {
    if (!isDirty())
        return;
    panModified->clear();
    dxSaveProject->setEnabled(false);
    dxSaveProjectAs->setEnabled(false);
}

// Returns true when the caller may go on: nothing unsaved, the answer No, or Yes followed by a
// save that left the campaign clean.
bool TfrmMain::ConfirmSave() {
    if (!isDirty())
        return true;
    switch (platform::Ui::instance().askYesNoCancel(QStringLiteral("Save Changes to Active Campaign?"))) {
    case platform::Answer::Cancel: return false;
    case platform::Answer::No: return true;
    case platform::Answer::Yes: break;
    }
    // A successful save calls SetClean, and that is what the return value below tests.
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
    if (name.isEmpty())
        return;
    // The chosen name is stored before the save, so it stays even when the overwrite question is
    // declined or the copy fails.
    campaignFileName = name;
    SaveProjectFile(name);
}

void TfrmMain::SaveProjectFile(const QString& path) {
    auto& ui = platform::Ui::instance();
    if (path.isEmpty())
        return;
    // Declining the overwrite returns with the campaign still marked modified.
    if (QFileInfo::exists(path) && !ui.ask(QStringLiteral("Do you want to overwrite ") + path + QStringLiteral("?")))
        return;
    try {
        QString error;
        if (!campaign::copyFileSafely(campaign::workingCopyPath(), path, &error)) {
            ui.warning(QStringLiteral("Error Saving File - please try again.\r\n") + error +
                       QStringLiteral(": ") + path);
            return;
        }
    } catch (const std::exception& e) {
        ui.warning(QStringLiteral("Error Saving File - please try again.\r\n") + QString::fromUtf8(e.what()));
        return;
    }
    // The recent list, file name and clean state change only after the copy has succeeded.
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

// Opening checks that the file exists, inspects it, closes the connection, copies the file over
// the working copy, reopens that copy, then records the name, updates the recent list and shows
// the record count.
void TfrmMain::OpenProjectFile(const QString& path) {
    auto& ui = platform::Ui::instance();
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        ui.warning(QStringLiteral("Unable to open file ") + path + QStringLiteral(" - please check file permissions"));
        return;
    }
    // Test the file before it replaces the working copy, so a file that is no campaign
    // costs the user nothing.
    const campaign::Inspection seen = campaign::inspectCampaign(path);
    // Only Damaged and Unreadable stop the open; every other verdict goes on to the copy.
    if (seen.verdict == campaign::Inspection::Verdict::Damaged ||
        seen.verdict == campaign::Inspection::Verdict::Unreadable) {
        ui.warning(QStringLiteral("Error Opening File - please try again.\r\n") + seen.reason);
        return;
    }
    // The connection is closed before the copy replaces the file under it.
    m_campaignDb.reset();
    try {
        QString error;
        if (!campaign::copyFileSafely(path, campaign::workingCopyPath(), &error)) {
            ui.warning(QStringLiteral("Error Opening File - please try again.\r\n") + error);
            return;
        }
    } catch (const std::exception& e) {
        ui.warning(QStringLiteral("Error Opening File - please try again.\r\n") + QString::fromUtf8(e.what()));
        return;
    }
    OpenProject(campaign::workingCopyPath());
    ShowFileName(path);
    campaignFileName = path;
    lastCampaignPath = path;
    SetClean();
    UpdateMRU();
    const qint64 count = countRecords();
    // A count of 1 reads "1 Domain"; any other count, such as 3, reads "3 Domains".
    ui.information(QStringLiteral("Campaign Opened - Contains information on ") + FormatCount(count) +
                   QStringLiteral(" Domain") + (count == 1 ? QString() : QStringLiteral("s")));
    // The total is stored before the records are shown again.
    TotalRecordCount = count;
    showFilteredRecords();
}

void TfrmMain::RefreshMRU(bool load) {
    // With load true the file is read: an unreadable file empties the list, while a missing file
    // keeps the list in memory.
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
    // Removes the first entry that matches ignoring case, then puts the path in front:
    // ["b.vtc","A.vtc","c.vtc"] with "a.vtc" becomes ["a.vtc","b.vtc","c.vtc"]. Nothing limits the
    // list's length.
    for (int i = 0; i < lbMRU.size(); ++i) {
        if (lbMRU[i].compare(lastCampaignPath, Qt::CaseInsensitive) == 0) {
            lbMRU.removeAt(i);
            break;
        }
    }
    lbMRU.prepend(lastCampaignPath);
    // The list is written out, then RefreshMRU(false) hands the list in memory to the ribbon
    // without rereading the file.
    platform::writeLines(mruPath(), lbMRU);
    RefreshMRU(false);
}

void TfrmMain::dxBarApplicationMenu1ExtraPaneItemClick(int index) {
    if (!confirmRecordEdit() || !ConfirmSave())
        return;
    // The menu index is the list position; an index outside the list is ignored.
    if (index >= 0 && index < lbMRU.size())
        OpenProjectFile(lbMRU[index]);
}
