/*
 * Builds and positions the record pane: a top panel with the site name, six read-only boxes, the
 * Info box, Notes, Site Category and Live URL, and a bottom bar of tick boxes and the Prev,
 * Launch, Next, Cancel and Save buttons. showRecord fills the panel from one links row and the
 * contact store, and saveRecord writes the category, notes and Live URL back under the same ID.
 * Geometry is set by hand and worked out again from eventFilter whenever either panel is resized.
 * m_filling is raised while code fills the editable boxes, so only user changes emit edited().
 * beginEditing and endEditing swap the use of Prev/Next for Cancel/Save.
 */
#include "RecordView.h"

#include "Helpers.h"
#include "RecordInfo.h"
#include "RecordWords.h"
#include "app/Program.h"
#include "checks/ContactStore.h"
#include "db/SQLiteTable.h"
#include "platform/Editors.h"
#include "platform/Icons.h"
#include "platform/Platform.h"
#include "platform/Skin.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextBlock>
#include <QScrollBar>
#include <QVBoxLayout>

namespace review {

namespace {

// Puts content under a gradient heading in a box without margins and reparents content to it; the
// box is what gets positioned, so infoHeight takes the heading's height as box height minus
// content height.
QWidget* headed(const QString& title, QWidget* content, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new platform::GradientHeading(title, box));
    content->setParent(box);
    v->addWidget(content);
    return box;
}

} // namespace

RecordView::RecordView(Program& program, QWidget* parent) : QWidget(parent), m_program(program) {
    setObjectName(QStringLiteral("recordView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 0, 0, 0);
    v->setSpacing(0);
    panTop = new QWidget(this);
    panTop->setObjectName(QStringLiteral("panTop"));
    // Resizes of panTop reach eventFilter, which lays the panel out again.
    panTop->installEventFilter(this);
    v->addWidget(panTop, 1);

    labSite = new QLabel(panTop);
    labSite->setObjectName(QStringLiteral("labSite"));
    labSite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = labSite->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 8);
    labSite->setFont(big);

    panRanks = new QWidget(panTop);
    auto* grid = new QGridLayout(panRanks);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    grid->setVerticalSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    // Makes one caption and read-only box at grid row row and pair column col; the caption goes in
    // grid column 2*col and the box in 2*col+1, e.g. col 2 gives columns 4 and 5.
    auto box = [this, grid](const QString& caption, const char* name, int row, int col) {
        auto* cap = new QLabel(caption, panRanks);
        cap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(panRanks);
        e->setObjectName(QString::fromLatin1(name));
        cap->setBuddy(e);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignCenter);
        grid->addWidget(cap, row, col * 2);
        grid->addWidget(e, row, col * 2 + 1);
        return e;
    };
    txtAlexa = box(tr("Alexa Rank"), "txtAlexa", 0, 0);
    txtReach = box(tr("Reach"), "txtReach", 0, 1);
    txtDateFound = box(tr("Date Found"), "txtDateFound", 0, 2);
    txtBacklinks = box(tr("Backlinks"), "txtBacklinks", 1, 0);
    txtDelta = box(tr("Delta"), "txtDelta", 1, 1);
    txtLinkAge = box(tr("Link Age"), "txtLinkAge", 1, 2);

    // Created without a parent; headed reparents it into its headed box.
    memInfo = new QPlainTextEdit;
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    // One line per fact: the box is made as tall as the lines, and a long one scrolls sideways.
    memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The addresses of the [Submit Page] and [Contact] lines open with a click.
    memInfo->viewport()->installEventFilter(this);
    panInfo = headed(tr("Info"), memInfo, panTop);
    lstSiteCategory = new QListWidget;
    lstSiteCategory->setObjectName(QStringLiteral("lstSiteCategory"));
    panCategory = headed(tr("Site Category"), lstSiteCategory, panTop);
    memNotes = new QPlainTextEdit;
    memNotes->setObjectName(QStringLiteral("memNotes"));
    panNotes = headed(tr("Notes"), memNotes, panTop);
    txtLiveURL = new QLineEdit;
    txtLiveURL->setObjectName(QStringLiteral("txtLiveURL"));
    // The same limit is passed to fillLine when a record is loaded.
    txtLiveURL->setMaxLength(kLiveUrlTypingLimit);
    panLiveURL = headed(tr("Live URL"), txtLiveURL, panTop);
    // This height is the Live URL row height that layoutRecordView reads.
    panLiveURL->setFixedHeight(46);

    // Read-only boxes take the mouse (to copy from them) but stay out of the Tab chain.
    for (QWidget* w : std::initializer_list<QWidget*>{txtAlexa, txtBacklinks, txtReach, txtDelta,
                                                      txtDateFound, txtLinkAge, memInfo})
        w->setFocusPolicy(Qt::ClickFocus);
    // Tab moves on from the notes instead of typing a tab.
    memNotes->setTabChangesFocus(true);

    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    panBottom->setFixedHeight(44);
    panBottom->installEventFilter(this);
    v->addWidget(panBottom);
    // Needs panBottom to exist, since every bottom control is created inside it.
    buildBottomBar();

    // Selection, not the current row: Tab into the list makes a row current without picking it.
    connect(lstSiteCategory, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            emit edited();
    });
    // Same guard as above, so loading a record emits no edited().
    connect(memNotes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling)
            emit edited();
    });
    connect(txtLiveURL, &QLineEdit::textChanged, this, [this] {
        if (!m_filling)
            emit edited();
    });
    // Both panels stay hidden until setRecordVisible shows them.
    panTop->hide();
    panBottom->hide();
}

// Tick boxes are placed once here; the buttons are only sized here and moved on each resize by
// layoutBottomBar. Example: a tick height of 20 gives tickTop (44 - 40) / 2 = 2, rows at 2 and 22,
// chkLaunchSubmit at 42 and a bar 64 high.
void RecordView::buildBottomBar() {
    chkAutoLaunch = new QCheckBox(tr("Auto Launch"), panBottom);
    chkAutoNext = new QCheckBox(tr("Auto Next"), panBottom);
    chkClipboard = new QCheckBox(tr("Clipboard"), panBottom);
    cxWarn = new QCheckBox(tr("Warn if Category \"Unreviewed\""), panBottom);
    chkAutoLaunch->setObjectName(QStringLiteral("chkAutoLaunch"));
    chkAutoNext->setObjectName(QStringLiteral("chkAutoNext"));
    chkClipboard->setObjectName(QStringLiteral("chkClipboard"));
    cxWarn->setObjectName(QStringLiteral("cxWarn"));
    chkLaunchSubmit = new QCheckBox(tr("Launch the submission page when known"), panBottom);
    chkLaunchSubmit->setObjectName(QStringLiteral("chkLaunchSubmit"));
    // chkLaunchSubmit is not in this list and so starts unticked.
    for (QCheckBox* c : {chkAutoLaunch, chkAutoNext, chkClipboard, cxWarn})
        c->setChecked(true);
    // Two columns of tick boxes, each as wide as its longest caption in the font in use.
    const int tickHeight = chkAutoLaunch->sizeHint().height();
    const int firstWidth = qMax(chkAutoLaunch->sizeHint().width(), chkAutoNext->sizeHint().width());
    const int secondWidth = qMax(chkClipboard->sizeHint().width(), cxWarn->sizeHint().width());
    const int secondLeft = 8 + firstWidth + 12;
    const int tickTop = qMax(0, (44 - 2 * tickHeight) / 2);
    chkAutoLaunch->setGeometry(8, tickTop, firstWidth, tickHeight);
    chkAutoNext->setGeometry(8, tickTop + tickHeight, firstWidth, tickHeight);
    chkClipboard->setGeometry(secondLeft, tickTop, secondWidth, tickHeight);
    cxWarn->setGeometry(secondLeft, tickTop + tickHeight, secondWidth, tickHeight);
    // A row of its own under the two columns, clear of the buttons.
    panBottom->setFixedHeight(44 + tickHeight);
    chkLaunchSubmit->setGeometry(8, tickTop + 2 * tickHeight, chkLaunchSubmit->sizeHint().width(),
                                 tickHeight);
    cxPrev = new QPushButton(platform::commandIcon(QStringLiteral("cxPrev")), QString(), panBottom);
    cxLaunch = new QPushButton(tr("Launch Site in Browser"), panBottom);
    cxNext = new QPushButton(platform::commandIcon(QStringLiteral("cxNext")), QString(), panBottom);
    // The padding spaces keep each caption clear of its icon; right-to-left puts Save's icon on
    // the right of its text.
    cxCancel = new QPushButton(tr("       Cancel"), panBottom);
    cxSave = new QPushButton(tr("Save       "), panBottom);
    cxPrev->setObjectName(QStringLiteral("cxPrev"));
    cxLaunch->setObjectName(QStringLiteral("cxLaunch"));
    cxNext->setObjectName(QStringLiteral("cxNext"));
    cxCancel->setObjectName(QStringLiteral("cxCancel"));
    cxSave->setObjectName(QStringLiteral("cxSave"));
    cxCancel->setIcon(platform::commandIcon(cxCancel->objectName()));
    cxSave->setIcon(platform::commandIcon(cxSave->objectName()));
    cxSave->setLayoutDirection(Qt::RightToLeft);
    cxPrev->resize(60, 32);
    cxNext->resize(60, 32);
    cxLaunch->resize(132, 32);
    QFont launchFont = cxLaunch->font();
    launchFont.setPointSizeF(launchFont.pointSizeF() - 1);
    cxLaunch->setFont(launchFont);
    cxSave->resize(120, 32);
    // Cancel sits at the left edge over the first tick column, so beginEditing raises it above the
    // tick boxes.
    cxCancel->setGeometry(8, 6, 120, 32);
    // Cancel and Save stay hidden until beginEditing.
    cxCancel->hide();
    cxSave->hide();
    connect(cxPrev, &QPushButton::clicked, this, &RecordView::prevClicked);
    connect(cxNext, &QPushButton::clicked, this, &RecordView::nextClicked);
    connect(cxLaunch, &QPushButton::clicked, this, &RecordView::launchClicked);
    connect(cxCancel, &QPushButton::clicked, this, &RecordView::cancelClicked);
    connect(cxSave, &QPushButton::clicked, this, &RecordView::saveClicked);
}

// A left-button release on the Info box finds the text cursor under the pointer and passes its
// block's text and column to infoLineTarget; a non-empty target is opened. The event always goes
// on to the base class, so selecting and copying still work.
bool RecordView::eventFilter(QObject* watched, QEvent* e) {
    if (memInfo && watched == memInfo->viewport() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        const QTextCursor at = memInfo->cursorForPosition(static_cast<QMouseEvent*>(e)->position().toPoint());
        const QString target = infoLineTarget(at.block().text(), at.positionInBlock());
        if (!target.isEmpty())
            BrowseURL(target);
    }
    if (e->type() == QEvent::Resize) {
        if (watched == panTop)
            layoutRecordView();
        else if (watched == panBottom)
            layoutBottomBar();
    }
    return QWidget::eventFilter(watched, e);
}

void RecordView::applyLayoutRules() {
    layoutRecordView();
    layoutBottomBar();
}

// Returns a height between 96 and qMax(96, most). Example: a 20 pixel heading, frame 1, margin 4
// and 8 lines at 16 pixels give 20 + 2 + 8 + 128 + 4 = 162, plus the scroll bar when a line is too
// wide, cut to most if that is smaller.
int RecordView::infoHeight(int most, int width) const {
    // Every line of the record's Info on screen at once, each on one line of its own; the notes
    // keep the rest. The heading, the frame and the document's margins come on top of the lines.
    const int heading = panInfo->height() - memInfo->height();
    // A record with fewer than five lines still gets five lines of room.
    const int lines = qMax(5, memInfo->document()->blockCount());
    int needed = heading + 2 * memInfo->frameWidth() + 2 * int(memInfo->document()->documentMargin()) +
                 lines * memInfo->fontMetrics().lineSpacing() + 4;
    // A line wider than the box (a site's many contacts) brings the sideways scroll bar, which
    // would otherwise take the last line's place.
    const QFontMetrics metrics = memInfo->fontMetrics();
    int widest = 0;
    for (QTextBlock b = memInfo->document()->begin(); b.isValid(); b = b.next())
        widest = qMax(widest, metrics.horizontalAdvance(b.text()));
    // The box's width is the one it is about to get, not the one it has.
    if (widest + 2 * int(memInfo->document()->documentMargin()) + 2 * memInfo->frameWidth() > width)
        needed += memInfo->horizontalScrollBar()->sizeHint().height();
    return qBound(96, needed, qMax(96, most));
}

// Fixed pixel layout: name at 2, boxes at 40, Info at 98, then Notes and Category down to the Live
// URL row 8 pixels above the bottom. The left column is three fifths of the width less gaps, e.g.
// width 524 gives 300, with Category at 316 and 200 wide.
void RecordView::layoutRecordView() {
    const int w = panTop->width();
    const int h = panTop->height();
    labSite->setGeometry(8, 2, w - 16, 36);
    panRanks->setGeometry(8, 40, w - 16, 54);
    const int rowHeight = panLiveURL->height();
    const int liveTop = h - rowHeight - 8;
    // The notes keep room for a few lines of their own.
    const int info = infoHeight(liveTop - 8 - kNotesAtLeast - 104, w - 16);
    panInfo->setGeometry(8, 98, w - 16, info);
    const int notesTop = 98 + info + 6;
    const int leftWidth = (w - 24) * 3 / 5;
    panLiveURL->setGeometry(8, liveTop, leftWidth, rowHeight);
    panNotes->setGeometry(8, notesTop, leftWidth, qMax(0, liveTop - 8 - notesTop));
    // Category runs down beside the Live URL row to its bottom, less one pixel; the notes stop 8
    // pixels above that row.
    panCategory->setGeometry(16 + leftWidth, notesTop, w - 24 - leftWidth, qMax(0, liveTop + rowHeight - 1 - notesTop));
}

void RecordView::layoutBottomBar() {
    const int w = panBottom->width();
    // Centred; a bar made narrow (the clipboard manager beside the window) moves the buttons right of
    // the tick boxes rather than over their captions, and Save right of Next.
    const int ticksRight = qMax(cxWarn->geometry().right(), chkClipboard->geometry().right()) + 8;
    // The 66 leaves room for Prev (60 wide) and a 6-pixel gap left of Launch. Example: width 800
    // centres Launch at 334, but ticks ending at 300 push it to 366 and Prev to 300.
    const int launchLeft = qMax(w / 2 - cxLaunch->width() / 2, ticksRight + 66);
    cxLaunch->move(launchLeft, 6);
    cxPrev->move(launchLeft - 66, 6);
    // 136 is Launch's width of 132 plus a 4-pixel gap.
    cxNext->move(launchLeft + 136, 6);
    cxSave->move(qMax(w - 180, launchLeft + 136 + cxNext->width() + 8), 6);
}

// names[i] is shown for ids[i]; the ID chosen before is picked again if still present, and
// m_filling keeps the change from emitting edited().
void RecordView::setCategories(const QStringList& names, const QStringList& ids) {
    const QString shown = chosenCategoryId();
    m_filling = true;
    lstSiteCategory->clear();
    lstSiteCategory->addItems(names);
    m_categoryIds = ids;
    const int keep = shown.isEmpty() ? -1 : int(m_categoryIds.indexOf(shown));
    if (keep >= 0)
        lstSiteCategory->setCurrentRow(keep);
    m_filling = false;
}

// Empty when no row is current or the current row is not selected, e.g. after Tab only moved into
// the list.
QString RecordView::chosenCategoryId() const {
    const int row = lstSiteCategory->currentRow();
    if (row < 0 || row >= m_categoryIds.size() || lstSiteCategory->selectedItems().isEmpty())
        return QString();
    return m_categoryIds[row];
}

// Loads one links row by ID into every box. Returns empty on success and also when no row matches,
// in which case the boxes are left as they were; a database failure returns its message.
QString RecordView::showRecord(const QString& id) {
    try {
        TSQLiteDatabase* db = m_program.campaignDb();
        if (!db)
            throw ESQLiteException(QStringLiteral("No campaign is open"));
        auto t = db->RunQuery(QStringLiteral("SELECT * FROM links WHERE ID = ? LIMIT 1"), {idParam(id)});
        if (t->RowCount() == 0)
            return QString();
        auto f = [&t](const char* name) { return t->FieldText(QString::fromLatin1(name)); };
        m_filling = true;
        CurrentSourceURL = f("SourceURL");
        m_currentDomain = f("SourceDomain");
        labSite->setText(shownText(m_currentDomain) + QStringLiteral("  "));
        // A category missing from the list leaves no selection, so saveRecord asks for one before
        // writing.
        const int cat = int(m_categoryIds.indexOf(f("Category")));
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
        memInfo->setPlainText(recordInfoLines(*t, db).join(QLatin1Char('\n')));
        // Info's height depends on its lines, so the layout is redone once the text is set.
        layoutRecordView();
        m_submitPage.clear();
        qint64 linkId = 0;
        // If several submit contacts exist, the last one read is kept.
        if (usableId(f("ID"), &linkId))
            for (const contactfinder::Contact& c : contactstore::forLink(db, linkId))
                if (c.kind == contactfinder::kindSubmit())
                    m_submitPage = c.value;
        // Kept as the stored values that saveRecord and launchUrl pass with the boxes to
        // editorValue and lineValue.
        m_storedNotes = f("Notes");
        m_storedLiveURL = f("LiveURL");
        platform::fillEditor(memNotes, m_storedNotes);
        platform::fillLine(txtLiveURL, m_storedLiveURL, kLiveUrlTypingLimit);
        m_filling = false;
    } catch (const ESQLiteException& e) {
        m_filling = false;
        // The site shown before is not this one: nothing may open it in its place.
        CurrentSourceURL.clear();
        return e.message();
    }
    return QString();
}

void RecordView::setRecordVisible(bool visible) {
    panTop->setVisible(visible);
    panBottom->setVisible(visible);
    // The placeholder is shown exactly while the record is hidden; the layout is redone on
    // showing.
    if (m_placeholder)
        m_placeholder->setVisible(!visible);
    if (visible)
        applyLayoutRules();
}

void RecordView::setPlaceholder(QWidget* placeholder) {
    m_placeholder = placeholder;
    // The placeholder fills the whole view; resizeEvent keeps it that size.
    placeholder->setParent(this);
    placeholder->setGeometry(rect());
    placeholder->setVisible(!isRecordVisible());
}

void RecordView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (m_placeholder)
        m_placeholder->setGeometry(rect());
}

bool RecordView::isRecordVisible() const {
    // Answers from the panel's own shown state, even while the view itself is off screen.
    return panTop->isVisibleTo(this);
}

bool RecordView::isEditing() const {
    return cxSave->isVisibleTo(panBottom);
}

// Refuses when already editing or with no record shown; otherwise shows Cancel and Save and locks
// Prev and Next until endEditing.
bool RecordView::beginEditing() {
    if (cxCancel->isVisibleTo(panBottom) || !isRecordVisible())
        return false;
    cxCancel->show();
    cxSave->show();
    cxCancel->raise();
    cxPrev->setEnabled(false);
    cxNext->setEnabled(false);
    return true;
}

// The caller decides whether Prev and Next may be used again.
void RecordView::endEditing(bool canGoBack, bool canGoOn) {
    cxCancel->hide();
    cxSave->hide();
    cxPrev->setEnabled(canGoBack);
    cxNext->setEnabled(canGoOn);
}

// Returns false on a missing category, a declined question or a write failure, leaving the stored
// values untouched; only a successful write makes the new values the stored ones.
bool RecordView::saveRecord(const QString& id) {
    auto& ui = platform::Ui::instance();
    const QString categoryId = chosenCategoryId();
    if (categoryId.isEmpty()) {
        // The record's category was deleted and none has been picked yet.
        ui.warning(QStringLiteral("Please choose a Site Category"));
        return false;
    }
    // With cxWarn ticked, ID "1" always asks, and ID "3" asks only when the Live URL box is empty.
    if (cxWarn->isChecked() && categoryId == QLatin1String("1")) {
        if (!ui.ask(QStringLiteral("Category still says \"Unreviwed\" - are you sure you want to Save?")))
            return false;
    } else if (cxWarn->isChecked() && categoryId == QLatin1String("3") && txtLiveURL->text().isEmpty()) {
        if (!ui.ask(QStringLiteral("Category says \"Link is Live\" but you have not specified a URL - are "
                                   "you sure you want to Save?")))
            return false;
    }
    const QString notes = platform::editorValue(memNotes, m_storedNotes);
    const QString live = platform::lineValue(txtLiveURL, m_storedLiveURL);
    try {
        // Values are bound as parameters, with both IDs passed through idParam.
        m_program.campaignDb()->RunStatement(
            QStringLiteral("UPDATE links SET Category = ?, Notes=?, LiveURL=? WHERE ID = ?"),
            {idParam(categoryId), notes, live, idParam(id)});
    } catch (const ESQLiteException& e) {
        ui.warning(QStringLiteral("Error writing to Database - please contact tech support.\r\n") +
                   e.message());
        return false;
    }
    // What was written is now the stored value; the boxes start clean from it.
    m_storedNotes = notes;
    m_storedLiveURL = live;
    platform::markStored(memNotes);
    platform::markStored(txtLiveURL);
    return true;
}

// Tries, in order, the submission page when its tick is set and one is known, then the Live URL
// value, then the record's source URL.
QString RecordView::launchUrl() const {
    if (chkLaunchSubmit->isChecked() && !m_submitPage.isEmpty())
        return m_submitPage;
    const QString live = platform::lineValue(txtLiveURL, m_storedLiveURL);
    return live.isEmpty() ? CurrentSourceURL : live;
}

} // namespace review
