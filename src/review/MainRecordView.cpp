// The record view: one site shown, reviewed, edited and opened in the browser.
#include "Helpers.h"
#include "checks/FinderPages.h"
#include "RecordWords.h"
#include "app/Forms.h"
#include "app/TfrmMain.h"
#include "checks/LinkChecks.h"
#include "checks/RankListLookup.h"
#include "platform/Editors.h"
#include "platform/Platform.h"
#include "reference/TfrmClipboard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QTextDocument>

// Edit mode is marked only by the Save button being visible. isVisibleTo checks it relative to
// panBottom, whether or not that panel is shown.
bool TfrmMain::isEditing() const { return cxSave->isVisibleTo(panBottom); }

// Leaves edit mode. Prev and Next follow the selection's position: the first row disables Prev,
// the last disables Next, and no selection (-1) disables both.
void TfrmMain::endEditing() {
    cxCancel->hide();
    cxSave->hide();
    lstDomains->setEnabled(true);
    chkCategories->setEnabled(true);
    chkSubmittable->setEnabled(true);
    chkLostLinks->setEnabled(true);
    txtFilter->setEnabled(true);
    const int index = selectedSite();
    cxPrev->setEnabled(index > 0);
    cxNext->setEnabled(index >= 0 && index < domainsModel->rowCount() - 1);
}

// Loads the selected record by its ID into the widgets. An out-of-range index, or an ID with no
// row, leaves the widgets as they were, but still ends editing and shows both panels.
void TfrmMain::ShowSite() {
    const int index = selectedSite();
    try {
        if (index >= 0 && index < lstIDs.size()) {
            // A missing database is thrown as an SQLite error so that it takes the same
            // warning-and-close path as a failed query.
            if (!campaignDb())
                throw ESQLiteException(QStringLiteral("No campaign is open"));
            auto t = campaignDb()->RunQuery(QStringLiteral("SELECT * FROM links WHERE ID = ? LIMIT 1"),
                                            {idParam(lstIDs[index])});
            if (t->RowCount() > 0) {
                // Reads a named column of the single returned row as text.
                auto f = [&t](const char* name) { return t->FieldText(QString::fromLatin1(name)); };
                m_filling = true;
                CurrentSourceURL = f("SourceURL");
                QStringList info;
                info << QStringLiteral("[URL] ") + shownText(CurrentSourceURL);
                const QString description = f("Description");
                info << QStringLiteral("[Description] ") +
                            (description.isEmpty() ? QStringLiteral("-NONE-") : shownText(description));
                m_currentDomain = f("SourceDomain");
                labSite->setText(shownText(m_currentDomain) + QStringLiteral("  "));
                // indexOf gives -1 for a category ID that is no longer in the list. The selection
                // is then cleared, which saveRecord rejects until a category is picked.
                const int cat = int(lstCategoryIDs.indexOf(f("Category")));
                lstSiteCategory->setCurrentRow(cat);
                if (cat < 0)
                    lstSiteCategory->clearSelection();
                const RankingBoxes boxes = rankingBoxes(f("Alexa"), f("Backlinks"), f("Reach"), f("Delta"));
                txtAlexa->setText(shownText(boxes.alexa));
                txtBacklinks->setText(shownText(boxes.backlinks));
                txtReach->setText(shownText(boxes.reach));
                txtDelta->setText(shownText(boxes.delta));
                const QString date = f("DateLinkFound");
                const QString age = f("LinkAge");
                txtDateFound->setText(date.isEmpty() ? QStringLiteral("-") : shownText(date));
                txtLinkAge->setText(age.isEmpty() ? QStringLiteral("-") : shownText(age));
                const QString anchor = f("AnchorText");
                const QString dest = f("DestinationURL");
                info << QStringLiteral("[Anchor Text] ") + (anchor.isEmpty() ? QStringLiteral("-NONE-") : shownText(anchor));
                info << QStringLiteral("[Anchor URL] ") + (dest.isEmpty() ? QStringLiteral("-NONE-") : shownText(dest));
                info << QStringLiteral("[Submittable] ") + shownText(submittableWord(f("FoundKeyText")));
                info << QStringLiteral("[Meta No Follow] ") + shownText(flagWord(f("FlagMetaNoFollow")));
                info << QStringLiteral("[Meta No Index] ") + shownText(flagWord(f("FlagMetaNoIndex")));
                info << QStringLiteral("[Rel No Follow] ") + shownText(flagWord(f("FlagRelNoFollow")));
                info << QStringLiteral("[Ref No Referrer] ") + shownText(flagWord(f("FlagRefNoReferrer")));
                qint64 linkId = 0;
                // linkId stays 0 unless the ID parses, and a zero linkId also skips the home-page
                // lookup below.
                const QString rankSource = usableId(f("ID"), &linkId)
                                               ? RankListLookup::sourceOf(campaignDb(), linkId, m_currentDomain)
                                               : QString();
                if (!rankSource.isEmpty())
                    info << QStringLiteral("[Rank Source] ") + shownText(rankSource);
                const QString homePage = linkId ? finderpages::endedAt(campaignDb(), linkId, m_currentDomain) : QString();
                if (!homePage.isEmpty())
                    info << QStringLiteral("[Home Page] ") + shownText(homePage);
                info << QStringLiteral("[Live Link] ") +
                            shownText(LinkChecks::infoText(campaignDb(), lstIDs[index].toLongLong()));
                memInfo->setPlainText(info.join(QLatin1Char('\n')));
                // The stored notes and live URL are kept as the baseline that saveRecord and
                // cxLaunchClick pass to editorValue and lineValue.
                m_storedNotes = f("Notes");
                m_storedLiveURL = f("LiveURL");
                platform::fillEditor(memNotes, m_storedNotes);
                platform::fillLine(txtLiveURL, m_storedLiveURL, kLiveUrlTypingLimit);
                m_filling = false;
            }
        }
    } catch (const ESQLiteException& e) {
        // On a database error the fill flag is lowered, edit mode is left and the window closes.
        m_filling = false;
        endEditing();
        platform::Ui::instance().warning(QStringLiteral("Error reading from Database - please contact tech support.\r\n") +
                                         e.message());
        close();
        return;
    }
    endEditing();
    panTop->show();
    panBottom->show();
    applyLayoutRules();
}

// Picking a category starts edit mode. It is ignored when edit mode is already on, or when the top
// panel is not shown because no record is loaded. Every way of moving to another record is
// disabled until Save or Cancel.
void TfrmMain::lstSiteCategoryClick() {
    if (cxCancel->isVisibleTo(panBottom) || !panTop->isVisibleTo(this))
        return;
    cxCancel->show();
    cxSave->show();
    cxCancel->raise();
    lstDomains->setEnabled(false);
    chkCategories->setEnabled(false);
    chkSubmittable->setEnabled(false);
    chkLostLinks->setEnabled(false);
    txtFilter->setEnabled(false);
    cxPrev->setEnabled(false);
    cxNext->setEnabled(false);
}

// After confirmation the list is re-enabled and lstDomainsClick runs. confirmRecordEdit's No
// branch relies on the same call to restore the stored record.
void TfrmMain::cxCancelClick() {
    if (!platform::Ui::instance().ask(QStringLiteral("Are you sure you want to cancel changes?")))
        return;
    lstDomains->setEnabled(true);
    lstDomainsClick();
}

// Returns true only once the UPDATE has run. Returning false means no selection, no category, a
// declined warning or a database error. The two warnings are asked only while cxWarn is checked,
// and the category ID is compared as a string.
bool TfrmMain::saveRecord() {
    auto& ui = platform::Ui::instance();
    const int index = selectedSite();
    if (index < 0 || index >= lstIDs.size())
        return false;
    const int catRow = lstSiteCategory->currentRow();
    // The row and the selection are both checked, because ShowSite can set a current row and then
    // clear its selection.
    if (catRow < 0 || catRow >= lstCategoryIDs.size() || lstSiteCategory->selectedItems().isEmpty()) {
        // The record's category was deleted and none has been picked yet.
        ui.warning(QStringLiteral("Please choose a Site Category"));
        return false;
    }
    const QString categoryId = lstCategoryIDs[catRow];
    if (cxWarn->isChecked() && categoryId == QLatin1String("1")) {
        if (!ui.ask(QStringLiteral("Category still says \"Unreviwed\" - are you sure you want to Save?")))
            return false;
    } else if (cxWarn->isChecked() && categoryId == QLatin1String("3") && txtLiveURL->text().isEmpty()) {
        if (!ui.ask(QStringLiteral(
                "Category says \"Link is Live\" but you have not specified a URL - are you sure you want to Save?")))
            return false;
    }
    // The values written are the edited ones, judged against the stored baseline.
    const QString notes = platform::editorValue(memNotes, m_storedNotes);
    const QString live = platform::lineValue(txtLiveURL, m_storedLiveURL);
    try {
        campaignDb()->RunStatement(QStringLiteral("UPDATE links SET Category = ?, Notes=?, LiveURL=? WHERE ID = ?"),
                                   {idParam(categoryId), notes, live, idParam(lstIDs[index])});
    } catch (const ESQLiteException& e) {
        ui.warning(QStringLiteral("Error writing to Database - please contact tech support.\r\n") + e.message());
        return false;
    }
    // What was written is now the stored value; the boxes start clean from it.
    m_storedNotes = notes;
    m_storedLiveURL = live;
    platform::markStored(memNotes);
    platform::markStored(txtLiveURL);
    return true;
}

// Tells the caller whether it may go on: yes when not editing, after No (changes dropped), or
// after a successful save; no after Cancel or a failed save.
bool TfrmMain::confirmRecordEdit() {
    if (!isEditing())
        return true;
    switch (platform::Ui::instance().askYesNoCancel(QStringLiteral("Save changes to ") + m_currentDomain +
                                                    QStringLiteral("?"))) {
    case platform::Answer::Cancel: return false;
    case platform::Answer::No:
        // The stored record comes back on screen, as after Cancel.
        lstDomainsClick();
        return true;
    case platform::Answer::Yes: break;
    }
    // A save that fails or is declined keeps edit mode and the unsaved values on screen.
    if (!saveRecord())
        return false;
    SetDirty();
    lstDomainsClick();
    return true;
}

void TfrmMain::cxSaveClick() {
    // The index is taken before saving, because removing the row below would otherwise shift it.
    const int index = selectedSite();
    if (!saveRecord())
        return;
    const QString categoryId = lstCategoryIDs[lstSiteCategory->currentRow()];
    const QStringList ticked = tickedCategoryIDs();
    // An empty tick list means no category filter is applied, so a saved record never leaves the
    // list.
    const bool leaves = !ticked.isEmpty() && !ticked.contains(categoryId);
    if (leaves) {
        const int n = domainsModel->rowCount();
        m_selecting = true;
        domainsModel->removeRows(index, 1);
        m_selecting = false;
        lstIDs.removeAt(index);
        // n was counted before the removal, so n - 1 is the new count.
        panRecordCount->setText(FormatCount(n - 1) + QStringLiteral(" / ") + FormatCount(TotalRecordCount) +
                                QStringLiteral(" Domains"));
        LastShownIndex = -1;
        SetDirty();
        // After removal the following record moves into index and is shown. When the removed row
        // was the last one, the selection is dropped instead, and the site commands are disabled
        // once the list is empty.
        if (index < domainsModel->rowCount()) {
            selectSite(index);
            lstDomainsClick();
        } else {
            selectSite(-1);
            endEditing();
            lstDomainsClick();
            if (domainsModel->rowCount() == 0)
                setSiteCommandsEnabled(false);
        }
        return;
    }
    SetDirty();
    // Auto-next moves on only when a later row exists; otherwise edit mode simply ends.
    if (chkAutoNext->isChecked() && index < domainsModel->rowCount() - 1)
        cxNextClick();
    else
        endEditing();
}

void TfrmMain::cxNextClick() {
    const int index = selectedSite();
    if (index >= 0 && index < domainsModel->rowCount() - 1) {
        selectSite(index + 1);
        lstDomainsClick();
    }
}

void TfrmMain::cxPrevClick() {
    const int index = selectedSite();
    if (index > 0) {
        selectSite(index - 1);
        lstDomainsClick();
    }
}

// Opens the edited live URL, or the source URL when that box is empty. The clipboard manager is
// shown with false here and with true from its own button.
void TfrmMain::cxLaunchClick() {
    // The manager comes up beside the browser; the keyboard stays in the review loop.
    const QString live = platform::lineValue(txtLiveURL, m_storedLiveURL);
    const QString url = live.isEmpty() ? CurrentSourceURL : live;
    BrowseURL(url);
    if (chkClipboard->isChecked())
        if (TfrmClipboard* clip = forms().frmClipboard)
            clip->showManager(false);
}

void TfrmMain::cxClipboardClick() {
    if (TfrmClipboard* clip = forms().frmClipboard)
        clip->showManager(true);
}
